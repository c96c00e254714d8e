// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextLayouter.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zw {

namespace {

// A line up to singleSegment characters is laid out whole; a longer one in
// stretches of about segmentLength.
constexpr int segmentLength = 2048;
constexpr int singleSegment = 4096;
// How far back a cut looks for a space, so that wrapped stretches end
// between words.
constexpr int cutLookBack = 64;
// A count for a line goes in or out by moving at most the rows of one block, and the totals of the
// other blocks stand. An edit that touches more than this many breaks has the index built again
// instead.
constexpr int rowsPerBlock = 1024;
// A soft limit: evict() starts dropping layouts above it, but keeps those used lately even when
// they are more than this.
constexpr int maxCached = 256;
// Wide enough for any segment, small enough for QTextLayout's fixed point.
constexpr qreal unwrappedWidth = 1e7;

// The text as it is drawn: QTextLayout would break a row at U+2028 and
// U+2029, which are characters of their line here, so they show as a mark.
QString shownText(QString text)
{
    // One character is swapped for one character, so an offset in the layout still equals the
    // offset in the buffer's segment.
    for (QChar &c : text) {
        if (c == QChar::LineSeparator)
            c = QChar(0x21B5); // ↵
        else if (c == QChar::ParagraphSeparator)
            c = QChar(0x00B6); // ¶
    }
    return text;
}

} // namespace

// A TextBuffer cannot be copied, so this holds a reference: the buffer must outlive the layouter,
// and what is kept here goes stale unless changed() or reset() follows an edit.
TextLayouter::TextLayouter(const TextBuffer &buffer) : m_buffer(buffer) {}

// Forgets what was derived from the text, but not the font, the wrap width or the preedit. The row
// index comes back on demand: buildRows() also sets m_unwalked and m_settleAt anew.
void TextLayouter::reset()
{
    m_cache.clear();
    m_long.clear();
    m_rows.clear();
    m_rowsBuilt = false;
    m_longestKnown = false;
}

// Rows are a whole number of pixels high, rounded up, and at least 1, as is the character width,
// so the estimates have no zero to work with. Layouts and row counts depend on the font and are
// dropped; the longest line is counted in characters, so that knowledge is carried over the reset.
void TextLayouter::setFont(const QFont &font)
{
    m_font = font;
    const QFontMetricsF metrics(font);
    m_rowHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    m_charWidth = std::max<qreal>(1, metrics.averageCharWidth());
    const bool longest = m_longestKnown;
    reset();
    m_longestKnown = longest;
}

// Zero, or anything below it, means no wrapping. An unchanged width returns early and so keeps the
// layouts and measurements.
void TextLayouter::setWrapWidth(int width)
{
    width = std::max(width, 0);
    if (width == m_wrapWidth)
        return;
    m_wrapWidth = width;
    const bool longest = m_longestKnown;
    reset();
    m_longestKnown = longest;
}

// Assumes characters of average width: 250 characters of 8 pixels in a width of 800 give 2.5, so 3
// rows. An empty line still takes one row. When the width is narrower than a character, the upper
// bound holds: 5 characters are at most 5 rows.
int TextLayouter::estimateRows(int length) const
{
    if (m_wrapWidth <= 0 || length <= 0)
        return 1;
    // No row holds less than a character, so the rows of the whole text stay
    // within what a row number can count.
    return int(std::clamp(std::ceil(length * m_charWidth / m_wrapWidth), 1.0, double(length)));
}

// Rounds up, so 4096 characters are one segment, while 4097 are three, the last of them nominally
// a single character. The sum is done in 64 bits because a line may be nearly as long as an int
// can count.
int TextLayouter::segmentCount(int line) const
{
    const int length = m_buffer.lineLength(line);
    return length <= singleSegment ? 1 : int((qint64(length) + segmentLength - 1) / segmentLength);
}

