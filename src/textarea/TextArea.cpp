#include "TextArea.h"
#include "text/TextMimeData.h"

#include "TextAreaAccessible.h"
#include "text/TextLayouter.h"
#include "widgets/ErrorBox.h"
#include "widgets/ShortcutDispatcher.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zw {

namespace {

constexpr int marginLeft = 4;
constexpr int marginTop = 2;
// How much text around a position the boundary rules look at.
constexpr int boundaryWindow = 256;
// Input methods and assistive tools are given at most this much text at once.
constexpr int surroundingLimit = 1024;

// Line breaks from other programs become ours; a CR left standing would be
// doubled by the next save.
QString normalizedBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool isPrintable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

} // namespace

TextArea::TextArea(const QString &name, QWidget *parent)
    : QAbstractScrollArea(parent), m_layouter(std::make_unique<TextLayouter>(m_buffer))
{
    setObjectName(name);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every paint fills what it paints, so nothing below need be painted first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_textColor = toQColor(m_textColorValue, palette());
    m_background = toQColor(m_backgroundValue, palette());
    installTextAreaAccessibility();
    m_layouter->setFont(font());
    adoptBuffer();
}

TextArea::~TextArea() = default;

void TextArea::adoptBuffer()
{
    m_buffer.onChange = [this](const TextBuffer::Change &change) { bufferChanged(change); };
    m_buffer.onAboutToChange = [this](int position, int count) {
        textAreaAboutToChange(this, position, count);
    };
}

void TextArea::setText(TextBuffer buffer)
{
    const QString oldText = textAreaReplacing(this);
    m_buffer = std::move(buffer);
    adoptBuffer();
    m_buffer.clearUndo();
    m_layouter->reset();
    m_caret = m_anchor = 0;
    m_topLine = m_topSegment = m_topSubRow = 0;
    m_column = -1;
    m_lastEdit = EditKind::Other;
    m_modified = false;
    {
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(0);
    }
    syncScrollBars();
    viewport()->update();
    textAreaReplaced(this, oldText);
    guarded(onChange);
    selectionMaybeChanged();
}

void TextArea::setText(const QString &text)
{
    setText(TextBuffer(text));
}

void TextArea::clearText()
{
    // A new document's lines end in LF, whatever the last file had.
    setText(TextBuffer());
}

QString TextArea::text() const
{
    return m_buffer.text();
}

TextBuffer TextArea::snapshot() const
{
    return m_buffer.snapshot();
}

int TextArea::length() const
{
    return m_buffer.length();
}

int TextArea::lineCount() const
{
    return m_buffer.lineCount();
}

QString TextArea::textRange(int position, int count) const
{
    return m_buffer.text(position, count);
}

void TextArea::bufferChanged(const TextBuffer::Change &change)
{
    m_layouter->changed(change);
    m_modified = true;
    const auto fix = [&](int &p) {
        if (p >= change.position + change.removed)
            p += change.added - change.removed;
        else if (p > change.position)
            p = change.position;
    };
    fix(m_caret);
    fix(m_anchor);
    if (m_topLine > change.line) {
        // Lines that went away above the view: the view keeps its text.
        const int shift = change.addedBreaks - change.removedBreaks;
        m_topLine = std::clamp(m_topLine + shift, change.line, m_buffer.lineCount() - 1);
    }
    m_topLine = std::clamp(m_topLine, 0, m_buffer.lineCount() - 1);
    m_topSegment = std::clamp(m_topSegment, 0, m_layouter->segmentCount(m_topLine) - 1);
    textAreaChanged(this, change);
    viewport()->update();
    if (onEdit)
        onEdit(change.position, change.removed, m_buffer.text(change.position, change.added));
}

void TextArea::edit(int position, int count, const QString &text, EditKind kind)
{
    if (m_readOnly)
        return;
    bool join = false;
    if (kind == m_lastEdit && m_lastEditEnd >= 0) {
        switch (kind) {
        case EditKind::Typing:
            join = count == 0 && position == m_lastEditEnd;
            break;
        case EditKind::Backspace:
            join = text.isEmpty() && position + count == m_lastEditEnd;
            break;
        case EditKind::Delete:
            join = text.isEmpty() && position == m_lastEditEnd;
            break;
        case EditKind::Other:
            break;
        }
    }
    bool done = false;
    guarded([&] {
        m_buffer.replace(position, count, text, join);
        done = true;
    });
    if (!done)
        return;
    m_caret = m_anchor = position + int(text.size());
    m_lastEdit = kind;
    m_lastEditEnd = kind == EditKind::Typing ? m_caret : position;
    m_column = -1;
    ensureVisible(m_caret);
    restartBlink();
    guarded(onChange);
    selectionMaybeChanged();
}

