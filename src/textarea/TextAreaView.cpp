// SPDX-License-Identifier: GPL-3.0-or-later
// The text area's view: placement, scrolling, painting, the caret, and the events it posts.
#include "TextArea.h"
#include "TextAreaAccessible.h"

#include "text/TextLayouter.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <tuple>

namespace zw {

namespace {

// Both margins are in pixels. The left one moves with the text when it is scrolled sideways, as
// contentOffset() takes the scrolled distance off it; the top one is a fixed strip that
// scrollView() leaves out.
constexpr int marginLeft = 4;
constexpr int marginTop = 2;
// How far the horizontal scroll bar counts, with room for its page step;
// a wider line is scrolled in steps of more than a pixel.
constexpr qreal scrollReach = 1 << 30;
// Rectangles far outside the view are told as this far at most, so that
// nothing adding to their coordinates can overflow.
constexpr qreal farAway = 1 << 28;
// How long the caret blinks after the last input.
constexpr std::chrono::milliseconds caretBlinkTime{10000};

} // namespace

// A viewport 200 pixels wide gives 200 - 8 - 1 = 191: a margin on both sides and one pixel for the
// caret after the last character. Never less than 1, because a wrap width of 0 tells the layouter
// not to wrap.
int TextArea::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * marginLeft - 1);
}

void TextArea::setWordWrap(bool wrap)
{
    if (m_wordWrap == wrap)
        return;
    // The line at the top stays at the top.
    const int topLine = m_topLine;
    m_wordWrap = wrap;
    m_layouter->setWrapWidth(wrap ? wrapWidth() : 0);
    m_topLine = topLine;
    // Segments and rows within them were cut for the former width, so the old indexes mean nothing
    // in the new layout; the view starts again at the head of its top line.
    m_topSegment = 0;
    m_topSubRow = 0;
    {
        // With its signals blocked the bar's jump to 0 does not reach scrollContentsBy(), which
        // would shift pixels of the old layout; the whole viewport is repainted below instead.
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(0);
    }
    syncScrollBars();
    viewport()->update();
}

// Whole rows only: with a height of 100 and rows of 16, (100 - 2) / 16 gives 6, and the row cut
// off at the bottom is not counted. At least 1, so that page steps and scroll ranges hold in a
// tiny view.
int TextArea::visibleRows() const
{
    return std::max(1, (viewport()->height() - marginTop) / m_layouter->rowHeight());
}

// Without wrapping a row is a line. With it, the rows of the segments ahead of the top one are
// added to the line's first row, so the result is as good as the layouter's estimates. The sum is
// 64 bits wide and capped, not wrapped round.
int TextArea::topRow() const
{
    if (!m_wordWrap)
        return m_topLine;
    qint64 row = m_layouter->firstRow(m_topLine);
    for (int s = 0; s < m_topSegment; ++s)
        row += m_layouter->segmentRows(m_topLine, s);
    return int(std::min<qint64>(row + m_topSubRow, INT_MAX));
}

void TextArea::setTopRow(qint64 row)
{
    // The last page stays full: of 100 rows with 20 visible, 80 is the furthest top row. A
    // negative or too large row lands at the nearer end.
    const int maxRow = std::max(0, m_layouter->rowCount() - visibleRows());
    const RowPlace place = m_layouter->placeOfRow(int(std::clamp<qint64>(row, 0, maxRow)));
    moveTop({place.line, place.segment, place.row});
}

// Sets the top and brings the screen after it. If the new top is within a page of the old one, the
// painted pixels are shifted and just the uncovered strip is repainted; otherwise the whole
// viewport is.
void TextArea::moveTop(Top to)
{
    const Top from = top();
    m_topLine = to.line;
    m_topSegment = to.segment;
    m_topSubRow = std::max(to.subRow, 0);
    // Needs the new top already stored, since the vertical bar takes its value from topRow().
    syncScrollBars();
    const std::optional<int> rows = rowsBetween(from, top(), visibleRows());
    // Moving the top down 3 rows of 16 pixels shifts the content by -48, that is, upwards.
    if (!rows)
        viewport()->update();
    else if (*rows != 0)
        scrollView(0, -*rows * m_layouter->rowHeight());
}