// Returns an offset within the line, from 63 characters before the nominal cut up to the cut
// itself. It depends on the text around the cut alone, so no list of cuts is kept. The segment
// must be below segmentCount(), which makes sure that the character at the cut exists.
int TextLayouter::segmentStart(int line, int segment) const
{
    if (segment <= 0)
        return 0;
    const int at = segment * segmentLength;
    const int lineStart = m_buffer.lineStart(line);
    const QString near = m_buffer.text(lineStart + at - cutLookBack, cutLookBack + 1);
    // After a space when there is one close by, else never inside a
    // character: not between a surrogate pair, not before a combining mark.
    for (int i = cutLookBack; i > 0; --i) {
        // Index i in `near` is offset at - 64 + i of the line. With the cut at 2048 and a space at
        // 2040, i is 57 and the segment starts at 2041, leaving the space at the end of the one
        // before.
        if (near[i - 1] == QLatin1Char(' ') || near[i - 1] == QLatin1Char('\t'))
            return at - cutLookBack + i;
    }
    // Steps back while the character at the cut would be torn from the one before it; U+200D, the
    // zero width joiner, binds on both sides. It stops at 1, so a long run of marks may still be
    // cut.
    int i = cutLookBack;
    while (i > 1 && (near[i].isLowSurrogate() || near[i].isMark() || near[i].unicode() == 0x200D ||
                     near[i - 1].unicode() == 0x200D))
        --i;
    return at - cutLookBack + i;
}

// Ends where the next segment starts, so the segments cover the line without gap or overlap.
int TextLayouter::segmentEnd(int line, int segment) const
{
    return segment + 1 < segmentCount(line) ? segmentStart(line, segment + 1)
                                            : m_buffer.lineLength(line);
}

// An offset on a cut belongs to the segment that starts there, not to the one that ends there.
int TextLayouter::segmentOf(int line, int offset) const
{
    const int count = segmentCount(line);
    if (count == 1)
        return 0;
    // Cuts lie at or before the multiples of segmentLength, so the division may come out one too
    // low: with segment 2 starting at 4080, offset 4090 divides to 1 and the loop below moves it
    // to 2.
    int segment = std::clamp(offset / segmentLength, 0, count - 1);
    while (segment + 1 < count && segmentStart(line, segment + 1) <= offset)
        ++segment;
    while (segment > 0 && segmentStart(line, segment) > offset)
        --segment;
    return segment;
}

// Makes the record on first use and fits it to the line's present number of segments. Values
// already there stay; a new segment gets width -1 and 0 rows, which mean not measured yet.
TextLayouter::LongLine &TextLayouter::longLine(int line)
{
    LongLine &record = m_long[line];
    const std::size_t count = std::size_t(segmentCount(line));
    record.width.resize(count, -1.f);
    record.rows.resize(count, 0);
    return record;
}

// The mean of the segments measured so far stands in for the others, which follows the line's real
// text more closely than the font's average width does.
qreal TextLayouter::widthGuess(const LongLine &record) const
{
    return record.measured ? record.measuredWidth / record.measured : estimateWidth(segmentLength);
}

// Without wrapping, the segments of a line stand side by side, so this sums the widths before
// `segment`. The result can shift as guesses give way to measured widths. Wrapped segments are
// stacked and start at 0.
qreal TextLayouter::segmentX(int line, int segment)
{
    if (m_wrapWidth > 0 || segment == 0)
        return 0;
    const LongLine &record = longLine(line);
    const qreal guess = widthGuess(record);
    qreal x = 0;
    for (int j = 0; j < segment && j < int(record.width.size()); ++j)
        x += record.width[std::size_t(j)] >= 0 ? record.width[std::size_t(j)] : guess;
    return x;
}