void TextArea::replaceText(int position, int count, const QString &text)
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    edit(position, count, normalizedBreaks(text), EditKind::Other);
}

void TextArea::insertTyped(const QString &text)
{
    const int start = selStart();
    edit(start, selLength(), text, selLength() ? EditKind::Other : EditKind::Typing);
}

void TextArea::deleteBackward(bool word)
{
    if (selLength()) {
        edit(selStart(), selLength(), QString(), EditKind::Other);
        return;
    }
    const int from = word ? previousWord(m_caret) : previousCharacter(m_caret);
    if (from < m_caret)
        edit(from, m_caret - from, QString(), word ? EditKind::Other : EditKind::Backspace);
}

void TextArea::deleteForward(bool word)
{
    if (selLength()) {
        edit(selStart(), selLength(), QString(), EditKind::Other);
        return;
    }
    const int to = word ? nextWord(m_caret) : nextCharacter(m_caret);
    if (to > m_caret)
        edit(m_caret, to - m_caret, QString(), word ? EditKind::Other : EditKind::Delete);
}

int TextArea::selStart() const
{
    return std::min(m_caret, m_anchor);
}

int TextArea::selLength() const
{
    return std::abs(m_caret - m_anchor);
}

void TextArea::setSelection(int start, int length)
{
    start = std::clamp(start, 0, this->length());
    const int end = std::clamp(start + std::max(length, 0), start, this->length());
    setCaret(end, start);
}

void TextArea::setCaret(int position, int anchor)
{
    m_anchor = std::clamp(anchor, 0, length());
    m_caret = std::clamp(position, 0, length());
    m_lastEdit = EditKind::Other;
    m_column = -1;
    restartBlink();
    viewport()->update();
    selectionMaybeChanged();
}

QString TextArea::selectedText() const
{
    return m_buffer.text(selStart(), selLength());
}

void TextArea::selectAll()
{
    setCaret(length(), 0);
    updatePrimarySelection();
}

void TextArea::scrollToSelection()
{
    ensureVisible(m_anchor);
    ensureVisible(m_caret);
}

void TextArea::moveCaret(int position, Move move, bool keepColumn)
{
    const qreal column = m_column;
    position = std::clamp(position, 0, length());
    m_caret = position;
    if (move == Move::Keep)
        m_anchor = position;
    m_lastEdit = EditKind::Other;
    m_column = keepColumn ? column : -1;
    ensureVisible(m_caret);
    restartBlink();
    viewport()->update();
    selectionMaybeChanged();
    if (move == Move::Select)
        updatePrimarySelection();
}

void TextArea::selectionMaybeChanged()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    textAreaCaretMoved(this);
    if (selStart() == m_lastSelStart && selLength() == m_lastSelLength)
        return;
    m_lastSelStart = selStart();
    m_lastSelLength = selLength();
    textAreaSelectionChanged(this);
    guarded(onSelectionChange);
}

void TextArea::updatePrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (selLength() == 0 || !clipboard->supportsSelection())
        return;
    clipboard->setMimeData(new TextMimeData(m_buffer.snapshot(), selStart(), selLength()),
                           QClipboard::Selection);
}

void TextArea::cut()
{
    if (selLength() == 0)
        return;
    copy();
    edit(selStart(), selLength(), QString(), EditKind::Other);
}

void TextArea::copy()
{
    if (selLength() == 0)
        return;
    QGuiApplication::clipboard()->setMimeData(
        new TextMimeData(m_buffer.snapshot(), selStart(), selLength()));
}

void TextArea::paste()
{
    if (m_readOnly)
        return;
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return;
    const QString text = normalizedBreaks(mime->text());
    if (!text.isEmpty() || selLength())
        edit(selStart(), selLength(), text, EditKind::Other);
}