// Counts the rows from one top to the other, negative when going up, or returns nothing if there
// are more than the limit, which also bounds how much gets laid out. From row 1 of a line with 4
// rows to row 2 of the next line is (4 - 1) + 2 = 5.
std::optional<int> TextArea::rowsBetween(Top from, Top to, int limit)
{
    if (!m_wordWrap) {
        const int rows = to.line - from.line;
        return std::abs(rows) <= limit ? std::optional<int>(rows) : std::nullopt;
    }
    const auto order = [](const Top &t) { return std::tuple(t.line, t.segment, t.subRow); };
    const bool down = order(to) >= order(from);
    // The walk always goes downwards, from the upper place to the lower; the sign is put back at
    // the end.
    Top at = down ? from : to;
    const Top end = down ? to : from;
    // Walked segment by segment, each as laid out: estimates would put the
    // moved rows where they are not.
    int rows = 0;
    while (at.line != end.line || at.segment != end.segment) {
        if (at.line >= m_buffer.lineCount())
            return std::nullopt;
        // The rows of the starting segment that lie above the start are taken off; later segments
        // start at row 0. A layout without lines still takes up one row.
        rows += std::max(1, m_layouter->layout(at.line, at.segment).lineCount()) - at.subRow;
        if (rows > limit)
            return std::nullopt;
        if (++at.segment >= m_layouter->segmentCount(at.line)) {
            at.segment = 0;
            ++at.line;
        }
        at.subRow = 0;
    }
    rows += end.subRow - at.subRow;
    if (rows > limit)
        return std::nullopt;
    return down ? rows : -rows;
}

// The rows move; the strip above the first row keeps the background.
void TextArea::scrollView(int dx, int dy)
{
    viewport()->scroll(dx, dy,
                       QRect(0, marginTop, viewport()->width(), viewport()->height() - marginTop));
}

// The bar's value is in steps of m_scrollUnit pixels, so it must be multiplied before it is used
// as a distance.
qreal TextArea::scrolledX() const
{
    return horizontalScrollBar()->value() * m_scrollUnit;
}

// Where the content's origin falls in the viewport. There is no vertical scroll in it, because
// rows are placed by their distance from the top row.
QPointF TextArea::contentOffset() const
{
    return QPointF(marginLeft - scrolledX(), marginTop);
}

// Makes the bars follow the view, not the other way round. While m_syncing is set,
// scrollContentsBy() ignores the changes made to the bars here, and a nested call returns at once.
void TextArea::syncScrollBars()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QScrollBar *v = verticalScrollBar();
    const int rows = visibleRows();
    v->setRange(0, std::max(0, m_layouter->rowCount() - rows));
    v->setPageStep(rows);
    v->setSingleStep(1);
    // Set after the range, because a scroll bar clamps its value to the range it has at that
    // moment.
    v->setValue(topRow());

    QScrollBar *h = horizontalScrollBar();
    const int left = h->value();
    if (m_wordWrap) {
        h->setRange(0, 0);
    } else {
        const qreal content = std::ceil(m_layouter->contentWidth()) + 2 * marginLeft + 1;
        // Content of 3 * 2^30 pixels gives a unit of 3; up to 2^30 it is 1 and the bar counts
        // pixels.
        const qreal unit = std::max<qreal>(1, std::ceil(content / scrollReach));
        // The position is read in pixels while the old unit still holds, then divided by the new
        // one, so a change of unit does not move the text.
        const qreal x = scrolledX();
        m_scrollUnit = unit;
        // No further than the widest line: a bar kept for a line since shortened
        // would scroll the text out of view. Up to a whole step further in
        // steps of more than a pixel, or the line's end would stay out of reach.
        h->setRange(0, int(std::max<qreal>(0, std::ceil((content - viewport()->width()) / unit))));
        h->setValue(int(x / unit));
        h->setPageStep(std::max(1, int(viewport()->width() / unit)));
        h->setSingleStep(std::max(1, int(20 / unit)));
    }
    // A range that shrank below the position moved the view back.
    if (h->value() != left)
        viewport()->update();
    m_syncing = false;
}

// Qt calls this when a bar's value changes, with the old value minus the new one: a negative dy
// means the view goes down, hence the -dy below.
void TextArea::scrollContentsBy(int dx, int dy)
{
    if (m_syncing)
        return;
    if (dx != 0)
        scrollView(dx, 0);
    if (dy == 0)
        return;
    // A step of a few rows goes that many rows as laid out; the scroll bar's
    // rows are partly estimated.
    if (m_wordWrap && std::abs(dy) <= visibleRows()) {
        moveTop(rowsFrom(top(), -dy));
        return;
    }
    // For a longer jump, or without wrapping, the bar's value is taken as the row to put at the
    // top.
    const RowPlace place = m_layouter->placeOfRow(verticalScrollBar()->value());
    moveTop({place.line, place.segment, place.row});
}