// The inverse of segmentX(), with the same widths and guesses so that the two agree. The last
// segment is left out of the loop and takes any x beyond the others.
int TextLayouter::segmentAtX(int line, qreal x)
{
    if (m_wrapWidth > 0 || segmentCount(line) == 1)
        return 0;
    const LongLine &record = longLine(line);
    const qreal guess = widthGuess(record);
    qreal at = 0;
    const int last = int(record.width.size()) - 1;
    for (int j = 0; j < last; ++j) {
        at += record.width[std::size_t(j)] >= 0 ? record.width[std::size_t(j)] : guess;
        if (at > x)
            return j;
    }
    return std::max(last, 0);
}

// A laid out count where there is one, else an estimate. For a short line that is the cached
// layout; for a long one it is the record, which outlasts the eviction of the layout.
int TextLayouter::segmentRows(int line, int segment)
{
    if (m_wrapWidth <= 0)
        return 1;
    if (segmentCount(line) == 1) {
        if (const auto it = m_cache.find(key(line, 0)); it != m_cache.end())
            return it->second.layout->lineCount();
        return estimateRows(m_buffer.lineLength(line));
    }
    const LongLine &record = longLine(line);
    const int rows = record.rows[std::size_t(segment)];
    return rows > 0 ? rows : estimateRows(segmentLength);
}

int TextLayouter::lineRows(int line)
{
    if (m_wrapWidth <= 0)
        return 1;
    if (segmentCount(line) == 1)
        return segmentRows(line, 0);
    const LongLine &record = longLine(line);
    const int guess = estimateRows(segmentLength);
    qint64 rows = 0;
    for (int r : record.rows)
        rows += r > 0 ? r : guess;
    return int(std::min<qint64>(rows, INT_MAX));
}

// Gives each block its number of lines and a rough total, without looking at single lines: 2500
// lines become blocks of 1024, 1024 and 452. Counts per line come from walk(), when a block is
// needed. Callers have checked that the text wraps, as roughRows() divides by the wrap width.
void TextLayouter::buildRows()
{
    m_rows.clear();
    const int lines = m_buffer.lineCount();
    for (int first = 0; first < lines; first += rowsPerBlock) {
        RowBlock &block = m_rows.emplace_back();
        block.lines = std::min(rowsPerBlock, lines - first);
        block.total = roughRows(first, block.lines);
    }
    m_unwalked = m_rows.size();
    m_settleAt = 0;
    m_rowsBuilt = true;
}

qint64 TextLayouter::roughRows(int first, int lines) const
{
    // Every line takes a row, and what it holds beyond about half a row
    // more: right for lines shorter than a row and for long ones alike.
    const int next = first + lines;
    // The break that ends the last of these lines is left out here, and the breaks between them
    // are taken off below, so that text alone is counted.
    const int end = next < m_buffer.lineCount() ? m_buffer.lineStart(next) - 1 : m_buffer.length();
    const qint64 characters = end - m_buffer.lineStart(first) - (lines - 1);
    // With 100 characters to a row, ten lines of 250 give 25 - 5 = 20 rows beyond the first ten,
    // so 30, which is what 3 rows a line make. Ten lines of 40 give 4 - 5, which is below zero,
    // and stay at 10.
    const double beyond = double(characters) * m_charWidth / m_wrapWidth - 0.5 * double(lines);
    return lines + std::max<qint64>(0, qint64(std::llround(beyond)));
}

// Replaces the rough total by counts per line, from layouts where there are some and estimates
// elsewhere. `first` must be the number of the block's first line. Each line's end is the next
// one's start, so a line start is looked up once.
void TextLayouter::walk(RowBlock &block, int first)
{
    if (block.walked())
        return;
    block.rows.resize(std::size_t(block.lines));
    block.total = 0;
    const int lines = m_buffer.lineCount();
    // One past the end of the text passes what an int holds at the size limit.
    qint64 start = m_buffer.lineStart(first);
    for (int i = 0; i < block.lines; ++i) {
        const int line = first + i;
        const qint64 next =
            line + 1 < lines ? m_buffer.lineStart(line + 1) : qint64(m_buffer.length()) + 1;
        const int length = int(next - start - 1);
        int rows;
        if (length > singleSegment)
            rows = lineRows(line);
        else if (const auto it = m_cache.find(key(line, 0)); it != m_cache.end())
            rows = it->second.layout->lineCount();
        else
            rows = estimateRows(length);
        block.rows[std::size_t(i)] = rows;
        block.total += rows;
        start = next;
    }
    --m_unwalked;
}