void TextArea::undo()
{
    undoStep(&TextBuffer::undo);
}

void TextArea::redo()
{
    undoStep(&TextBuffer::redo);
}

void TextArea::undoStep(int (TextBuffer::*step)())
{
    if (m_readOnly)
        return;
    int caret = -1;
    guarded([&] { caret = (m_buffer.*step)(); });
    if (caret < 0)
        return;
    m_caret = m_anchor = caret;
    m_lastEdit = EditKind::Other;
    ensureVisible(m_caret);
    guarded(onChange);
    selectionMaybeChanged();
}

int TextArea::find(const QString &needle, int from) const
{
    return m_buffer.find(needle, from);
}

QFont TextArea::textFontInPoints() const
{
    QFont result = font();
    if (result.pointSizeF() <= 0 && result.pixelSize() > 0)
        result.setPointSizeF(result.pixelSize() * 72.0 / logicalDpiY());
    return result;
}

void TextArea::setTextColor(const QColor &color)
{
    m_textColor = color;
    m_textColorValue = toColorValue(color);
    viewport()->update();
}

void TextArea::setBackgroundColor(const QColor &color)
{
    m_background = color;
    m_backgroundValue = toColorValue(color);
    viewport()->update();
}

void TextArea::setTextColorValue(ColorValue value)
{
    m_textColorValue = value;
    m_textColor = toQColor(value, palette());
    viewport()->update();
}

void TextArea::setBackgroundColorValue(ColorValue value)
{
    m_backgroundValue = value;
    m_background = toQColor(value, palette());
    viewport()->update();
}

void TextArea::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    textAreaStateChanged(this);
}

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
    m_topSegment = 0;
    m_topSubRow = 0;
    {
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(0);
    }
    syncScrollBars();
    viewport()->update();
}

int TextArea::visibleRows() const
{
    return std::max(1, (viewport()->height() - marginTop) / m_layouter->rowHeight());
}

int TextArea::topRow()
{
    if (!m_wordWrap)
        return m_topLine;
    int row = m_layouter->firstRow(m_topLine);
    for (int s = 0; s < m_topSegment; ++s)
        row += m_layouter->segmentRows(m_topLine, s);
    return row + m_topSubRow;
}

void TextArea::setTopRow(int row)
{
    const int maxRow = std::max(0, m_layouter->rowCount() - visibleRows());
    const RowPlace place = m_layouter->placeOfRow(std::clamp(row, 0, maxRow));
    m_topLine = place.line;
    m_topSegment = place.segment;
    m_topSubRow = place.row;
    syncScrollBars();
    viewport()->update();
}

QPoint TextArea::contentOffset() const
{
    return QPoint(marginLeft - horizontalScrollBar()->value(), marginTop);
}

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
    v->setValue(topRow());

    QScrollBar *h = horizontalScrollBar();
    if (m_wordWrap) {
        h->setRange(0, 0);
    } else {
        const int content = int(std::ceil(m_layouter->contentWidth())) + 2 * marginLeft + 1;
        h->setRange(0, std::max({0, content - viewport()->width(), h->value()}));
        h->setPageStep(viewport()->width());
        h->setSingleStep(20);
    }
    m_syncing = false;
}

void TextArea::scrollContentsBy(int, int dy)
{
    if (m_syncing)
        return;
    if (dy != 0) {
        const RowPlace place = m_layouter->placeOfRow(verticalScrollBar()->value());
        m_topLine = place.line;
        m_topSegment = place.segment;
        m_topSubRow = place.row;
    }
    viewport()->update();
}

void TextArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_wordWrap && wrapWidth() != m_layouter->wrapWidth()) {
        const int topLine = m_topLine;
        m_layouter->setWrapWidth(wrapWidth());
        m_topLine = topLine;
        m_topSegment = m_topSubRow = 0;
    }
    syncScrollBars();
}