// Walks the given number of rows down, or up if negative, laying out the segments it passes. It
// stops at the first row or the very last row of the text, and does not hold back for a full last
// page.
TextArea::Top TextArea::rowsFrom(Top at, int rows)
{
    const auto rowsOf = [&](const Top &t) {
        return std::max(1, m_layouter->layout(t.line, t.segment).lineCount());
    };
    while (rows > 0) {
        // Rows left below the current one in its segment. Going 5 down from row 1 of 4, 2 are
        // left; stepping into the next segment uses up 3, and 2 remain to be walked from its row
        // 0.
        const int left = rowsOf(at) - 1 - at.subRow;
        if (rows <= left) {
            at.subRow += rows;
            return at;
        }
        rows -= left + 1;
        if (++at.segment >= m_layouter->segmentCount(at.line)) {
            // Past the end of the text: step back into the last segment and stay on its last row.
            if (at.line + 1 >= m_buffer.lineCount()) {
                --at.segment;
                at.subRow = rowsOf(at) - 1;
                return at;
            }
            at.segment = 0;
            ++at.line;
        }
        at.subRow = 0;
    }
    while (rows < 0) {
        if (-rows <= at.subRow) {
            at.subRow += rows;
            return at;
        }
        // Leaving a segment upwards costs its rows above the current one plus the step itself.
        // Going 3 up from row 1 uses 2 and lands on the last row of the segment before, with 1
        // still to go.
        rows += at.subRow + 1;
        if (at.segment > 0) {
            --at.segment;
        } else if (at.line > 0) {
            --at.line;
            at.segment = m_layouter->segmentCount(at.line) - 1;
        } else {
            return {0, 0, 0};
        }
        at.subRow = rowsOf(at) - 1;
    }
    return at;
}

void TextArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only a new width reflows the text. The top line is kept and its segment and row start over,
    // as when wrapping is switched; a change of height alone just needs new scroll ranges.
    if (m_wordWrap && wrapWidth() != m_layouter->wrapWidth()) {
        const int topLine = m_topLine;
        m_layouter->setWrapWidth(wrapWidth());
        m_topLine = topLine;
        m_topSegment = m_topSubRow = 0;
    }
    syncScrollBars();
}

// Finds the row and horizontal place of a position, which is first brought into the text. The x is
// in content coordinates, with neither margin nor scrolling applied. Laying out the position's
// segment is part of the work, so callers check for places far out of view first where they can.
TextArea::Place TextArea::placeOf(int position) const
{
    Place place;
    position = std::clamp(position, 0, length());
    place.line = m_buffer.lineAt(position);
    const int offset = position - m_buffer.lineStart(place.line);
    place.segment = m_layouter->segmentOf(place.line, offset);
    QTextLayout &layout = m_layouter->layout(place.line, place.segment);
    place.inSegment = offset - m_layouter->segmentStart(place.line, place.segment);
    place.segmentX = m_layouter->segmentX(place.line, place.segment);
    const QTextLine textLine = layout.lineForTextPosition(place.inSegment);
    qint64 row = m_layouter->firstRow(place.line);
    // Without wrapping the segments of a line lie side by side in one row, so those before this
    // one add nothing.
    if (m_wordWrap) {
        for (int s = 0; s < place.segment; ++s)
            row += m_layouter->segmentRows(place.line, s);
    }
    place.x = place.segmentX;
    // Stands for the width at the end of a row, where there is no character to measure.
    place.width = QFontMetricsF(font()).averageCharWidth();
    if (textLine.isValid()) {
        place.segmentRow = textLine.lineNumber();
        row += place.segmentRow;
        place.x += textLine.cursorToX(place.inSegment);
        // The width is the distance to the next cursor place. In right-to-left text that lies to
        // the left, hence the absolute value; a character of no width still gets one pixel.
        if (place.inSegment < textLine.textStart() + textLine.textLength())
            place.width = std::max<qreal>(
                1, std::abs(place.segmentX + textLine.cursorToX(place.inSegment + 1) - place.x));
    }
    place.row = int(std::min<qint64>(row, INT_MAX));
    return place;
}

// Scrolls no further than needed vertically: a position above the view becomes its top row, one
// below becomes its last full row. One already in view leaves the rows alone.
void TextArea::ensureVisible(int position)
{
    const Place place = placeOf(position);
    const int top = topRow();
    const int rows = visibleRows();
    if (place.row < top)
        setTop(place.line, place.segment, place.segmentRow);
    else if (place.row >= top + rows)
        scrollToLastRow(place);

    if (!m_wordWrap) {
        const qreal x = place.x;
        QScrollBar *h = horizontalScrollBar();
        const int width = viewport()->width() - 2 * marginLeft - 1;
        // When the caret is outside, the view goes a quarter of its width further, so that typing
        // on does not scroll at each character. With a width of 400, a caret at 1000 gives left =
        // 1000 - 400 + 100 = 700.
        qreal left = scrolledX();
        if (x < left)
            left = std::max<qreal>(0, x - width / 4);
        else if (x > left + width)
            left = x - width + width / 4;
        // The bar must know the current content width before its value is set, or an old, shorter
        // range would cut the move short.
        syncScrollBars();
        // The caret is inside the content, so the range always reaches it.
        h->setValue(std::min(int(left / m_scrollUnit), h->maximum()));
    }
    syncScrollBars();
}

