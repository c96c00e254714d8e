/*
 * Turns the status tips of hovered menu actions into one application-wide hint. Menus and menu
 * bars handed in feed their hover signals to setHint(), which emits hintChanged() when the text
 * differs; a closing menu, or the pointer leaving a bar with no popup open, empties the hint.
 */
#include "ApplicationHint.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace zw {

ApplicationHint &ApplicationHint::instance()
{
    static ApplicationHint *hint = new ApplicationHint;
    return *hint;
}

void ApplicationHint::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    emit hintChanged(m_hint);
}

void ApplicationHint::watchMenu(QMenu *menu)
{
    connect(menu, &QMenu::hovered, this, [this](QAction *action) {
        setHint(action ? action->statusTip() : QString());
    });
    connect(menu, &QMenu::aboutToHide, this, [this] { setHint(QString()); });
}

void ApplicationHint::watchMenuBar(QMenuBar *bar)
{
    connect(bar, &QMenuBar::hovered, this, [this](QAction *action) {
        setHint(action ? action->statusTip() : QString());
    });
    bar->installEventFilter(this);
    // Only the titles present at this call get their menus watched; a menu added later needs its
    // own watchMenu().
    const QList<QAction *> titles = bar->actions();
    for (QAction *title : titles) {
        if (title->menu())
            watchMenu(title->menu());
    }
}

bool ApplicationHint::eventFilter(QObject *watched, QEvent *event)
{
    // A title merely highlighted by the pointer, with no menu open, keeps no hint.
    if (event->type() == QEvent::Leave && qobject_cast<QMenuBar *>(watched) &&
        !QApplication::activePopupWidget())
        setHint(QString());
    return QObject::eventFilter(watched, event);
}

} // namespace zw
