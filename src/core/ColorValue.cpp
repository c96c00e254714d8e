// SPDX-License-Identifier: GPL-3.0-or-later
#include "ColorValue.h"

#include <QColor>
#include <QPalette>

namespace zw {

namespace {

struct SystemColor
{
    quint8 index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The system colours' indices and the palette entry that plays their part here.
constexpr SystemColor systemColors[] = {
    {0, QPalette::Active, QPalette::Button},             // clScrollBar
    {1, QPalette::Active, QPalette::Window},             // clBackground
    {2, QPalette::Active, QPalette::Highlight},          // clActiveCaption
    {3, QPalette::Inactive, QPalette::Highlight},        // clInactiveCaption
    {4, QPalette::Active, QPalette::Window},             // clMenu
    {5, QPalette::Active, QPalette::Base},               // clWindow
    {6, QPalette::Active, QPalette::Shadow},             // clWindowFrame
    {7, QPalette::Active, QPalette::WindowText},         // clMenuText
    {8, QPalette::Active, QPalette::Text},               // clWindowText
    {9, QPalette::Active, QPalette::HighlightedText},    // clCaptionText
    {10, QPalette::Active, QPalette::Window},            // clActiveBorder
    {11, QPalette::Inactive, QPalette::Window},          // clInactiveBorder
    {12, QPalette::Active, QPalette::Dark},              // clAppWorkSpace
    {13, QPalette::Active, QPalette::Highlight},         // clHighlight
    {14, QPalette::Active, QPalette::HighlightedText},   // clHighlightText
    {15, QPalette::Active, QPalette::Button},            // clBtnFace
    {16, QPalette::Active, QPalette::Dark},              // clBtnShadow
    {17, QPalette::Disabled, QPalette::Text},            // clGrayText
    {18, QPalette::Active, QPalette::ButtonText},        // clBtnText
    {19, QPalette::Inactive, QPalette::HighlightedText}, // clInactiveCaptionText
    {20, QPalette::Active, QPalette::Light},             // clBtnHighlight
    {21, QPalette::Active, QPalette::Shadow},            // cl3DDkShadow
    {22, QPalette::Active, QPalette::Midlight},          // cl3DLight
    {23, QPalette::Active, QPalette::ToolTipText},       // clInfoText
    {24, QPalette::Active, QPalette::ToolTipBase},       // clInfoBk
};

} // namespace

QColor toQColor(ColorValue value, const QPalette &palette)
{
    if (isSystemColor(value)) {
        const quint32 index = value & 0x00FFFFFFu;
        for (const SystemColor &c : systemColors) {
            if (c.index == index)
                return palette.color(c.group, c.role);
        }
        // An index no system has: the text colour keeps the text readable.
        return palette.color(QPalette::Active, QPalette::Text);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

ColorValue toColorValue(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return ColorValue(rgb.red()) | ColorValue(rgb.green()) << 8 | ColorValue(rgb.blue()) << 16;
}

} // namespace zw
