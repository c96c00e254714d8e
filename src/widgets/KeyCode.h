// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

class QKeyEvent;

namespace zw {

// A shortcut as a 16-bit key code: low byte the virtual-key code, plus the
// modifier bits below. 0 means "no shortcut".
using ShortCut = std::uint16_t;

namespace KeyCode {

constexpr ShortCut Shift = 0x2000;
constexpr ShortCut Ctrl = 0x4000;
constexpr ShortCut Alt = 0x8000;

constexpr ShortCut VkF1 = 0x70;

constexpr ShortCut ctrl(char letter)
{
    return Ctrl | ShortCut(letter);
}
constexpr ShortCut alt(char letter)
{
    return Alt | ShortCut(letter);
}
constexpr ShortCut functionKey(int n)
{
    return ShortCut(VkF1 + n - 1);
}

// The virtual-key code of a Qt key, 0 for keys without one.
ShortCut virtualKey(int qtKey);

// The key code of a key press: virtual key plus Shift, Ctrl and Alt as held.
// 0 when the key has no virtual-key code.
ShortCut fromEvent(const QKeyEvent &event);

// "Strg+N", "Alt+X", "F3": the text a menu shows beside its caption.
QString text(ShortCut code);

// "Alt+D": how a reader names the access key of a caption.
QString accessKeyText(QChar key);

} // namespace KeyCode
} // namespace zw