TextArea::Place TextArea::placeOf(int position)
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
    place.row = m_layouter->firstRow(place.line);
    if (m_wordWrap) {
        for (int s = 0; s < place.segment; ++s)
            place.row += m_layouter->segmentRows(place.line, s);
    }
    place.x = place.segmentX;
    place.width = QFontMetricsF(font()).averageCharWidth();
    if (textLine.isValid()) {
        place.segmentRow = textLine.lineNumber();
        place.row += place.segmentRow;
        place.x += textLine.cursorToX(place.inSegment);
        if (place.inSegment < textLine.textStart() + textLine.textLength())
            place.width = std::max<qreal>(
                1, std::abs(place.segmentX + textLine.cursorToX(place.inSegment + 1) - place.x));
    }
    return place;
}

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
        const int x = int(place.x);
        QScrollBar *h = horizontalScrollBar();
        const int width = viewport()->width() - 2 * marginLeft - 1;
        int value = h->value();
        if (x < value)
            value = std::max(0, x - width / 4);
        else if (x > value + width)
            value = x - width + width / 4;
        if (value != h->value()) {
            syncScrollBars();
            h->setRange(0, std::max(h->maximum(), value));
            h->setValue(value);
        }
    }
    syncScrollBars();
}

void TextArea::setTop(int line, int segment, int subRow)
{
    m_topLine = line;
    m_topSegment = segment;
    m_topSubRow = std::max(subRow, 0);
    syncScrollBars();
    viewport()->update();
}

