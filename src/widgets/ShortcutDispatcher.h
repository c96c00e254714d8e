// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KeyCode.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QMenu;
class QMenuBar;
class QWidget;
class QKeyEvent;

namespace zw {

class MenuItem;

// Offers every key press in a registered window to its menus before the
// focused control sees it: the context menus of the focused control and its
// parents up to the window, then the window's menu bar, each depth first.
// Invisible items take part. A found item swallows the key, and its handler
// runs only when the item and every menu above it are enabled.
class ShortcutDispatcher : public QObject
{
    Q_OBJECT
public:
    static ShortcutDispatcher &instance();

    void setMainMenu(QWidget *window, QMenuBar *menu);
    void setPopupMenu(QWidget *control, QMenu *menu);
    QMenu *popupMenu(const QWidget *control) const;

    // The item a key code would reach from this control, or nullptr.
    MenuItem *findItem(QWidget *focus, ShortCut code) const;

    // Runs the search for one key press; true when the key was consumed.
    bool dispatch(QWidget *focus, const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortcutDispatcher();

    QHash<const QWidget *, QPointer<QMenuBar>> m_mainMenus;
    QHash<const QWidget *, QPointer<QMenu>> m_popupMenus;
};

// Opens the first context menu found from `control` up through its parents
// at the global position `pos`; false when none of them has one.
bool openPopupMenu(QWidget *control, const QPoint &pos);

} // namespace zw
