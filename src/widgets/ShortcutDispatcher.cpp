// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShortcutDispatcher.h"

#include "MenuItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace zw {

namespace {

// Catches key presses through one event filter on the application and turns them into clicks on
// menu items. eventFilter lets through a key only at the widget it is delivered to, dispatch makes
// a key code of it, and findItem looks that code up in the menus registered by setPopupMenu and
// setMainMenu. The search tests an item before its submenu and takes the first match in menu
// order. enabledUpwards then decides whether the item found is clicked.
MenuItem *searchActions(const QList<QAction *> &actions, ShortCut code)
{
    for (QAction *action : actions) {
        auto *item = qobject_cast<MenuItem *>(action);
        if (item && item->shortCut() == code)
            return item;
        if (QMenu *sub = action->menu()) {
            if (MenuItem *found = searchActions(sub->actions(), code))
                return found;
        }
    }
    return nullptr;
}

// The menu that holds `action`, if it is itself the item of a menu.
QAction *parentItem(const QAction *action)
{
    const QList<QObject *> widgets = action->associatedObjects();
    for (QObject *object : widgets) {
        // A title in a menu bar belongs to no QMenu, so the climb ends there. Returning a menu's
        // own action as its parent would keep enabledUpwards going round for ever.
        if (auto *menu = qobject_cast<QMenu *>(object))
            return menu->menuAction() != action ? menu->menuAction() : nullptr;
    }
    return nullptr;
}

bool enabledUpwards(const QAction *action)
{
    for (const QAction *a = action; a; a = parentItem(a)) {
        // Qt disables every hidden action: a hidden item tells its own state.
        const auto *item = qobject_cast<const MenuItem *>(a);
        if (!(item ? item->isEnabled() : a->isEnabled()))
            return false;
    }
    return true;
}

} // namespace

ShortcutDispatcher &ShortcutDispatcher::instance()
{
    // The first call must come after the QApplication is made, since the constructor uses qApp.
    // Never deleted, so no destructor runs at program exit.
    static ShortcutDispatcher *dispatcher = new ShortcutDispatcher;
    return *dispatcher;
}

ShortcutDispatcher::ShortcutDispatcher()
{
    qApp->installEventFilter(this);
}

void ShortcutDispatcher::setMainMenu(QWidget *window, QMenuBar *menu)
{
    m_mainMenus.insert(window, menu);
    // Once destroyed is emitted, the pointer serves only as a hash key. A stale entry would pass
    // its menu to a later widget at the same address.
    connect(window, &QObject::destroyed, this,
            [this](QObject *o) { m_mainMenus.remove(static_cast<QWidget *>(o)); });
}

void ShortcutDispatcher::setPopupMenu(QWidget *control, QMenu *menu)
{
    m_popupMenus.insert(control, menu);
    connect(control, &QObject::destroyed, this,
            [this](QObject *o) { m_popupMenus.remove(static_cast<QWidget *>(o)); });
}

QMenu *ShortcutDispatcher::popupMenu(const QWidget *control) const
{
    return m_popupMenus.value(control);
}

MenuItem *ShortcutDispatcher::findItem(QWidget *focus, ShortCut code) const
{
    // A code of 0 would match the first item whose own shortCut() is 0.
    if (!focus || code == 0)
        return nullptr;
    // The nearest menu wins when two hold the same code. The climb stops at the window, so a
    // dialog does not reach its parent's menus.
    for (QWidget *w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (QMenu *menu = m_popupMenus.value(w)) {
            if (MenuItem *item = searchActions(menu->actions(), code))
                return item;
        }
    }
    if (QMenuBar *bar = m_mainMenus.value(focus->window()))
        return searchActions(bar->actions(), code);
    return nullptr;
}

bool ShortcutDispatcher::dispatch(QWidget *focus, const QKeyEvent &event)
{
    MenuItem *item = findItem(focus, KeyCode::fromEvent(event));
    if (!item)
        return false;
    if (enabledUpwards(item))
        item->click();
    return true;
}

bool ShortcutDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // An open menu or another popup handles its own keys.
    if (QApplication::activePopupWidget())
        return false;
    // The filter also sees keys sent to objects that are no widgets, such as a QWindow.
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    // Seen once, where the key is delivered, not again as it travels to the parents.
    if (!widget || (focus ? widget != focus : !widget->isWindow()))
        return false;
    return dispatch(widget, static_cast<const QKeyEvent &>(*event));
}

bool openPopupMenu(QWidget *control, const QPoint &pos)
{
    for (QWidget *w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (QMenu *menu = ShortcutDispatcher::instance().popupMenu(w)) {
            menu->exec(pos);
            return true;
        }
    }
    return false;
}

} // namespace zw
