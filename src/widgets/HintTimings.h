// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

namespace zw {

// The application's tooltip timings in milliseconds: the pause before a
// tooltip shows, the pause when moving on from one that shows, and how long
// it stays.
struct HintTimings
{
    int hintPause = 500;
    int hintShortPause = 50;
    int hintHidePause = 2500;
};

void setHintTimings(const HintTimings &timings);
const HintTimings &hintTimings();

} // namespace zw
