// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuItem.h"

#include "ErrorBox.h"

#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace zw {

namespace {

// Qt widens a menu by its shortcut column only for its own shortcuts or
// texts after a tab; this widens every item by the column Menu reserves.
class MenuStyle : public QProxyStyle
{
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option))
                result.rwidth() += item->reservedShortcutWidth;
        }
        return result;
    }
};

} // namespace

MenuItem::MenuItem(const QString &name, const QString &caption, QObject *parent)
    : QAction(parent), m_caption(caption)
{
    setObjectName(name);
    setSeparator(caption == QLatin1String("-"));
    // A separator with a text would be drawn as a section heading.
    if (!isSeparator())
        setText(caption);
    connect(this, &QAction::triggered, this, [this] {
        // QAction has already flipped its own check state; ours stays.
        setChecked(m_checked);
        click();
    });
    // Set through QAction itself, the state is Qt's to tell only while visible.
    connect(this, &QAction::enabledChanged, this, [this](bool enabled) {
        if (QAction::isVisible())
            m_enabled = enabled;
    });
}

void MenuItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    QAction::setEnabled(enabled);
}

void MenuItem::setChecked(bool checked)
{
    Q_ASSERT(isCheckable() || !checked);
    m_checked = checked;
    QAction::setChecked(checked);
}

void MenuItem::click()
{
    guarded(onClick);
}

Menu::Menu(QWidget *parent) : QMenu(parent)
{
    auto *style = new MenuStyle;
    style->setParent(this);
    setStyle(style);
}

void Menu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    // The same column for every item, so the shortcuts line up.
    int column = 0;
    const QList<QAction *> items = actions();
    for (const QAction *a : items) {
        const auto *item = qobject_cast<const MenuItem *>(a);
        if (item && item->isVisible() && item->shortCut() != 0)
            column = qMax(column, fontMetrics().horizontalAdvance(KeyCode::text(item->shortCut())));
    }
    option->reservedShortcutWidth = column;
    if (const auto *item = qobject_cast<const MenuItem *>(action)) {
        if (item->shortCut() != 0 && !item->isSeparator())
            option->text += QLatin1Char('\t') + KeyCode::text(item->shortCut());
        // Checkable for a reader, but no empty box beside an unchecked item.
        if (!item->isChecked())
            option->checkType = QStyleOptionMenuItem::NotCheckable;
    }
}

} // namespace zw