void TextArea::setTop(int line, int segment, int subRow)
{
    moveTop({line, segment, subRow});
}

// Picks the top so that the place ends up on the last fully visible row, with visibleRows() - 1
// rows above it.
void TextArea::scrollToLastRow(const Place &place)
{
    int above = visibleRows() - 1;
    if (!m_wordWrap || above <= place.segmentRow) {
        // The top falls within the place's own segment: with 10 visible rows and the place on row
        // 12, the top is row 12 - 9 = 3.
        if (m_wordWrap)
            setTop(place.line, place.segment, place.segmentRow - above);
        else
            setTopRow(place.row - above);
        return;
    }
    // Rows above are estimated until laid out: lay them out on the way up, so
    // that the position really ends on the last row.
    above -= place.segmentRow;
    int line = place.line;
    int segment = place.segment;
    // The loop leaves by one of its returns. With 7 rows still wanted, a segment of 3 leaves 4; a
    // segment of 5 above it covers them, and the top is its row 5 - 4 = 1.
    while (above > 0) {
        if (segment > 0) {
            --segment;
        } else if (line > 0) {
            --line;
            segment = m_layouter->segmentCount(line) - 1;
        } else {
            // There are not enough rows above to fill the view, so it starts at the beginning of
            // the text.
            setTop(0, 0, 0);
            return;
        }
        const int rows = std::max(1, m_layouter->layout(line, segment).lineCount());
        if (rows >= above) {
            setTop(line, segment, rows - above);
            return;
        }
        above -= rows;
    }
}

// In viewport coordinates. A position out of view gets a rectangle outside the viewport, not an
// empty one, which verticalMove() relies on to find the row it starts from.
QRect TextArea::characterRect(int position) const
{
    const Place place = placeOf(position);
    const QPointF offset = contentOffset();
    const qreal x = std::floor(place.x + offset.x());
    const qreal y = qreal(qint64(place.row) - topRow()) * m_layouter->rowHeight() + offset.y();
    return QRect(int(std::clamp(x, -farAway, farAway)), int(std::clamp(y, -farAway, farAway)),
                 int(std::ceil(place.width)), m_layouter->rowHeight());
}

// The reverse of characterRect(): finds the row, then the segment, then the cursor place nearest
// to x. A point above the text gives 0 when the view is at its top; without wrapping, one below
// the last line gives the end of the text.
int TextArea::positionAt(const QPoint &point)
{
    const QPointF offset = contentOffset();
    // Rounded down, not towards zero: a point just above the first row must give row -1, not 0.
    const int rowInView = int(std::floor((point.y() - offset.y()) / m_layouter->rowHeight()));
    const int row = int(std::clamp<qint64>(qint64(topRow()) + rowInView, 0, INT_MAX));
    if (point.y() - offset.y() < 0 && topRow() == 0)
        return 0;
    RowPlace place = m_layouter->placeOfRow(row);
    if (!m_wordWrap && row >= m_buffer.lineCount())
        return length();
    const qreal x = point.x() - offset.x();
    // Without wrapping the row only tells the line, so the segment is found by x.
    if (!m_wordWrap)
        place.segment = m_layouter->segmentAtX(place.line, x);
    QTextLayout &layout = m_layouter->layout(place.line, place.segment);
    const int lineStart = m_buffer.lineStart(place.line);
    const int segStart = m_layouter->segmentStart(place.line, place.segment);
    if (layout.lineCount() == 0)
        return lineStart + segStart;
    // The row within the segment is capped at the last one that was laid out.
    const QTextLine textLine = layout.lineAt(std::min(place.row, layout.lineCount() - 1));
    const int inSegment = textLine.xToCursor(x - m_layouter->segmentX(place.line, place.segment));
    return std::clamp(lineStart + segStart + inSegment, 0, length());
}

// With wrapping a row is a line of the segment's layout, so its start is counted from the
// segment's; without wrapping it is the whole line's start.
int TextArea::rowStart(int position)
{
    const int line = m_buffer.lineAt(position);
    const int lineStart = m_buffer.lineStart(line);
    if (!m_wordWrap)
        return lineStart;
    const int offset = position - lineStart;
    const int segment = m_layouter->segmentOf(line, offset);
    const int segStart = m_layouter->segmentStart(line, segment);
    const QTextLine textLine =
        m_layouter->layout(line, segment).lineForTextPosition(offset - segStart);
    return lineStart + segStart + (textLine.isValid() ? textLine.textStart() : 0);
}