void TextArea::scrollToLastRow(const Place &place)
{
    int above = visibleRows() - 1;
    if (!m_wordWrap || above <= place.segmentRow) {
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
    while (above > 0) {
        if (segment > 0) {
            --segment;
        } else if (line > 0) {
            --line;
            segment = m_layouter->segmentCount(line) - 1;
        } else {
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

QRect TextArea::characterRect(int position)
{
    const Place place = placeOf(position);
    const QPoint offset = contentOffset();
    return QRect(int(place.x) + offset.x(),
                 (place.row - topRow()) * m_layouter->rowHeight() + offset.y(),
                 int(std::ceil(place.width)), m_layouter->rowHeight());
}

int TextArea::positionAt(const QPoint &point)
{
    const QPoint offset = contentOffset();
    const int rowInView = int(std::floor(qreal(point.y() - offset.y()) / m_layouter->rowHeight()));
    const int row = std::max(0, topRow() + rowInView);
    if (point.y() - offset.y() < 0 && topRow() == 0)
        return 0;
    RowPlace place = m_layouter->placeOfRow(row);
    if (!m_wordWrap && row >= m_buffer.lineCount())
        return length();
    const qreal x = point.x() - offset.x();
    if (!m_wordWrap)
        place.segment = m_layouter->segmentAtX(place.line, x);
    QTextLayout &layout = m_layouter->layout(place.line, place.segment);
    const int lineStart = m_buffer.lineStart(place.line);
    const int segStart = m_layouter->segmentStart(place.line, place.segment);
    if (layout.lineCount() == 0)
        return lineStart + segStart;
    const QTextLine textLine = layout.lineAt(std::min(place.row, layout.lineCount() - 1));
    const int inSegment = textLine.xToCursor(x - m_layouter->segmentX(place.line, place.segment));
    return std::clamp(lineStart + segStart + inSegment, 0, length());
}

int TextArea::boundary(int position, bool words, bool forward) const
{
    if (forward ? position >= length() : position <= 0)
        return std::clamp(position, 0, length());
    const int line = m_buffer.lineAt(position);
    const int lineStart = m_buffer.lineStart(line);
    const int lineEnd = m_buffer.lineEnd(line);
    // A line break is a step of its own.
    if (forward ? position >= lineEnd : position <= lineStart)
        return position + (forward ? 1 : -1);
    const int from = forward ? position : std::max(lineStart, position - boundaryWindow);
    const int to = forward ? std::min(lineEnd, position + boundaryWindow) : position;
    const QString window = m_buffer.text(from, to - from);
    QTextBoundaryFinder finder(words ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme,
                               window);
    finder.setPosition(forward ? 0 : window.size());
    // Words: the start of one; characters: any boundary.
    for (qsizetype b = forward ? finder.toNextBoundary() : finder.toPreviousBoundary(); b >= 0;
         b = forward ? finder.toNextBoundary() : finder.toPreviousBoundary()) {
        if (forward ? b >= window.size() : b <= 0)
            break;
        if (!words || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            return from + int(b);
    }
    return forward ? to : from;
}

int TextArea::nextCharacter(int position) const
{
    return boundary(position, false, true);
}

int TextArea::previousCharacter(int position) const
{
    return boundary(position, false, false);
}

int TextArea::nextWord(int position) const
{
    return boundary(position, true, true);
}

int TextArea::previousWord(int position) const
{
    return boundary(position, true, false);
}

std::pair<int, int> TextArea::wordAt(int position) const
{
    const int line = m_buffer.lineAt(position);
    const int lineStart = m_buffer.lineStart(line);
    const int lineEnd = m_buffer.lineEnd(line);
    const int start = std::max(lineStart, position - boundaryWindow);
    const int end = std::min(lineEnd, position + boundaryWindow);
    const QString window = m_buffer.text(start, end - start);
    if (window.isEmpty())
        return {position, position};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
    const int at = std::min(position - start, int(window.size()) - 1);
    finder.setPosition(at);
    qsizetype from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    finder.setPosition(at);
    qsizetype to = finder.toNextBoundary();
    if (from < 0)
        from = 0;
    if (to < 0)
        to = window.size();
    return {start + int(from), start + int(to)};
}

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

int TextArea::verticalMove(int position, int rows)
{
    const QRect rect = characterRect(position);
    if (m_column < 0)
        m_column = rect.left() - contentOffset().x();
    const int top = topRow();
    const int row = top + (rect.top() - marginTop) / m_layouter->rowHeight();
    const int target = row + rows;
    if (target < 0)
        return 0;
    if (target >= m_layouter->rowCount())
        return length();
    const int y = (target - top) * m_layouter->rowHeight() + marginTop + 1;
    const qreal column = m_column;
    const int result = positionAt(QPoint(int(column) + contentOffset().x(), y));
    m_column = column;
    return result;
}

void TextArea::keyPressEvent(QKeyEvent *event)
{
    // Tab only moves the focus, also when there is nowhere else for it to go.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        focusNextPrevChild(event->key() == Qt::Key_Tab &&
                           !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }

    using K = QKeySequence;
    const auto is = [event](K::StandardKey key) { return event->matches(key); };
    const auto go = [this](int position, bool select, bool keepColumn = false) {
        moveCaret(position, select ? Move::Select : Move::Keep, keepColumn);
    };
    const bool hasSelection = selLength() > 0;

    if (is(K::MoveToNextChar))
        go(hasSelection ? selStart() + selLength() : nextCharacter(m_caret), false);
    else if (is(K::SelectNextChar))
        go(nextCharacter(m_caret), true);
    else if (is(K::MoveToPreviousChar))
        go(hasSelection ? selStart() : previousCharacter(m_caret), false);
    else if (is(K::SelectPreviousChar))
        go(previousCharacter(m_caret), true);
    else if (is(K::MoveToNextWord))
        go(nextWord(m_caret), false);
    else if (is(K::SelectNextWord))
        go(nextWord(m_caret), true);
    else if (is(K::MoveToPreviousWord))
        go(previousWord(m_caret), false);
    else if (is(K::SelectPreviousWord))
        go(previousWord(m_caret), true);
    else if (is(K::MoveToNextLine))
        go(verticalMove(m_caret, 1), false, true);
    else if (is(K::SelectNextLine))
        go(verticalMove(m_caret, 1), true, true);
    else if (is(K::MoveToPreviousLine))
        go(verticalMove(m_caret, -1), false, true);
    else if (is(K::SelectPreviousLine))
        go(verticalMove(m_caret, -1), true, true);
    else if (is(K::MoveToNextPage) || is(K::SelectNextPage)) {
        const int rows = std::max(1, visibleRows() - 1);
        const int target = verticalMove(m_caret, rows);
        setTopRow(topRow() + rows);
        go(target, is(K::SelectNextPage), true);
    } else if (is(K::MoveToPreviousPage) || is(K::SelectPreviousPage)) {
        const int rows = std::max(1, visibleRows() - 1);
        const int target = verticalMove(m_caret, -rows);
        setTopRow(topRow() - rows);
        go(target, is(K::SelectPreviousPage), true);
    } else if (is(K::MoveToStartOfLine))
        go(rowStart(m_caret), false);
    else if (is(K::SelectStartOfLine))
        go(rowStart(m_caret), true);
    else if (is(K::MoveToEndOfLine))
        go(rowEnd(m_caret), false);
    else if (is(K::SelectEndOfLine))
        go(rowEnd(m_caret), true);
    else if (is(K::MoveToStartOfBlock))
        go(m_buffer.lineStart(m_buffer.lineAt(m_caret)), false);
    else if (is(K::SelectStartOfBlock))
        go(m_buffer.lineStart(m_buffer.lineAt(m_caret)), true);
    else if (is(K::MoveToEndOfBlock))
        go(m_buffer.lineEnd(m_buffer.lineAt(m_caret)), false);
    else if (is(K::SelectEndOfBlock))
        go(m_buffer.lineEnd(m_buffer.lineAt(m_caret)), true);
    else if (is(K::MoveToStartOfDocument))
        go(0, false);
    else if (is(K::SelectStartOfDocument))
        go(0, true);
    else if (is(K::MoveToEndOfDocument))
        go(length(), false);
    else if (is(K::SelectEndOfDocument))
        go(length(), true);
    else if (is(K::SelectAll))
        selectAll();
    else if (is(K::Copy))
        copy();
    else if (is(K::Cut))
        cut();
    else if (is(K::Paste))
        paste();
    else if (is(K::Undo))
        undo();
    else if (is(K::Redo))
        redo();
    else if (is(K::DeleteStartOfWord))
        deleteBackward(true);
    else if (is(K::DeleteEndOfWord))
        deleteForward(true);
    else if (is(K::Delete))
        deleteForward(false);
    else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))
        deleteBackward(false);
    else if (is(K::InsertParagraphSeparator) || is(K::InsertLineSeparator))
        // Shift+Enter too: a plain-text file knows one kind of line break.
        edit(selStart(), selLength(), QStringLiteral("\n"), EditKind::Other);
    else if (isPrintable(event->text()) && !(event->modifiers() & Qt::ControlModifier))
        insertTyped(event->text());
    else {
        event->ignore();
        return;
    }
    event->accept();
}

void TextArea::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    const QString commit = normalizedBreaks(event->commitString());
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        int start = selStart();
        int count = selLength();
        if (count == 0 && event->replacementLength() > 0) {
            start = std::clamp(m_caret + event->replacementStart(), 0, length());
            count = std::clamp(event->replacementLength(), 0, length() - start);
        }
        edit(start, count, commit, count == 0 ? EditKind::Typing : EditKind::Other);
    }
    m_preedit = event->preeditString();
    QList<QTextLayout::FormatRange> formats;
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                formats.append({a.start, a.length, format});
        } else if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
        }
    }
    m_layouter->setPreedit(m_caret, m_preedit, formats);
    viewport()->update();
    event->accept();
}

QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto *self = const_cast<TextArea *>(this);
    const int line = m_buffer.lineAt(m_caret);
    const int lineStart = m_buffer.lineStart(line);
    // Around the caret within its line, so that a line of megabytes is not
    // handed over whole.
    const int from = std::max(lineStart, m_caret - surroundingLimit / 2);
    const int to = std::min(m_buffer.lineEnd(line), m_caret + surroundingLimit / 2);
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        return QRectF(self->characterRect(m_caret)).translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return m_caret - from;
    case Qt::ImAnchorPosition:
        return std::clamp(m_anchor, from, to) - from;
    case Qt::ImSurroundingText:
        return m_buffer.text(from, to - from);
    case Qt::ImCurrentSelection:
        return m_buffer.text(selStart(), std::min(selLength(), surroundingLimit));
    case Qt::ImAbsolutePosition:
        return m_caret;
    case Qt::ImTextBeforeCursor:
        return m_buffer.text(from, m_caret - from);
    case Qt::ImTextAfterCursor:
        return m_buffer.text(m_caret, to - m_caret);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImReadOnly:
        return m_readOnly;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_background);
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
    const QPoint offset = contentOffset();
    const int rowHeight = m_layouter->rowHeight();
    const int height = viewport()->height();
    const int width = viewport()->width();
    const qreal breakWidth = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));

    const auto drawSegment = [&](int line, int segment, qreal y) -> int {
        QTextLayout &layout = m_layouter->layout(line, segment);
        const int lineStart = m_buffer.lineStart(line);
        const int segStart = lineStart + m_layouter->segmentStart(line, segment);
        const int segEnd = lineStart + m_layouter->segmentEnd(line, segment);
        const QPointF origin(offset.x() + m_layouter->segmentX(line, segment), y);
        const int rows = std::max(1, layout.lineCount());
        const QRectF area(origin.x(), y, width - origin.x() + 1, rows * rowHeight);
        if (area.intersects(QRectF(event->rect()))) {
            QList<QTextLayout::FormatRange> selections;
            if (selTo > segStart && selFrom < segEnd)
                selections.append({std::max(selFrom, segStart) - segStart,
                                   std::min(selTo, segEnd) - std::max(selFrom, segStart),
                                   selected});
            layout.draw(&painter, origin, selections, event->rect());
            const bool lastSegment = segment + 1 == m_layouter->segmentCount(line);
            const int breakAt = m_buffer.lineEnd(line);
            if (lastSegment && breakAt < length() && selFrom <= breakAt && selTo > breakAt &&
                layout.lineCount() > 0) {
                const QTextLine last = layout.lineAt(layout.lineCount() - 1);
                painter.fillRect(QRectF(origin.x() + last.cursorToX(segEnd - segStart),
                                        y + last.y(), breakWidth, rowHeight),
                                 selected.background());
            }
            for (int caret : {m_caretVisible ? m_caret : -1, m_dropCaret}) {
                if (caret < segStart || caret > segEnd)
                    continue;
                if (caret == segEnd && !lastSegment)
                    continue;
                int at = caret - segStart;
                if (caret == m_caret && !m_preedit.isEmpty())
                    at += m_preeditCursor;
                layout.drawCursor(&painter, origin, at, 1);
            }
        }
        return rows;
    };

    if (m_wordWrap) {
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
        const qreal left = horizontalScrollBar()->value();
        for (int line = m_topLine, row = 0; line < m_buffer.lineCount() && row * rowHeight < height;
             ++line, ++row) {
            const qreal y = offset.y() + row * rowHeight;
            const int count = m_layouter->segmentCount(line);
            int segment = m_layouter->segmentAtX(line, left);
            for (; segment < count && m_layouter->segmentX(line, segment) < left + width; ++segment)
                drawSegment(line, segment, y);
        }
    }
    m_layouter->evict();
    syncScrollBars();
}

