// SPDX-License-Identifier: GPL-3.0-or-later
// What the text area hears: keys, the input method, the mouse, the context menu, drag and drop.
#include "TextArea.h"

#include "text/TextBoundaries.h"
#include "text/TextLayouter.h"
#include "text/TextMimeData.h"
#include "widgets/ErrorBox.h"
#include "widgets/ShortcutDispatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zw {

namespace {

// Input methods and assistive tools are given at most this much text at once.
constexpr int surroundingLimit = 1024;

// Tells text to insert from keys that merely carry a control code: Enter's "\r" and Escape's 0x1B
// fail, and so does an empty text, as from an arrow key. One such character rejects the whole
// string.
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

// Keys are tried in a fixed order: Tab, plain typing, the platform's standard bindings, then
// whatever printable text is left. The first match wins, and a key that matches nothing is ignored
// so that a parent widget can have it.
void TextArea::keyPressEvent(QKeyEvent *event)
{
    wakeCaret();
    // Tab only moves the focus, also when there is nowhere else for it to go.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Shift+Tab usually arrives as Key_Backtab, but Key_Tab with Shift held is taken as
        // backwards as well.
        focusNextPrevChild(event->key() == Qt::Key_Tab &&
                           !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }

    // Typing goes first: a character key without Ctrl, Alt or Meta is bound
    // to no command, and asking the theme's bindings one by one cost more
    // than the edit itself.
    if (event->key() < Qt::Key_Escape &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        isPrintable(event->text())) {
        // Qt numbers its special keys from Key_Escape upwards, so a smaller key code stands for a
        // character.
        insertTyped(event->text());
        event->accept();
        return;
    }

    using K = QKeySequence;
    const auto is = [event](K::StandardKey key) { return event->matches(key); };
    // With `select` the anchor stays put and the selection grows or shrinks. Only moves by line or
    // page pass keepColumn, because a run of them should hold on to the column it began in.
    const auto go = [this](int position, bool select, bool keepColumn = false) {
        moveCaret(position, select ? Move::Select : Move::Keep, keepColumn);
    };
    const bool hasSelection = selLength() > 0;
    const TextBoundaries boundaries(m_buffer);

    // Without Shift, Right and Left first collapse a selection to its edge instead of stepping
    // from the caret: with 3 to 7 selected, Right goes to 7 and Left to 3.
    if (is(K::MoveToNextChar))
        go(hasSelection ? selStart() + selLength() : boundaries.nextCharacter(m_caret), false);
    else if (is(K::SelectNextChar))
        go(boundaries.nextCharacter(m_caret), true);
    else if (is(K::MoveToPreviousChar))
        go(hasSelection ? selStart() : boundaries.previousCharacter(m_caret), false);
    else if (is(K::SelectPreviousChar))
        go(boundaries.previousCharacter(m_caret), true);
    else if (is(K::MoveToNextWord))
        go(boundaries.nextWord(m_caret), false);
    else if (is(K::SelectNextWord))
        go(boundaries.nextWord(m_caret), true);
    else if (is(K::MoveToPreviousWord))
        go(boundaries.previousWord(m_caret), false);
    else if (is(K::SelectPreviousWord))
        go(boundaries.previousWord(m_caret), true);
    else if (is(K::MoveToNextLine))
        go(verticalMove(m_caret, 1), false, true);
    else if (is(K::SelectNextLine))
        go(verticalMove(m_caret, 1), true, true);
    else if (is(K::MoveToPreviousLine))
        go(verticalMove(m_caret, -1), false, true);
    else if (is(K::SelectPreviousLine))
        go(verticalMove(m_caret, -1), true, true);
    else if (is(K::MoveToNextPage) || is(K::SelectNextPage)) {
        // A page is one row less than the view, so a row of context remains: with 20 rows visible
        // it moves 19. At least one row is moved even when the view holds just one.
        const int rows = std::max(1, visibleRows() - 1);
        const int target = verticalMove(m_caret, rows);
        // The view scrolls by as many rows as the caret moves, which keeps the caret at about the
        // same height. The sum is made in 64 bits so that it cannot overflow an int.
        setTopRow(qint64(topRow()) + rows);
        go(target, is(K::SelectNextPage), true);
    } else if (is(K::MoveToPreviousPage) || is(K::SelectPreviousPage)) {
        const int rows = std::max(1, visibleRows() - 1);
        const int target = verticalMove(m_caret, -rows);
        setTopRow(qint64(topRow()) - rows);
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
        // Ends up here, among others, for a Ctrl combination bound to none of the commands above,
        // which a shortcut further up may want.
        event->ignore();
        return;
    }
    event->accept();
}

// The commit string is real text and goes into the buffer; the preedit string is still being
// composed and is only lent to the layouter for display. The commit comes first because it moves
// the caret, and the preedit is placed at the caret.
void TextArea::inputMethodEvent(QInputMethodEvent *event)
{
    wakeCaret();
    if (m_readOnly) {
        event->ignore();
        return;
    }
    const QString commit = normalizedBreaks(event->commitString());
    // An empty commit with a replacement length is still an edit: it deletes that range.
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        int start = selStart();
        int count = selLength();
        // A selection takes precedence over the range the input method names. That range is
        // relative to the caret: at caret 10, a start of -3 and a length of 3 replace 7 to 10.
        // Clamping the start first keeps the count within the text.
        if (count == 0 && event->replacementLength() > 0) {
            start = std::clamp(m_caret + event->replacementStart(), 0, length());
            count = std::clamp(event->replacementLength(), 0, length() - start);
        }
        edit(start, count, commit, count == 0 ? EditKind::Typing : EditKind::Other);
    }
    m_preedit = event->preeditString();
    QList<QTextLayout::FormatRange> formats;
    // Unless an attribute says otherwise, the cursor stands after the composed text.
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                formats.append({a.start, a.length, format});
        } else if (a.type == QInputMethodEvent::Cursor) {
            // The position comes from the input method, so it is held within the preedit string.
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
        }
    }
    m_layouter->setPreedit(m_caret, m_preedit, formats);
    // No preedit is recorded as line -1, which the next event compares with.
    const int line = m_preedit.isEmpty() ? -1 : m_buffer.lineAt(m_caret);
    // When the preedit ends or changes lines, the old line must be redrawn too, so the whole
    // viewport is. While it stays on its line, that line is enough, except under word wrap: there
    // it may gain or lose rows and shift all that follow, hence INT_MAX.
    if (m_preeditLine >= 0 && m_preeditLine != line)
        viewport()->update();
    else if (line >= 0)
        updateRows(m_wordWrap ? m_layouter->firstRow(line) : line, m_wordWrap ? INT_MAX : line);
    m_preeditLine = line;
    event->accept();
}