// Walks up to 16 blocks a call and remembers in m_settleAt where to go on. Blocks walked already
// cost nothing of that allowance. Row numbers may shift between calls, as rough totals are
// replaced.
bool TextLayouter::settleRows()
{
    if (!roughRows())
        return false;
    // About a millisecond of work.
    constexpr int blocksPerCall = 16;
    int done = 0;
    int first = 0;
    for (std::size_t b = 0; b < m_settleAt && b < m_rows.size(); ++b)
        first += m_rows[b].lines;
    for (std::size_t b = m_settleAt; b < m_rows.size() && done < blocksPerCall; ++b) {
        if (!m_rows[b].walked()) {
            walk(m_rows[b], first);
            ++done;
        }
        first += m_rows[b].lines;
        m_settleAt = b + 1;
    }
    // Edits may have left blocks behind the way so far.
    if (m_settleAt >= m_rows.size())
        m_settleAt = 0;
    return roughRows();
}

// Also sets `first` to the number of the block's first line. A line past the end gets the last
// block, which lets a change append there; with no blocks the result is 0, so callers check for
// that.
std::size_t TextLayouter::blockOf(int line, int &first) const
{
    first = 0;
    for (std::size_t b = 0; b < m_rows.size(); ++b) {
        const int size = m_rows[b].lines;
        if (line < first + size || b + 1 == m_rows.size())
            return b;
        first += size;
    }
    return 0;
}

void TextLayouter::setLineRows(int line, int rows)
{
    if (!m_rowsBuilt || m_rows.empty())
        return;
    int first = 0;
    RowBlock &block = m_rows[blockOf(line, first)];
    // The block needs its counts per line before one of them can be exchanged, and its total is
    // then corrected by the difference.
    walk(block, first);
    const std::size_t i = std::size_t(line - first);
    if (i >= block.rows.size())
        return;
    block.total += rows - block.rows[i];
    block.rows[i] = rows;
}

// Adds up walked and rough totals alike, so the count can change without an edit, as blocks are
// walked and lines laid out.
int TextLayouter::rowCount()
{
    if (m_wrapWidth <= 0)
        return m_buffer.lineCount();
    if (!m_rowsBuilt)
        buildRows();
    qint64 total = 0;
    for (const RowBlock &block : m_rows)
        total += block.total;
    return int(std::min<qint64>(total, INT_MAX));
}

int TextLayouter::firstRow(int line)
{
    if (m_wrapWidth <= 0)
        return line;
    if (!m_rowsBuilt)
        buildRows();
    qint64 row = 0;
    int first = 0;
    for (RowBlock &block : m_rows) {
        if (line < first + block.lines) {
            // The first line of a block needs just the totals before it, so the block is left
            // unwalked then.
            if (line > first)
                walk(block, first);
            for (int i = 0; i < line - first; ++i)
                row += block.rows[std::size_t(i)];
            break;
        }
        row += block.total;
        first += block.lines;
    }
    return int(std::min<qint64>(row, INT_MAX));
}