// In "hello world" wrapped after the space, the first row covers 6 characters and its end is 5,
// ahead of the space. The last row of a layout keeps its trailing spaces, and a word broken in the
// middle loses nothing.
int TextArea::rowEnd(int position)
{
    const int line = m_buffer.lineAt(position);
    const int lineStart = m_buffer.lineStart(line);
    if (!m_wordWrap)
        return m_buffer.lineEnd(line);
    const int offset = position - lineStart;
    const int segment = m_layouter->segmentOf(line, offset);
    const int segStart = m_layouter->segmentStart(line, segment);
    QTextLayout &layout = m_layouter->layout(line, segment);
    const QTextLine textLine = layout.lineForTextPosition(offset - segStart);
    if (!textLine.isValid())
        return m_buffer.lineEnd(line);
    int end = lineStart + segStart + textLine.textStart() + textLine.textLength();
    // A wrapped row ends before the space it was broken at, or the caret
    // would stand at the start of the next row.
    if (textLine.lineNumber() + 1 < layout.lineCount() && textLine.textLength() > 0 &&
        layout.text().at(textLine.textStart() + textLine.textLength() - 1).isSpace())
        --end;
    return std::min(end, m_buffer.lineEnd(line));
}

// Moves by rows and keeps to the column the first move started from, so that passing a short row
// does not pull the caret to the left for good. Going past either end gives the start or the end
// of the text.
int TextArea::verticalMove(int position, int rows)
{
    const QRect rect = characterRect(position);
    // Negative means no column is remembered yet. It is kept in content coordinates, so scrolling
    // sideways between two moves does not change it.
    if (m_column < 0)
        m_column = rect.left() - contentOffset().x();
    const int top = topRow();
    const qint64 row = qint64(top) + (rect.top() - marginTop) / m_layouter->rowHeight();
    const qint64 target = row + rows;
    if (target < 0)
        return 0;
    if (target >= m_layouter->rowCount())
        return length();
    // One pixel below the row's upper edge, so that positionAt() finds this row and not the one
    // above.
    const int y = int(target - top) * m_layouter->rowHeight() + marginTop + 1;
    const qreal column = m_column;
    const int result = positionAt(QPoint(int(std::floor(column + contentOffset().x())), y));
    m_column = column;
    return result;
}