// Cursor, anchor and surrounding text are all given relative to `from` and must stay so together.
// With the caret at 5000 in a line that starts at 0, `from` is 4488 and the cursor position 512.
QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const int line = m_buffer.lineAt(m_caret);
    const int lineStart = m_buffer.lineStart(line);
    // Around the caret within its line, so that a line of megabytes is not
    // handed over whole.
    const int from = std::max(lineStart, m_caret - surroundingLimit / 2);
    // The limit is applied to the distance, not to a sum, so a caret near the largest int cannot
    // overflow.
    const int to = m_caret + std::min(m_buffer.lineEnd(line) - m_caret, surroundingLimit / 2);
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        // characterRect counts from the viewport, the input method from the widget, so the
        // viewport's offset is added.
        return QRectF(characterRect(m_caret)).translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return m_caret - from;
    case Qt::ImAnchorPosition:
        // An anchor outside the window is moved to its nearer edge, since a position beyond the
        // surrounding text would mean nothing to the receiver.
        return std::clamp(m_anchor, from, to) - from;
    case Qt::ImSurroundingText:
        return m_buffer.text(from, to - from);
    case Qt::ImCurrentSelection:
        return m_buffer.text(selStart(), std::min(selLength(), surroundingLimit));
    case Qt::ImAbsolutePosition:
        // Unlike the cursor position above, this one counts from the start of the whole text.
        return m_caret;
    case Qt::ImTextBeforeCursor:
        return m_buffer.text(from, m_caret - from);
    case Qt::ImTextAfterCursor:
        return m_buffer.text(m_caret, to - m_caret);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        // An invalid value says that there is no limit.
        return QVariant();
    case Qt::ImReadOnly:
        return m_readOnly;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The checks run from special to general: middle-button paste, triple click, a press on the