// The inverse of firstRow(): finds the block, then the line, then the segment, taking off the rows
// passed at each stage. A row outside the text gives the first or the last row.
RowPlace TextLayouter::placeOfRow(int row)
{
    const int lines = m_buffer.lineCount();
    if (m_wrapWidth <= 0)
        return {std::clamp(row, 0, lines - 1), 0, 0};
    if (!m_rowsBuilt)
        buildRows();
    row = std::max(row, 0);
    int line = 0;
    for (RowBlock &block : m_rows) {
        // Walked, the block may turn out shorter than estimated.
        if (row < block.total)
            walk(block, line);
        // Asked again because walking may have changed the total: for row 1500, a rough total of
        // 1600 may become 1400, and the search goes on in the next block with row 100.
        if (row < block.total) {
            for (int rows : block.rows) {
                if (row < rows)
                    break;
                row -= rows;
                ++line;
            }
            break;
        }
        row -= int(block.total);
        line += block.lines;
    }
    if (line >= lines) // past the end: the last row
        return {lines - 1, segmentCount(lines - 1) - 1,
                segmentRows(lines - 1, segmentCount(lines - 1) - 1) - 1};
    // The index may still hold the count of a layout that was evicted since, while segmentRows()
    // then gives an estimate, so the row is kept within the latter.
    if (segmentCount(line) == 1)
        return {line, 0, std::min(row, segmentRows(line, 0) - 1)};
    const LongLine &record = longLine(line);
    const int guess = estimateRows(segmentLength);
    const int count = int(record.rows.size());
    for (int s = 0; s < count; ++s) {
        const int rows = record.rows[std::size_t(s)] > 0 ? record.rows[std::size_t(s)] : guess;
        if (row < rows || s + 1 == count)
            return {line, s, std::min(row, rows - 1)};
        row -= rows;
    }
    return {line, 0, 0};
}

// Without wrapping this is the widest of three: the longest line at average character width, the
// cached layouts, and the long lines with their measured or guessed segments. It can grow as lines
// are laid out.
qreal TextLayouter::contentWidth()
{
    if (m_wrapWidth > 0)
        return m_wrapWidth;
    if (!m_longestKnown) {
        m_longest = 0;
        m_buffer.forEachLineLength(
            [&](int, int length) { m_longest = std::max(m_longest, length); });
        m_longestKnown = true;
    }
    qreal width = estimateWidth(m_longest);
    for (const auto &[k, cached] : m_cache)
        width = std::max(width, cached.layout->maximumWidth());
    for (auto it = m_long.begin(); it != m_long.end(); ++it) {
        const int last = int(it->width.size()) - 1;
        if (last >= 0)
            width =
                std::max(width, segmentX(it.key(), last) + std::max<qreal>(it->width.back(), 0));
    }
    return width;
}

// Lays a segment out on first use and marks it as used in this generation. The reference lasts
// until the cache drops the entry, as evict(), changed(), setPreedit() or a reset may do.
QTextLayout &TextLayouter::layout(int line, int segment)
{
    const quint64 k = key(line, segment);
    if (auto it = m_cache.find(k); it != m_cache.end()) {
        it->second.used = m_generation;
        return *it->second.layout;
    }
    const int lineStart = m_buffer.lineStart(line);
    const int start = segmentStart(line, segment);
    const int end = segmentEnd(line, segment);
    auto layout = std::make_unique<QTextLayout>(
        shownText(m_buffer.text(lineStart + start, end - start)), m_font);
    QTextOption option;
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(m_wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                       : QTextOption::NoWrap);
    // A segment often ends in the space it was cut after. Without this flag its natural width
    // would leave that space out, and the next segment would be placed too far left.
    if (m_wrapWidth <= 0)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // A position on a cut is the end of one segment and the start of the next; segmentOf() picks
    // one, so the preedit text is not shown twice.
    if (m_preeditPosition >= lineStart + start && m_preeditPosition <= lineStart + end &&
        m_buffer.lineAt(m_preeditPosition) == line &&
        segmentOf(line, m_preeditPosition - lineStart) == segment) {
        const int at = m_preeditPosition - lineStart - start;
        layout->setPreeditArea(at, m_preedit);
        // The ranges count from the start of the preedit text, the layout's from the start of the
        // segment, so a copy is shifted and the originals stay fit for the next layout.
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &range : formats)
            range.start += at;
        layout->setFormats(formats);
    }
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine textLine = layout->createLine();
        if (!textLine.isValid())
            break;
        // The width has to be set before the next createLine(), which goes on where this row's
        // text ended. Rows stand on a fixed grid of m_rowHeight, whatever height their glyphs
        // have, so that row numbers convert to positions by multiplying.
        textLine.setLineWidth(m_wrapWidth > 0 ? m_wrapWidth : unwrappedWidth);
        textLine.setPosition(QPointF(0, row * m_rowHeight));
    }
    layout->endLayout();
    measured(line, segment, *layout);
    Cached &cached = m_cache[k];
    cached.layout = std::move(layout);
    cached.used = m_generation;
    return *cached.layout;
}