// Lays out and draws just what the view shows, then does the upkeep that layouts made along the
// way call for.
void TextArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_background);
    // Nothing is drawn above the first row, so that scrolling by whole rows
    // can leave that strip as it is.
    painter.setClipRect(QRect(0, marginTop, viewport()->width(), viewport()->height() - marginTop));
    painter.setPen(m_textColor);
    painter.setFont(font());

    const QPalette pal = palette();
    // The selection keeps its active colours while another window, such as
    // the find dialog, has the focus.
    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Active, QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::Active, QPalette::HighlightedText));
    const int selFrom = selStart();
    const int selTo = selFrom + selLength();
    const QPointF offset = contentOffset();
    const int rowHeight = m_layouter->rowHeight();
    const int height = viewport()->height();
    const int width = viewport()->width();
    const qreal breakWidth = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));

    // Draws one segment with its selection and carets, if it touches the region to repaint. It
    // returns the segment's rows even if nothing was drawn, since the caller steps down by them.
    const auto drawSegment = [&](int line, int segment, qreal y) -> int {
        QTextLayout &layout = m_layouter->layout(line, segment);
        const int lineStart = m_buffer.lineStart(line);
        const int segStart = lineStart + m_layouter->segmentStart(line, segment);
        const int segEnd = lineStart + m_layouter->segmentEnd(line, segment);
        const QPointF origin(offset.x() + m_layouter->segmentX(line, segment), y);
        const int rows = std::max(1, layout.lineCount());
        const QRectF area(origin.x(), y, width - origin.x() + 1, rows * rowHeight);
        if (event->region().intersects(area.toAlignedRect())) {
            QList<QTextLayout::FormatRange> selections;
            // The selection is cut to the segment and counted from its start: 10 to 30 in a
            // segment from 20 to 50 becomes start 0, length 10.
            if (selTo > segStart && selFrom < segEnd)
                selections.append({std::max(selFrom, segStart) - segStart,
                                   std::min(selTo, segEnd) - std::max(selFrom, segStart),
                                   selected});
            layout.draw(&painter, origin, selections, event->rect());
            const bool lastSegment = segment + 1 == m_layouter->segmentCount(line);
            const int breakAt = m_buffer.lineEnd(line);
            // A selected line break has no glyph of its own, so it is shown as a block as wide as
            // a space after the line's last character.
            if (lastSegment && breakAt < length() && selFrom <= breakAt && selTo > breakAt &&
                layout.lineCount() > 0) {
                const QTextLine last = layout.lineAt(layout.lineCount() - 1);
                painter.fillRect(QRectF(origin.x() + last.cursorToX(segEnd - segStart),
                                        y + last.y(), breakWidth, rowHeight),
                                 selected.background());
            }
            // The text caret and the drop caret share this code; a hidden text caret becomes -1,
            // which lies before any segment and is skipped.
            for (int caret : {m_caretVisible ? m_caret : -1, m_dropCaret}) {
                if (caret < segStart || caret > segEnd)
                    continue;
                // The end of one segment is the start of the next, which draws the caret; without
                // this it would be drawn twice.
                if (caret == segEnd && !lastSegment)
                    continue;
                int at = caret - segStart;
                // Text being composed is part of the layout but not of the buffer, so the caret's
                // place within it is added here.
                if (caret == m_caret && !m_preedit.isEmpty())
                    at += m_preeditCursor;
                layout.drawCursor(&painter, origin, at, 1);
            }
        }
        return rows;
    };

    if (m_wordWrap) {
        // Starts above the view by the rows of the top segment that are scrolled out: 2 of them at
        // 16 pixels give y = 2 - 32 = -30.
        qreal y = offset.y() - m_topSubRow * rowHeight;
        int line = m_topLine;
        int segment = m_topSegment;
        while (y < height && line < m_buffer.lineCount()) {
            y += drawSegment(line, segment, y) * rowHeight;
            if (++segment >= m_layouter->segmentCount(line)) {
                segment = 0;
                ++line;
            }
        }
    } else {
        const qreal left = scrolledX();
        for (int line = m_topLine, row = 0; line < m_buffer.lineCount() && row * rowHeight < height;
             ++line, ++row) {
            const qreal y = offset.y() + row * rowHeight;
            // A keystroke repaints one row: the others are not even looked at.
            if (!event->region().intersects(QRectF(0, y, width, rowHeight).toAlignedRect()))
                continue;
            const int count = m_layouter->segmentCount(line);
            // A long line is drawn from the first segment that reaches into the view until one
            // starts past its right edge; the others are not laid out.
            int segment = m_layouter->segmentAtX(line, left);
            for (; segment < count && m_layouter->segmentX(line, segment) < left + width; ++segment)
                drawSegment(line, segment, y);
        }
    }
    // Comes after all drawing, when no reference to a layout is held any more.
    m_layouter->evict();
    // Drawing may have replaced estimated rows and widths by real ones, so the bars are brought up
    // to date.
    syncScrollBars();
    // While row counts are still estimated, a timer of 0 works them out between other events.
    if (m_layouter->roughRows() && !m_settle.isActive())
        m_settle.start(0, this);
}

// Shows the caret at once and starts a new blinking period, so it is never hidden right after
// input. Each phase lasts half the flash time, 500 ms for 1000; a flash time of 0 leaves the caret
// shown without blinking.
void TextArea::restartBlink()
{
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    m_caretVisible = hasFocus();
    if (hasFocus() && flash > 0) {
        startBlinkTimer(flash / 2);
        m_blinkEnd.setRemainingTime(caretBlinkTime);
    } else {
        m_blink.stop();
    }
    updateCaret();
}

// The timer itself cannot tell how long it has left, so its deadline is kept beside it for
// blinkAlong(). Both must be set together.
void TextArea::startBlinkTimer(int interval)
{
    m_blinkInterval = interval;
    m_blink.start(interval, this);
    m_nextBlink.setRemainingTime(interval);
}

void TextArea::blink()
{
    // Blinking stops after a while without input, the caret shown, as the
    // desktop's text fields do; an idle window then sleeps.
    if (m_blinkEnd.hasExpired()) {
        m_blink.stop();
        m_caretVisible = true;
    } else {
        m_caretVisible = !m_caretVisible;
        // The timer repeats by itself, but the deadline has to be renewed by hand.
        m_nextBlink.setRemainingTime(m_blinkInterval);
    }
    updateCaret();
}

// Lets the caret blink on another regular wake-up, so that the two do not wake the program
// separately. It does so only if the period is a multiple of the blink's half: 1000 fits 500, 300
// does not. The test for half <= 0 also keeps the remainder from dividing by zero.
void TextArea::blinkAlong(std::chrono::milliseconds period)
{
    const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (!m_blink.isActive() || half <= 0 || period.count() % half != 0)
        return;
    // A blink due about now is done with this wake. The next ones come a
    // moment after the beat, so that the wake a period on finds its blink
    // due, not just done; a blink is never put off by more than a beat.
    constexpr int lag = 5;
    constexpr int early = 50;
    if (m_nextBlink.remainingTime() <= early)
        blink();
    // Checked again, because blink() may have just stopped the timer. With a period of 1000 and a
    // half of 500, blinks are set for 505 and 1010; the wake at 1000 finds 10 ms left, blinks and
    // starts over.
    if (m_blink.isActive())
        startBlinkTimer(half + lag);
}

