// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QWidget;

namespace zw {

// Places a top-level window in `area` by its frame, title bar included:
// centred across, with the share `above` of the height the frame leaves over
// above it (0.5: centred). A window manager tells a window's frame only once
// it has framed it; until then the frame of a window of ours it framed before
// stands in, and the window is placed again once its own frame is known.
void placeByFrame(QWidget *window, const QRect &area, double above = 0.5);

} // namespace zw
