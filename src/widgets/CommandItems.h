// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MenuItem.h"
#include "ToolBar.h"

#include <functional>

namespace zw {

// One command is borne by up to three items: a menu bar item, a context-menu
// item and a tool button. These set them together, in the order given.

template <typename... Items> void setEnabled(bool enabled, Items *...items)
{
    (items->setEnabled(enabled), ...);
}

// Every item of a command runs the same handler.
template <typename... Items> void setOnClick(const std::function<void()> &handler, Items *...items)
{
    ((items->onClick = handler), ...);
}

// A menu item shows the state by its check mark, a tool button by being down.
inline void setCheckedState(MenuItem *item, bool checked)
{
    item->setChecked(checked);
}

inline void setCheckedState(ToolButton *button, bool checked)
{
    button->setDown(checked);
}

template <typename... Items> void setChecked(bool checked, Items *...items)
{
    (setCheckedState(items, checked), ...);
}

} // namespace zw
