// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zw {

// Context menus open when the right mouse button is released, not when it
// is pressed as X11 has it, and Shift+F10 opens them as the Menu key does.
// Installed once for the application.
void installContextMenuTriggers();

} // namespace zw