// Passes what a fresh layout shows on to the estimates: the row index when the text wraps, and the
// record of a long line.
void TextLayouter::measured(int line, int segment, const QTextLayout &layout)
{
    if (segmentCount(line) == 1) {
        if (m_wrapWidth > 0)
            setLineRows(line, layout.lineCount());
        return;
    }
    LongLine &record = longLine(line);
    float &width = record.width[std::size_t(segment)];
    // A segment laid out again takes its old width out of the sum first, so that it counts once in
    // the mean.
    if (width >= 0) {
        record.measuredWidth -= width;
        --record.measured;
    }
    width = layout.lineCount() > 0 ? float(layout.lineAt(0).naturalTextWidth()) : 0.f;
    record.measuredWidth += width;
    ++record.measured;
    record.rows[std::size_t(segment)] = std::max(1, layout.lineCount());
    if (m_wrapWidth > 0)
        setLineRows(line, lineRows(line));
}

// Drops the layouts of the line that had the preedit text and of the line that gets it; they are
// laid out anew when asked for. The upper half of a cache key is the line.
void TextLayouter::setPreedit(int position, const QString &text,
                              const QList<QTextLayout::FormatRange> &formats)
{
    const int line = m_preeditPosition >= 0 ? m_buffer.lineAt(m_preeditPosition) : -1;
    m_preeditPosition = text.isEmpty() ? -1 : position;
    m_preedit = text;
    m_preeditFormats = formats;
    for (int l : {line, m_preeditPosition >= 0 ? m_buffer.lineAt(m_preeditPosition) : -1}) {
        if (l < 0)
            continue;
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = int(it->first >> 32) == l ? m_cache.erase(it) : std::next(it);
    }
}

// A generation lasts from one call to the next. In generation 7, layouts last used in 6 or 7 stay
// and older ones go, so what was just shown is not laid out again.
void TextLayouter::evict()
{
    if (m_cache.size() > maxCached) {
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = it->second.used + 1 < m_generation ? m_cache.erase(it) : std::next(it);
    }
    ++m_generation;
}

void TextLayouter::dropLayoutsFrom(int line)
{
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = int(it->first >> 32) >= line ? m_cache.erase(it) : std::next(it);
}

