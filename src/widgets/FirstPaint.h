// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

namespace zw {

// Runs `then` once, when the window has first been shown and exposed (and so
// painted); right away when it already is.
void afterFirstPaint(QWidget *window, std::function<void()> then);

} // namespace zw
