// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRawFont>

#include <array>
#include <bitset>

class QPainter;
class QRect;
class QString;

namespace zw {

// Draws a one-line text made only of digits, spaces and the punctuation of
// dates and times from glyphs looked up once, placed where
// QPainter::drawText puts them. A clock's text changes every second;
// shaping it anew each time was most of what an idle window did.
class PlainGlyphs
{
public:
    // Draws `text` in the vertical middle of `rect`, aligned left, centred
    // or right as `alignment` says, clipped to `rect`. False, having drawn
    // nothing, when the text needs shaping or the font lacks one of its
    // glyphs: then QPainter::drawText is the way.
    bool draw(QPainter &painter, const QRect &rect, Qt::Alignment alignment, const QString &text);

private:
    void setFont(const QFont &font);

    QFont m_font;
    bool m_fontSet = false;
    QRawFont m_raw;
    // Heights and advances in 64ths of a pixel, as the text engine counts.
    int m_height = 0;
    int m_ascent = 0;
    std::array<quint32, 128> m_glyph{};
    std::array<int, 128> m_advance{};
    std::bitset<128> m_known;
};

} // namespace zw
