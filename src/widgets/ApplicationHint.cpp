// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationHint.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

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
    m_menus.append(menu);
    connect(menu, &QMenu::hovered, this,
            [this](QAction *action) { setHint(action ? action->statusTip() : QString()); });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        setHint(QString());
        // Once idle, unless the next menu opened or the bar keeps a title.
        QTimer::singleShot(0, this, [this] {
            if (!inMenu())
                setHint(pointerHint());
        });
    });
    // QMenu reports no hover over disabled items, which still show their hint.
    menu->installEventFilter(this);
}

void ApplicationHint::watchMenuBar(QMenuBar *bar)
{
    m_menuBars.append(bar);
    connect(bar, &QMenuBar::hovered, this,
            [this](QAction *action) { setHint(action ? action->statusTip() : QString()); });
    bar->installEventFilter(this);
    const QList<QAction *> titles = bar->actions();
    for (QAction *title : titles) {
        if (title->menu())
            watchMenu(title->menu());
    }
}

void ApplicationHint::pointerEntered(QWidget *control, const QString &hint)
{
    m_pointerControl = control;
    m_pointerHint = hint;
    if (!inMenu())
        setHint(hint);
}

void ApplicationHint::pointerLeft(QWidget *control)
{
    // An opening menu takes the pointer from the control it rests on; the
    // pointer is still there when the menu closes.
    if (inMenu() || control != m_pointerControl)
        return;
    m_pointerControl = nullptr;
    setHint(QString());
}

bool ApplicationHint::inMenu() const
{
    for (const QPointer<QMenu> &menu : m_menus) {
        if (menu && menu->isVisible())
            return true;
    }
    for (const QPointer<QMenuBar> &bar : m_menuBars) {
        if (bar && bar->activeAction())
            return true;
    }
    return false;
}

bool ApplicationHint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            QAction *action =
                menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (action && !action->isEnabled() && !action->isSeparator())
                setHint(action->statusTip());
        }
    }
    // A title merely highlighted, by the pointer or after Escape from its
    // menu, keeps no hint once the bar is left with no menu open.
    const bool left = event->type() == QEvent::Leave ||
                      (event->type() == QEvent::FocusOut &&
                       static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason);
    if (left && qobject_cast<QMenuBar *>(watched) && !QApplication::activePopupWidget())
        setHint(pointerHint());
    return QObject::eventFilter(watched, event);
}

} // namespace zw
