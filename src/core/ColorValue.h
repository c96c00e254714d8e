// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class QColor;
class QPalette;

namespace zw {

// A colour as the settings and the format commands keep it: 0x00BBGGRR, or
// 0x80 in the high byte and a system colour's index in the low byte.
using ColorValue = quint32;

inline constexpr ColorValue clWindowText = 0x80000008;
inline constexpr ColorValue clWindow = 0x80000005;
inline constexpr ColorValue clBtnFace = 0x8000000F;

inline constexpr bool isSystemColor(ColorValue value)
{
    return (value & 0xFF000000u) == 0x80000000u;
}

// A system colour follows the palette, so it changes with the desktop's theme.
QColor toQColor(ColorValue value, const QPalette &palette);
// The plain colour value of an opaque colour.
ColorValue toColorValue(const QColor &color);

} // namespace zw
