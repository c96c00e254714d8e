#pragma once

namespace zw {

// Context menus open when the right mouse button is released, not when it
// is pressed as X11 has it. Installed once for the application.
void openContextMenusOnRelease();

} // namespace zw
