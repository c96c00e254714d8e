// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyCode.h"

#include "core/Texts.h"

#include <QKeyEvent>

namespace zw::KeyCode {

namespace {

// Translates between Qt keys, 16-bit shortcut codes and the text a menu shows. fromEvent() takes
// the low byte from virtualKey() and adds the modifier bits, and text() takes the code apart
// again; both directions search the same table. Ctrl+N becomes 0x4E | 0x4000 = 0x404E, which
// text() turns back into "Strg+N". Where two Qt keys share a code, text() finds the first entry,
// so such entries need the same name.
struct NamedKey
{
    int qtKey;
    ShortCut vk;
    const char *name;
};

// Keys beyond letters, digits and function keys, with the names a German
// menu gives them.
constexpr NamedKey namedKeys[] = {
    {Qt::Key_Backspace, 0x08, "Rück"},
    {Qt::Key_Tab, 0x09, "Tab"},
    {Qt::Key_Backtab, 0x09, "Tab"},
    {Qt::Key_Return, 0x0D, "Eingabe"},
    {Qt::Key_Enter, 0x0D, "Eingabe"},
    {Qt::Key_Shift, 0x10, ""},
    {Qt::Key_Control, 0x11, ""},
    {Qt::Key_Alt, 0x12, ""},
    {Qt::Key_Pause, 0x13, "Pause"},
    {Qt::Key_CapsLock, 0x14, ""},
    {Qt::Key_Escape, 0x1B, "Esc"},
    {Qt::Key_Space, 0x20, "Leer"},
    {Qt::Key_PageUp, 0x21, "Bild auf"},
    {Qt::Key_PageDown, 0x22, "Bild ab"},
    {Qt::Key_End, 0x23, "Ende"},
    {Qt::Key_Home, 0x24, "Pos1"},
    {Qt::Key_Left, 0x25, "Links"},
    {Qt::Key_Up, 0x26, "Nach-oben"},
    {Qt::Key_Right, 0x27, "Rechts"},
    {Qt::Key_Down, 0x28, "Nach-unten"},
    {Qt::Key_Print, 0x2C, "Druck"},
    {Qt::Key_Insert, 0x2D, "Einfg"},
    {Qt::Key_Delete, 0x2E, "Entf"},
    {Qt::Key_Meta, 0x5B, ""},
    {Qt::Key_Menu, 0x5D, ""},
    {Qt::Key_NumLock, 0x90, "Num"},
    {Qt::Key_ScrollLock, 0x91, "Rollen"},
    {Qt::Key_Plus, 0xBB, "+"},
    {Qt::Key_Comma, 0xBC, ","},
    {Qt::Key_Minus, 0xBD, "-"},
    {Qt::Key_Period, 0xBE, "."},
};

} // namespace

ShortCut virtualKey(int qtKey)
{
    // Qt numbers letters and digits by their ASCII capitals and digits, as the virtual-key codes
    // do, so the value carries over unchanged.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return ShortCut(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return functionKey(qtKey - Qt::Key_F1 + 1);
    for (const NamedKey &key : namedKeys) {
        if (key.qtKey == qtKey)
            return key.vk;
    }
    return 0;
}

ShortCut fromEvent(const QKeyEvent &event)
{
    ShortCut code = virtualKey(event.key());
    if (code == 0)
        return 0;
    // Other modifiers are dropped, so a digit on the keypad gives the same code as one in the top
    // row.
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        code |= Shift;
    if (mods & Qt::ControlModifier)
        code |= Ctrl;
    if (mods & Qt::AltModifier)
        code |= Alt;
    return code;
}

QString text(ShortCut code)
{
    if (code == 0)
        return {};
    QString result;
    if (code & Shift)
        result += Texts::ShortcutShift;
    if (code & Ctrl)
        result += Texts::ShortcutCtrl;
    if (code & Alt)
        result += Texts::ShortcutAlt;
    // The modifier bits lie above the low byte, so the mask leaves the bare key.
    const int vk = code & 0xFF;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return result + QChar(vk);
    // F1 to F24 are 0x70 to 0x87; 0x72 gives 0x72 - 0x70 + 1 = 3, "F3".
    if (vk >= VkF1 && vk < VkF1 + 24)
        return result + QStringLiteral("F%1").arg(vk - VkF1 + 1);
    for (const NamedKey &key : namedKeys) {
        // A key with an empty name leaves just the modifier prefix. The names are UTF-8 because of
        // umlauts.
        if (key.vk == vk)
            return result + QString::fromUtf8(key.name);
    }
    return result;
}

QString accessKeyText(QChar key)
{
    return Texts::ShortcutAlt + key.toUpper();
}

} // namespace zw::KeyCode