// selection that may become a drag, and last an ordinary click that starts selecting. Each of the
// earlier ones returns, so m_selecting is set only by the last.
void TextArea::mousePressEvent(QMouseEvent *event)
{
    wakeCaret();
    const QPoint pos = event->position().toPoint();
    m_lastMouse = pos;
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Only some platforms, X11 among them, have a selection clipboard; elsewhere the middle
        // button does nothing.
        if (!m_readOnly && clipboard->supportsSelection()) {
            const int at = positionAt(pos);
            setCaret(at, at);
            // The callback keeps the clicked position, so the text goes there whatever the caret
            // does until it runs.
            readClipboard(QClipboard::Selection,
                          [this, at](const QString &text) { insertAt(at, text); });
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
    // Cleared whether or not this was a third click, so a fourth counts as a single one.
    m_doubleClicked = false;
    if (tripleClick) {
        const int line = m_buffer.lineAt(at);
        // The last line has no break, so its selection stops at the end of the text.
        const int end = line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : length();
        // The anchor is set directly before moveCaret, which with Move::Select leaves it alone and
        // so selects from here to `end`.
        m_anchor = m_buffer.lineStart(line);
        moveCaret(end, Move::Select);
        event->accept();
        return;
    }
    if (!(event->modifiers() & Qt::ShiftModifier) && selLength() && at >= selStart() &&
        at < selStart() + selLength()) {
        // Whether this is a click or a drag is not known yet, so the selection is left as it is.
        // mouseMoveEvent starts the drag once the pointer has gone far enough; otherwise
        // mouseReleaseEvent puts the caret here.
        m_maybeDrag = true;
        m_pressPos = pos;
        event->accept();
        return;
    }
    // A first value of -1 makes mouseMoveEvent extend by characters, not by words.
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
    // Place and time are kept for mousePressEvent, which needs both to recognise a third click.
    m_doubleClickPos = pos;
    m_doubleClickTime = event->timestamp();
    m_doubleClicked = true;
    // The first press may have landed on a selection and prepared a drag, which this second click
    // calls off.
    m_maybeDrag = false;
    const auto [from, to] = TextBoundaries(m_buffer).wordAt(positionAt(pos));
    // The word is remembered as the core of the selection, which dragging can extend but not
    // shrink.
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
        // Until the pointer has passed the drag distance, small movements must not disturb the
        // selection.
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // No move events need come while the pointer rests outside, so a timer of 50 ms keeps the
    // scrolling going there.
    if (!viewport()->rect().contains(pos))
        m_autoScroll.start(50, this);
    else
        m_autoScroll.stop();
    int at = positionAt(pos);
    if (m_wordSelection.first >= 0) {
        // After a double-click, dragging extends by whole words.
        const auto [from, to] = TextBoundaries(m_buffer).wordAt(at);
        // The anchor changes sides so that the first word stays selected. With 10 to 15
        // double-clicked, dragging to a word at 2 to 6 puts the anchor at 15 and the caret at 2;
        // dragging to one at 18 to 23 puts them at 10 and 23.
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

// Works from m_lastMouse, the last position seen, as it has no mouse event of its own.
void TextArea::autoScroll()
{
    if (!m_selecting) {
        m_autoScroll.stop();
        return;
    }
    const QRect r = viewport()->rect();
    // The further out the pointer, the faster the text moves: with rows 20 pixels high, 45 pixels
    // above the edge gives 1 + 2 = 3 rows a step.
    if (m_lastMouse.y() < r.top())
        setTopRow(qint64(topRow()) - 1 - (r.top() - m_lastMouse.y()) / m_layouter->rowHeight());
    else if (m_lastMouse.y() > r.bottom())
        setTopRow(qint64(topRow()) + 1 + (m_lastMouse.y() - r.bottom()) / m_layouter->rowHeight());
    QScrollBar *h = horizontalScrollBar();
    if (m_lastMouse.x() < r.left())
        h->setValue(h->value() - 20);
    else if (m_lastMouse.x() > r.right())
        h->setValue(h->value() + 20);
    // The point is pulled back into the viewport and looked up after scrolling, so the selection
    // reaches to the text that has just come into view.
    const QPoint clamped(std::clamp(m_lastMouse.x(), r.left(), r.right()),
                         std::clamp(m_lastMouse.y(), r.top(), r.bottom()));
    moveCaret(positionAt(clamped), Move::Select);
}

void TextArea::mouseReleaseEvent(QMouseEvent *event)
{
    m_autoScroll.stop();
    // The press on the selection did not turn into a drag, so it was a click after all: the caret
    // goes there and the selection is dropped.
    if (m_maybeDrag && event->button() == Qt::LeftButton) {
        m_maybeDrag = false;
        const int at = positionAt(event->position().toPoint());
        moveCaret(at, Move::Keep);
    } else if (m_selecting && event->button() == Qt::LeftButton) {
        // The selection made with the mouse is complete only now.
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
    // A menu asked for by key opens below the caret, as the mouse may be anywhere.
    if (event->reason() == QContextMenuEvent::Keyboard)
        global = viewport()->mapToGlobal(characterRect(m_caret).bottomLeft());
    if (!openPopupMenu(this, global))
        event->ignore();
}

void TextArea::startDrag()
{
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data. It is given a snapshot with the range, so later
    // edits do not reach what is being dragged.
    drag->setMimeData(new TextMimeData(m_buffer.snapshot(), selStart(), selLength()));
    // From a read-only area only a copy is offered, so the result can never be a move that calls
    // for deleting the text.
    const Qt::DropActions actions = m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    // exec returns only after the drop, having let events run meanwhile; the selection is
    // therefore read afresh afterwards.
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
        // Dropping the selection onto itself, its edges included, changes nothing.
        if (position >= from && position <= from + count)
            return;
        // One undo step for the move.
        edit(from, count, QString(), EditKind::Other);
        // Removing the text moves all that follows it: dragging 3 characters from 2 to position 10
        // inserts them at 7. A position ahead of the selection stays as it was.
        const int at = position > from ? position - count : position;
        m_lastEdit = EditKind::Other;
        // This writes to the buffer without going through edit(), which is why m_lastEdit is set
        // and onChange called by hand around it.
        guarded([&] { m_buffer.replace(at, 0, text, true); });
        // The moved text ends up selected, with the caret at its end.
        setCaret(at + int(text.size()), at);
        guarded(onChange);
        return;
    }
    edit(position, 0, text, EditKind::Other);
    setCaret(position + int(text.size()), position);
}

void TextArea::insertAt(int position, const QString &pasted)
{
    if (m_readOnly)
        return;
    const QString text = normalizedBreaks(pasted);
    // The position was taken earlier, when the text may have been longer.
    position = std::clamp(position, 0, length());
    edit(position, 0, text, EditKind::Other);
    // The length is that of the normalized text, which may differ from that of the pasted one.
    setCaret(position + int(text.size()), position);
}

// Returns the first local file among the URLs. With no handler set the result is empty, and the
// drop is then treated as text if it has any.
QString TextArea::droppedFile(const QMimeData *mime) const
{
    if (!onFileDropped || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return QString();
}

// Also sets the action on the event, so each drag event has to pass through here. Files are
// checked before text, because a file drag often carries its path as text as well; they are taken
// even when the area is read-only.
bool TextArea::takesDrop(QDropEvent *event) const
{
    // A file is copied, never moved: the file manager must not delete it.
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        return true;
    }
    if (m_readOnly || !event->mimeData()->hasText())
        return false;
    event->acceptProposedAction();
    return true;
}

void TextArea::dragEnterEvent(QDragEnterEvent *event)
{
    if (!takesDrop(event)) {
        event->ignore();
        return;
    }
    event->accept();
}

void TextArea::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takesDrop(event)) {
        event->ignore();
        return;
    }
    if (!droppedFile(event->mimeData()).isEmpty()) {
        // A file opens where it is dropped; no caret marks a place in the text.
        if (m_dropCaret >= 0)
            updateCaretAt(m_dropCaret);
        m_dropCaret = -1;
        event->accept();
        return;
    }
    const int at = positionAt(event->position().toPoint());
    // Repaints only when the position changes: first the place the mark leaves, then its new one.
    // -1 means that no mark is shown.
    if (at != m_dropCaret) {
        if (m_dropCaret >= 0)
            updateCaretAt(m_dropCaret);
        m_dropCaret = at;
        updateCaretAt(at);
    }
    event->acceptProposedAction();
}

void TextArea::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_dropCaret >= 0)
        updateCaretAt(m_dropCaret);
    m_dropCaret = -1;
}

void TextArea::dropEvent(QDropEvent *event)
{
    // The mark goes in any case, even if the drop is then refused.
    if (m_dropCaret >= 0)
        updateCaretAt(m_dropCaret);
    m_dropCaret = -1;
    viewport()->update();
    if (!takesDrop(event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (const QString file = droppedFile(event->mimeData()); !file.isEmpty()) {
        // Once the drop is over: the file manager waits for its answer, and
        // opening may ask a question first.
        QTimer::singleShot(0, this, [this, file] {
            // The handler may have been removed before the timer fires. With `this` as its
            // context, the timer does not fire at all once the area is gone.
            if (onFileDropped)
                guarded([&] { onFileDropped(file); });
        });
        return;
    }
    const int at = positionAt(event->position().toPoint());
    // startDrag names this area as the source, so a move from here to here is told from text that
    // comes from elsewhere. A copy within the area leaves the original in place.
    const bool own = event->source() == this && event->dropAction() == Qt::MoveAction;
    insertFromMime(event->mimeData(), at, own);
}

} // namespace zw