// Must be called once the buffer holds the new text, since the lengths and starts read here are
// those after the change.
void TextLayouter::changed(const TextBuffer::Change &change)
{
    const int line = change.line;
    const int shift = change.addedBreaks - change.removedBreaks;

    // The longest line, as long as it can be told without a walk over all.
    if (m_longestKnown) {
        int newLongest = 0;
        int newLength = 0;
        for (int i = 0; i <= change.addedBreaks; ++i) {
            newLongest = std::max(newLongest, m_buffer.lineLength(line + i));
            newLength += m_buffer.lineLength(line + i);
        }
        if (change.removedBreaks == 0) {
            // The old length follows from the new ones. Splitting a line of 80 at 30 leaves 30 and
            // 50 with one break added: 80 + 1 - 1 + 0 = 80. If that was the longest, another line
            // may be now, so it has to be looked for.
            const int oldLength = newLength + change.addedBreaks - change.added + change.removed;
            if (oldLength == m_longest && newLongest < oldLength)
                m_longestKnown = false;
        } else if (change.added != 0 || change.removed != change.removedBreaks) {
            m_longestKnown = false;
        }
        m_longest = std::max(m_longest, newLongest);
    }

    // No line number moves here, and layouts are kept by line and not by position, so those of
    // other lines stay valid.
    if (shift == 0 && change.removedBreaks == 0) {
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = int(it->first >> 32) == line ? m_cache.erase(it) : std::next(it);
        // A long line keeps what was measured of it: its stretches move by a
        // few characters at most, and the view keeps still.
        if (segmentCount(line) > 1)
            longLine(line);
        else
            m_long.remove(line);
        if (m_rowsBuilt)
            setLineRows(line, lineRows(line));
        return;
    }

    dropLayoutsFrom(line);
    QHash<int, LongLine> kept;
    for (auto it = m_long.begin(); it != m_long.end(); ++it) {
        if (it.key() < line)
            kept.insert(it.key(), std::move(*it));
        else if (it.key() > line + change.removedBreaks)
            kept.insert(it.key() + shift, std::move(*it));
    }
    m_long = std::move(kept);

    if (!m_rowsBuilt)
        return;
    if (change.removedBreaks + change.addedBreaks > rowsPerBlock) {
        m_rowsBuilt = false;
        return;
    }
    // The lines of the change leave the row index and come back estimated.
    // A block not walked yet only counts its lines; it is walked later, over
    // the lines it then has.
    int remove = change.removedBreaks + 1;
    while (remove > 0 && !m_rows.empty()) {
        int first = 0;
        const std::size_t b = blockOf(line, first);
        RowBlock &block = m_rows[b];
        const bool walked = block.walked();
        const int at = line - first;
        const int take = std::min(remove, block.lines - at);
        if (take <= 0)
            break;
        if (walked) {
            block.rows.erase(block.rows.begin() + at, block.rows.begin() + at + take);
            block.total = 0;
            for (int rows : block.rows)
                block.total += rows;
        }
        block.lines -= take;
        if (block.lines == 0) {
            if (!walked)
                --m_unwalked;
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(b));
            // Keeps m_settleAt on the same block after one before it is gone.
            if (m_settleAt > b)
                --m_settleAt;
        }
        remove -= take;
    }
    if (m_rows.empty())
        m_rows.emplace_back();
    int first = 0;
    const std::size_t b = blockOf(line, first);
    RowBlock &block = m_rows[b];
    if (block.walked()) {
        std::vector<int> rows;
        // The layouts from this line on were dropped above, so these counts are estimates until
        // the lines are laid out.
        for (int i = 0; i <= change.addedBreaks; ++i)
            rows.push_back(lineRows(line + i));
        const int at = std::clamp(line - first, 0, int(block.rows.size()));
        block.rows.insert(block.rows.begin() + at, rows.begin(), rows.end());
        block.lines = int(block.rows.size());
        for (int r : rows)
            block.total += r;
    } else {
        block.lines += change.addedBreaks + 1;
    }
    // The estimates of the blocks the change went through, from what they
    // hold now.
    for (std::size_t k = b, at = std::size_t(first); k < m_rows.size() && k <= b + 1; ++k) {
        if (!m_rows[k].walked())
            m_rows[k].total = roughRows(int(at), m_rows[k].lines);
        at += std::size_t(m_rows[k].lines);
    }
    // Keeps typing and pasting from growing a walked block without end: the first 1024 rows stay
    // and the rest become a block of their own, walked as well, so m_unwalked does not change.
    if (block.walked() && block.rows.size() > 2 * rowsPerBlock) {
        RowBlock tail;
        tail.rows.assign(block.rows.begin() + rowsPerBlock, block.rows.end());
        tail.lines = int(tail.rows.size());
        block.rows.resize(rowsPerBlock);
        block.lines = rowsPerBlock;
        block.total = 0;
        for (int r : block.rows)
            block.total += r;
        for (int r : tail.rows)
            tail.total += r;
        // The insertion may move the blocks in memory, so `block` must not be used after it.
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(b) + 1, std::move(tail));
        if (m_settleAt > b)
            ++m_settleAt;
    }
}

} // namespace zw