// Starts blinking again after it has run out. A blink still running keeps its beat and its end
// time.
void TextArea::wakeCaret()
{
    if (!m_blink.isActive() && hasFocus())
        restartBlink();
}

void TextArea::updateCaret()
{
    updateCaretAt(m_caret);
}

void TextArea::updateCaretAt(int position)
{
    // The rectangle is rounded to whole pixels, so two more on each side make sure it covers the
    // caret's line.
    viewport()->update(characterRect(position).adjusted(-2, 0, 2, 0));
}

// Takes row numbers of the whole text, both inclusive; INT_MAX as the last one means down to the
// bottom. With top row 10 and rows of 16, rows 8 to 12 repaint from y = 2 to 2 + 3 * 16 = 50.
void TextArea::updateRows(int firstRow, int lastRow)
{
    const int top = topRow();
    // One more than the whole rows, for the one cut off at the bottom.
    const int rows = visibleRows() + 1;
    if (lastRow < top || firstRow - top > rows)
        return;
    const int rowHeight = m_layouter->rowHeight();
    const int y = marginTop + std::max(firstRow - top, 0) * rowHeight;
    // The distance is compared before it is multiplied, so INT_MAX does not overflow.
    const int bottom =
        lastRow - top >= rows ? viewport()->height() : marginTop + (lastRow - top + 1) * rowHeight;
    viewport()->update(QRect(0, y, viewport()->width(), bottom - y));
}

void TextArea::updateRange(int from, int to)
{
    const int firstLine = m_buffer.lineAt(from);
    const int lastLine = m_buffer.lineAt(to);
    if (!m_wordWrap) {
        updateRows(firstLine, lastLine);
        return;
    }
    // Every line has a row at least: what lies past them is out of view,
    // and is not laid out to learn it.
    if (lastLine < m_topLine || firstLine > m_topLine + visibleRows())
        return;
    // An end above or below the view is given as 0 or INT_MAX, which spares laying it out;
    // updateRows() cuts it to the view.
    updateRows(firstLine < m_topLine ? 0 : placeOf(from).row,
               lastLine > m_topLine + visibleRows() ? INT_MAX : placeOf(to).row);
}

// Repaints just the difference: a selection from 10 to 20 extended to 25 repaints 20 to 25. If
// there was none before or is none now, the whole of the other is repainted.
void TextArea::updateSelection(int oldCaret, int oldAnchor)
{
    const int oldFrom = std::min(oldCaret, oldAnchor);
    const int oldTo = std::max(oldCaret, oldAnchor);
    const int from = selStart();
    const int to = from + selLength();
    // What was selected or is now, and not both; carets are repainted apart.
    if (oldFrom == oldTo && from == to)
        return;
    if (oldFrom == oldTo || from == to) {
        updateRange(std::min(oldFrom, from), std::max(oldTo, to));
        return;
    }
    if (oldFrom != from)
        updateRange(std::min(oldFrom, from), std::max(oldFrom, from));
    if (oldTo != to)
        updateRange(std::min(oldTo, to), std::max(oldTo, to));
}

// Has to run before the buffer changes, as it records the rows the touched lines take up now;
// viewChanged() compares them with the rows afterwards. Without wrapping there is nothing to
// record.
void TextArea::viewAboutToChange(int position, int count)
{
    if (!m_wordWrap)
        return;
    const int firstLine = m_buffer.lineAt(position);
    const int lastLine = m_buffer.lineAt(position + count);
    if (lastLine < m_topLine || firstLine > m_topLine + visibleRows())
        return;
    const int lineRow = m_layouter->firstRow(firstLine);
    // A row can take the first word of the next when that shrinks.
    m_changeRow = std::max(lineRow, placeOf(position).row - 1);
    // The rows of all touched lines together, counted up to the first row of the line after them.
    m_changeRows = m_layouter->firstRow(lastLine + 1) - lineRow;
}

