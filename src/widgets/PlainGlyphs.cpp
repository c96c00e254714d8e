// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainGlyphs.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

namespace zw {

namespace {

// Draws short texts of digits and simple punctuation straight from cached glyphs, without a text
// layout. draw() returns false before it has painted anything when the text or font doesn't
// qualify, so the caller can draw it another way. The cache serves one font at a time: setFont()
// empties it, and draw() fills it character by character.
constexpr qsizetype MaxLength = 64;

int sixtyFourths(qreal value)
{
    return qRound(value * 64);
}

// Characters that fonts neither kern nor join with their neighbours.
bool isPlain(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u' ' || c == u'.' || c == u':' || c == u'/' ||
           c == u'-' || c == u',';
}

} // namespace

void PlainGlyphs::setFont(const QFont &font)
{
    m_font = font;
    m_fontSet = true;
    m_raw = QRawFont::fromFont(font);
    const QFontMetricsF metrics(font);
    m_height = sixtyFourths(metrics.height());
    m_ascent = sixtyFourths(metrics.ascent());
    m_known.reset();
}

bool PlainGlyphs::draw(QPainter &painter, const QRect &rect, Qt::Alignment alignment,
                       const QString &text)
{
    if (text.isEmpty() || text.size() > MaxLength)
        return false;
    // m_fontSet makes the first call load the font whatever m_font holds.
    if (!m_fontSet || painter.font() != m_font)
        setFont(painter.font());
    if (!m_raw.isValid())
        return false;

    QList<quint32> glyphs;
    glyphs.reserve(text.size());
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tested before the tables are indexed, which keeps the index at or below that of ':', 58.
        if (!isPlain(u))
            return false;
        if (!m_known[u]) {
            const QList<quint32> found = m_raw.glyphIndexesForString(QString(c));
            m_glyph[u] = found.size() == 1 ? found.front() : 0;
            m_advance[u] =
                m_glyph[u] ? sixtyFourths(m_raw.advancesForGlyphIndexes(found).front().x()) : 0;
            m_known[u] = true;
        }
        // Glyph 0 is the font's "missing" box: another font would stand in.
        if (m_glyph[u] == 0)
            return false;
        glyphs.append(m_glyph[u]);
        width += m_advance[u];
    }

    // The text engine's arithmetic: 64ths of a pixel, halves cut toward zero.
    int x = rect.left() * 64;
    // With left 10, width 50 and a text of 1921 units, x is 640 + (3200 - 1921) / 2 = 1279.
    if (alignment & Qt::AlignHCenter)
        x += (rect.width() * 64 - width) / 2;
    else if (alignment & Qt::AlignRight)
        x += rect.width() * 64 - width;
    // The line is centred vertically whatever the alignment says.
    const int baseline = rect.top() * 64 + (rect.height() * 64 - m_height) / 2 + m_ascent;

    QList<QPointF> positions;
    positions.reserve(text.size());
    for (const QChar c : text) {
        positions.append(QPointF(x / 64.0, baseline / 64.0));
        x += m_advance[c.unicode()];
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);

    painter.save();
    // Text wider than the rectangle is cut off at its edges, within the clip the painter already
    // has.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawGlyphRun(QPointF(), run);
    painter.restore();
    return true;
}

} // namespace zw