void TextArea::restartBlink()
{
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    m_caretVisible = hasFocus();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    updateCaret();
}

void TextArea::updateCaret()
{
    viewport()->update(characterRect(m_caret).adjusted(-2, 0, 2, 0));
}

void TextArea::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretVisible = !m_caretVisible;
        updateCaret();
    } else if (event->timerId() == m_autoScroll.timerId()) {
        autoScroll();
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
    viewport()->update();
}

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

void TextArea::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_lastMouse = pos;
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!m_readOnly && clipboard->supportsSelection()) {
            const int at = positionAt(pos);
            setCaret(at, at);
            insertFromMime(clipboard->mimeData(QClipboard::Selection), at, false);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int at = positionAt(pos);
    // A third click soon after a double-click selects the line with its break.
    const bool tripleClick =
        m_doubleClicked &&
        event->timestamp() - m_doubleClickTime < quint64(QApplication::doubleClickInterval()) &&
        (pos - m_doubleClickPos).manhattanLength() < QApplication::startDragDistance();
    m_doubleClicked = false;
    if (tripleClick) {
        const int line = m_buffer.lineAt(at);
        const int end = line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : length();
        m_anchor = m_buffer.lineStart(line);
        moveCaret(end, Move::Select);
        event->accept();
        return;
    }
    if (!(event->modifiers() & Qt::ShiftModifier) && selLength() && at >= selStart() &&
        at < selStart() + selLength()) {
        m_maybeDrag = true;
        m_pressPos = pos;
        event->accept();
        return;
    }
    m_wordSelection = {-1, -1};
    m_selecting = true;
    moveCaret(at, (event->modifiers() & Qt::ShiftModifier) ? Move::Select : Move::Keep);
    event->accept();
}

void TextArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    m_doubleClickPos = pos;
    m_doubleClickTime = event->timestamp();
    m_doubleClicked = true;
    m_maybeDrag = false;
    const auto [from, to] = wordAt(positionAt(pos));
    m_wordSelection = {from, to};
    m_anchor = from;
    m_selecting = true;
    moveCaret(to, Move::Select);
    event->accept();
}

void TextArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_lastMouse = pos;
    if (m_maybeDrag) {
        if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_maybeDrag = false;
            startDrag();
        }
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    if (!viewport()->rect().contains(pos))
        m_autoScroll.start(50, this);
    else
        m_autoScroll.stop();
    int at = positionAt(pos);
    if (m_wordSelection.first >= 0) {
        // After a double-click, dragging extends by whole words.
        const auto [from, to] = wordAt(at);
        if (at < m_wordSelection.first) {
            m_anchor = m_wordSelection.second;
            at = from;
        } else {
            m_anchor = m_wordSelection.first;
            at = std::max(to, m_wordSelection.second);
        }
    }
    moveCaret(at, Move::Select);
}

void TextArea::autoScroll()
{
    if (!m_selecting) {
        m_autoScroll.stop();
        return;
    }
    const QRect r = viewport()->rect();
    if (m_lastMouse.y() < r.top())
        setTopRow(topRow() - 1 - (r.top() - m_lastMouse.y()) / m_layouter->rowHeight());
    else if (m_lastMouse.y() > r.bottom())
        setTopRow(topRow() + 1 + (m_lastMouse.y() - r.bottom()) / m_layouter->rowHeight());
    QScrollBar *h = horizontalScrollBar();
    if (m_lastMouse.x() < r.left())
        h->setValue(h->value() - 20);
    else if (m_lastMouse.x() > r.right())
        h->setValue(h->value() + 20);
    const QPoint clamped(std::clamp(m_lastMouse.x(), r.left(), r.right()),
                         std::clamp(m_lastMouse.y(), r.top(), r.bottom()));
    moveCaret(positionAt(clamped), Move::Select);
}

void TextArea::mouseReleaseEvent(QMouseEvent *event)
{
    m_autoScroll.stop();
    if (m_maybeDrag && event->button() == Qt::LeftButton) {
        m_maybeDrag = false;
        const int at = positionAt(event->position().toPoint());
        moveCaret(at, Move::Keep);
    } else if (m_selecting && event->button() == Qt::LeftButton) {
        updatePrimarySelection();
    }
    m_selecting = false;
    // The right button's release opens the context menu further up.
    if (event->button() == Qt::RightButton)
        event->ignore();
    else
        event->accept();
}

void TextArea::contextMenuEvent(QContextMenuEvent *event)
{
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        global = viewport()->mapToGlobal(characterRect(m_caret).bottomLeft());
    if (!openPopupMenu(this, global))
        event->ignore();
}

void TextArea::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(new TextMimeData(m_buffer.snapshot(), selStart(), selLength()));
    const Qt::DropActions actions = m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction done = drag->exec(actions, m_readOnly ? Qt::CopyAction : Qt::MoveAction);
    // A move within the area was done by the drop itself.
    if (done == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
        edit(selStart(), selLength(), QString(), EditKind::Other);
}

void TextArea::insertFromMime(const QMimeData *mime, int position, bool moveSelection)
{
    if (m_readOnly || !mime || !mime->hasText())
        return;
    const QString text = normalizedBreaks(mime->text());
    if (moveSelection && selLength()) {
        const int from = selStart();
        const int count = selLength();
        if (position >= from && position <= from + count)
            return;
        // One undo step for the move.
        edit(from, count, QString(), EditKind::Other);
        const int at = position > from ? position - count : position;
        m_lastEdit = EditKind::Other;
        guarded([&] { m_buffer.replace(at, 0, text, true); });
        setCaret(at + int(text.size()), at);
        guarded(onChange);
        return;
    }
    edit(position, 0, text, EditKind::Other);
    setCaret(position + int(text.size()), position);
}

void TextArea::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_readOnly || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextArea::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_readOnly || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_dropCaret = positionAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextArea::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropCaret = -1;
    viewport()->update();
}

void TextArea::dropEvent(QDropEvent *event)
{
    m_dropCaret = -1;
    if (m_readOnly || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const int at = positionAt(event->position().toPoint());
    const bool own = event->source() == this && event->dropAction() == Qt::MoveAction;
    insertFromMime(event->mimeData(), at, own);
    event->acceptProposedAction();
}

} // namespace zw
