// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextBuffer.h"

#include <QFont>
#include <QHash>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

namespace zw {

// Where a visual row of the text area is: a line, the stretch of it laid out
// as one piece (its segment), and the row within that segment.
struct RowPlace
{
    int line = 0;
    int segment = 0;
    int row = 0;
};

// Lays out what the text area shows, and only that: one QTextLayout per
// visible segment, cached while it stays in view. A line is one segment
// unless it is very long; then it is cut into stretches of a few thousand
// characters, so that a keystroke in a line of megabytes lays out a few
// thousand characters, not the line. What has not been laid out yet is
// estimated from the line lengths and settles once it is.
//
// Every row has the same height. Without word wrap a line is one row and the
// segments of a long line stand side by side; with word wrap they stand one
// below the other, each wrapped at the wrap width. U+2028 and U+2029 break no
// row: they are drawn as a mark, ↵ and ¶.
class TextLayouter
{
public:
    explicit TextLayouter(const TextBuffer &buffer);

    // After the buffer was replaced whole: everything is estimated anew.
    void reset();
    void setFont(const QFont &font);
    // 0: no wrapping.
    void setWrapWidth(int width);
    int wrapWidth() const { return m_wrapWidth; }
    int rowHeight() const { return m_rowHeight; }
    // Called for every change of the buffer.
    void changed(const TextBuffer::Change &change);

    int segmentCount(int line) const;
    // Offsets within the line.
    int segmentStart(int line, int segment) const;
    int segmentEnd(int line, int segment) const;
    int segmentOf(int line, int offset) const;

    // Without wrap: where the segment starts horizontally, and which segment
    // is at x. With wrap: 0 for both.
    qreal segmentX(int line, int segment);
    int segmentAtX(int line, qreal x);
    // Rows of a segment or a line, measured where laid out, else estimated.
    int segmentRows(int line, int segment);
    int lineRows(int line);
    int rowCount();
    int firstRow(int line);
    RowPlace placeOfRow(int row);
    // Whether the row count of some lines with word wrap is still estimated
    // roughly; settleRows replaces such estimates by line lengths, a few
    // thousand lines at a time, and tells whether some remain.
    bool roughRows() const { return m_rowsBuilt && m_unwalked > 0; }
    bool settleRows();
    // The widest line, as far as known; for the horizontal scroll range.
    qreal contentWidth();

    // The segment laid out, its rows placed at y = row * rowHeight().
    QTextLayout &layout(int line, int segment);
    // Text being composed by an input method, shown at `position` but not
    // part of the text.
    void setPreedit(int position, const QString &text,
                    const QList<QTextLayout::FormatRange> &formats);
    // Drops layouts that were not used since the last call but one.
    void evict();

private:
    struct Cached
    {
        std::unique_ptr<QTextLayout> layout;
        quint32 used = 0;
    };
    // What is known of the segments of a long line.
    struct LongLine
    {
        std::vector<float> width; // < 0: not measured
        std::vector<int> rows;    // 0: not measured
        double measuredWidth = 0;
        int measured = 0;
    };
    // What a stretch not laid out yet counts as: as wide as the measured
    // ones of its line were on average, so that the line keeps still as
    // more of it is measured.
    qreal widthGuess(const LongLine &record) const;
    // Row counts per line for word wrap, in blocks, so that a new line costs
    // a block's worth of work and a lookup a walk over the block totals. A
    // block not walked yet has only its total, estimated from its characters;
    // it is walked, line by line, when a lookup goes into it or in the idle
    // time after (settleRows), so that switching wrap on costs the same for
    // any number of lines.
    struct RowBlock
    {
        std::vector<int> rows; // one per line once walked, else empty
        int lines = 0;
        qint64 total = 0;
        bool walked() const { return rows.size() == std::size_t(lines); }
    };

    static quint64 key(int line, int segment)
    {
        return (quint64(quint32(line)) << 32) | quint32(segment);
    }
    int estimateRows(int length) const;
    qreal estimateWidth(int length) const { return length * m_charWidth; }
    LongLine &longLine(int line);
    void measured(int line, int segment, const QTextLayout &layout);
    void buildRows();
    // Rows of `lines` lines from `first` on, estimated from their characters.
    qint64 roughRows(int first, int lines) const;
    void walk(RowBlock &block, int first);
    void setLineRows(int line, int rows);
    // Finds the block of `line`; `first` becomes the block's first line.
    std::size_t blockOf(int line, int &first) const;
    void dropLayoutsFrom(int line);

    const TextBuffer &m_buffer;
    QFont m_font;
    int m_rowHeight = 1;
    qreal m_charWidth = 1;
    int m_wrapWidth = 0;
    std::unordered_map<quint64, Cached> m_cache;
    QHash<int, LongLine> m_long;
    std::vector<RowBlock> m_rows; // only with word wrap
    bool m_rowsBuilt = false;
    std::size_t m_unwalked = 0; // blocks of m_rows with an estimated total
    std::size_t m_settleAt = 0; // where settleRows goes on
    int m_longest = 0;          // characters of the longest line
    bool m_longestKnown = false;
    quint32 m_generation = 1;
    int m_preeditPosition = -1;
    QString m_preedit;
    QList<QTextLayout::FormatRange> m_preeditFormats;
};

} // namespace zw