// Repaints as little as the change allows once the buffer has changed: nothing for text above the
// view, the changed rows if those below stay in place, otherwise everything from the change down.
void TextArea::viewChanged(const TextBuffer::Change &change, int oldTopLine)
{
    if (change.line < oldTopLine) {
        // Above the view the view keeps its text, unless its first line went.
        if (change.line + change.removedBreaks >= oldTopLine)
            viewport()->update();
        return;
    }
    const int lastLine = change.line + change.addedBreaks;
    const bool sameLines = change.addedBreaks == change.removedBreaks;
    if (!m_wordWrap) {
        // If lines were added or removed on balance, all those below move.
        updateRows(change.line, sameLines ? lastLine : INT_MAX);
        return;
    }
    if (change.line > m_topLine + visibleRows())
        return;
    // The rows below stay where they are only if the lines take as many rows
    // as before, which the layouts tell; a line of stretches moves them all.
    bool sameRows = sameLines && change.addedBreaks < visibleRows();
    for (int line = change.line; sameRows && line <= lastLine; ++line) {
        sameRows = m_layouter->segmentCount(line) == 1;
        // Laying out a changed line replaces its estimated rows by real ones, without which the
        // comparison below would mean nothing.
        if (sameRows)
            m_layouter->layout(line, 0);
    }
    const int lineRow = m_layouter->firstRow(change.line);
    // A letter typed into a line that took 3 rows and still does repaints up to the line's third
    // row; if it now takes 4, everything below is repainted as well.
    sameRows = sameRows && m_layouter->firstRow(lastLine + 1) - lineRow == m_changeRows;
    updateRows(m_changeRow, sameRows ? lineRow + m_changeRows - 1 : INT_MAX);
}

void TextArea::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        blink();
    } else if (event->timerId() == m_autoScroll.timerId()) {
        autoScroll();
    } else if (event->timerId() == m_settle.timerId()) {
        // The view keeps its lines; only the scroll bar learns the rows.
        if (!m_layouter->settleRows()) {
            m_settle.stop();
            syncScrollBars();
        }
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextArea::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void TextArea::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    m_caretVisible = false;
    updateCaret();
}

// The colours are stored as values that may depend on the palette, so a new palette means
// resolving them again. A new font changes the measures of the text, so the layouter, the scroll
// ranges and the screen all follow.
void TextArea::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_textColor = toQColor(m_textColorValue, palette());
        m_background = toQColor(m_backgroundValue, palette());
        viewport()->update();
    }
    if (event->type() == QEvent::FontChange) {
        m_layouter->setFont(font());
        if (m_wordWrap)
            m_layouter->setWrapWidth(wrapWidth());
        syncScrollBars();
        viewport()->update();
    }
}

// What assistive technology hears of the text; nothing is built while none listens.

QString TextArea::accessibleTextBefore() const
{
    // This copies the whole text, which is worth it only if someone will be told of the
    // replacement.
    return QAccessible::isActive() ? text() : QString();
}

// Reports the replacement of the whole text as one update from position 0. The old text must be
// passed in, since the buffer already holds the new one.
void TextArea::postReplaced(const QString &oldText)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextUpdateEvent event(this, 0, accessibleText(oldText), accessibleText(text()));
    QAccessible::updateAccessibility(&event);
}

void TextArea::noteAboutToChange(int position, int count)
{
    // Taken before the change, because the buffer cannot give the removed text afterwards;
    // postChanged() uses it up.
    m_accessibleRemoved =
        QAccessible::isActive() && count > 0 ? textRange(position, count) : QString();
}

void TextArea::postChanged(const TextBuffer::Change &change)
{
    if (!QAccessible::isActive())
        return;
    const QString added = accessibleText(textRange(change.position, change.added));
    // The note is emptied as it is read, so that a later change cannot report the same text as
    // removed again.
    const QString removed = accessibleText(std::exchange(m_accessibleRemoved, QString()));
    // Text both removed and added is told as one update, one of the two as a removal or an
    // insertion; if both are empty, nothing is sent.
    if (!removed.isEmpty() && !added.isEmpty()) {
        QAccessibleTextUpdateEvent event(this, change.position, removed, added);
        QAccessible::updateAccessibility(&event);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, change.position, removed);
        QAccessible::updateAccessibility(&event);
    } else if (!added.isEmpty()) {
        QAccessibleTextInsertEvent event(this, change.position, added);
        QAccessible::updateAccessibility(&event);
    }
}

void TextArea::postCaretMoved()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent event(this, caretPosition());
    QAccessible::updateAccessibility(&event);
}

void TextArea::postSelectionChanged()
{
    if (!QAccessible::isActive())
        return;
    // The end is exclusive; without a selection it equals the start.
    QAccessibleTextSelectionEvent event(this, selStart(), selStart() + selLength());
    QAccessible::updateAccessibility(&event);
}

void TextArea::postStateChanged()
{
    // The flags name the states that changed, not their new values; the two are always announced
    // together.
    QAccessible::State changed;
    changed.readOnly = true;
    changed.editable = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace zw
