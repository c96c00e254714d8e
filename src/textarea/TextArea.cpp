// SPDX-License-Identifier: GPL-3.0-or-later
// The text area's construction, its interface, editing, undo and the clipboard.
#include "TextArea.h"

#include "text/TextBoundaries.h"
#include "text/TextLayouter.h"
#include "text/TextMimeData.h"
#include "widgets/ErrorBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace zw {

// Holds the text of an editable scroll area with its caret and selection, and carries out edits,
// undo and clipboard transfers on it. User edits go through edit(), undo and redo through
// undoStep(); both change the buffer, whose hooks call back into bufferChanged() to bring layouts,
// caret and view top in line while the change is under way. Only afterwards is the caret placed,
// the view scrolled and the window told through onChange. The hooks belong to the buffer, so
// adoptBuffer() has to follow whenever a new one is moved in.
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
    m_layouter->setFont(font());
    adoptBuffer();
}

TextArea::~TextArea() = default;

QString TextArea::normalizedBreaks(QString text)
{
    // CR LF has to go first: with lone CRs replaced before it, each pair would end up as two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void TextArea::adoptBuffer()
{
    m_buffer.onChange = [this](const TextBuffer::Change &change) { bufferChanged(change); };
    // Runs while the buffer still holds the old text, so both calls can look at what is about to
    // go.
    m_buffer.onAboutToChange = [this](int position, int count) {
        viewAboutToChange(position, count);
        noteAboutToChange(position, count);
    };
}

void TextArea::setText(TextBuffer buffer)
{
    // Read before the old buffer is overwritten; postReplaced() needs it at the end.
    const QString oldText = accessibleTextBefore();
    m_buffer = std::move(buffer);
    adoptBuffer();
    m_buffer.clearUndo();
    // The layouter refers to m_buffer itself, so it already sees the new text, but its layouts and
    // row counts are still those of the old one.
    m_layouter->reset();
    m_caret = m_anchor = 0;
    m_topLine = m_topSegment = m_topSubRow = 0;
    m_column = -1;
    m_lastEdit = EditKind::Other;
    m_modified = false;
    {
        // With its signals blocked, the bar's return to 0 does not scroll the view while the bars'
        // ranges still belong to the old text; syncScrollBars() then sets them right.
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(0);
    }
    syncScrollBars();
    viewport()->update();
    postReplaced(oldText);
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
    // The layouter comes first, as the segment count asked for below must be that of the changed
    // text.
    m_layouter->changed(change);
    m_modified = true;
    // Moves a position along with the text. When 5 characters at 10 give way to 2, position 20
    // becomes 17, 12 falls back to 10, and 10 stays. A position right at a plain insertion moves
    // behind it.
    const auto fix = [&](int &p) {
        if (p >= change.position + change.removed)
            p += change.added - change.removed;
        else if (p > change.position)
            p = change.position;
    };
    fix(m_caret);
    fix(m_anchor);
    const int oldTopLine = m_topLine;
    if (m_topLine > change.line) {
        // Lines that went away above the view: the view keeps its text.
        const int shift = change.addedBreaks - change.removedBreaks;
        m_topLine = std::clamp(m_topLine + shift, change.line, m_buffer.lineCount() - 1);
    }
    m_topLine = std::clamp(m_topLine, 0, m_buffer.lineCount() - 1);
    // A long line that shrank may have fewer segments than before.
    m_topSegment = std::clamp(m_topSegment, 0, m_layouter->segmentCount(m_topLine) - 1);
    postChanged(change);
    viewChanged(change, oldTopLine);
    // The inserted text is copied out of the buffer only when somebody listens.
    if (onEdit)
        onEdit(change.position, change.removed, m_buffer.text(change.position, change.added));
}

void TextArea::edit(int position, int count, const QString &text, EditKind kind)
{
    if (m_readOnly)
        return;
    // An edit joins the previous undo step only if it is of the same kind and continues where that
    // one ended. A letter typed at 5 leaves the end at 6, so the next one joins at 6. Backspace
    // from 10 removes 9 and leaves 9; the next removes 8, and 8 + 1 meets it. Delete stays at the
    // same position throughout. Moving the caret sets the kind to Other, which never joins.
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
    updateCaret();
    bool done = false;
    guarded([&] {
        m_buffer.replace(position, count, text, join);
        done = true;
    });
    // The flag is set only once replace() has returned, so an edit that did not go through leaves
    // caret, undo kind and scroll position as they were.
    if (!done)
        return;
    // The old selection, moved with the text.
    const int oldCaret = m_caret;
    const int oldAnchor = m_anchor;
    m_caret = m_anchor = position + int(text.size());
    m_lastEdit = kind;
    m_lastEditEnd = kind == EditKind::Typing ? m_caret : position;
    m_column = -1;
    ensureVisible(m_caret);
    updateSelection(oldCaret, oldAnchor);
    restartBlink();
    guarded(onChange);
    selectionMaybeChanged();
}

void TextArea::replaceText(int position, int count, const QString &text)
{
    // The position is clamped first because the room left for the count depends on it: in a text
    // of 10, position 8 and count 5 become 8 and 2.
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    edit(position, count, normalizedBreaks(text), EditKind::Other);
}

void TextArea::insertTyped(const QString &text)
{
    const int start = selStart();
    // Typing over a selection counts as Other, so it is an undo step of its own and the letters
    // typed next start another.
    edit(start, selLength(), text, selLength() ? EditKind::Other : EditKind::Typing);
}

void TextArea::deleteBackward(bool word)
{
    if (selLength()) {
        edit(selStart(), selLength(), QString(), EditKind::Other);
        return;
    }
    const TextBoundaries boundaries(m_buffer);
    const int from =
        word ? boundaries.previousWord(m_caret) : boundaries.previousCharacter(m_caret);
    // With no boundary before the caret there is nothing to delete. Whole words are never merged
    // into one undo step, single characters are.
    if (from < m_caret)
        edit(from, m_caret - from, QString(), word ? EditKind::Other : EditKind::Backspace);
}

void TextArea::deleteForward(bool word)
{
    if (selLength()) {
        edit(selStart(), selLength(), QString(), EditKind::Other);
        return;
    }
    const TextBoundaries boundaries(m_buffer);
    const int to = word ? boundaries.nextWord(m_caret) : boundaries.nextCharacter(m_caret);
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
    // The caret goes to the end and the anchor to the start. Nothing scrolls here;
    // scrollToSelection() does that.
    setCaret(end, start);
}

void TextArea::setCaret(int position, int anchor)
{
    const int oldCaret = m_caret;
    const int oldAnchor = m_anchor;
    // Called before the fields move, so that it still sees the old caret position.
    updateCaret();
    m_anchor = std::clamp(anchor, 0, length());
    m_caret = std::clamp(position, 0, length());
    m_lastEdit = EditKind::Other;
    m_column = -1;
    updateSelection(oldCaret, oldAnchor);
    restartBlink();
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
    // The caret comes last, so it wins when the view cannot show both ends.
    ensureVisible(m_anchor);
    ensureVisible(m_caret);
}

void TextArea::moveCaret(int position, Move move, bool keepColumn)
{
    const qreal column = m_column;
    const int oldCaret = m_caret;
    const int oldAnchor = m_anchor;
    updateCaret();
    position = std::clamp(position, 0, length());
    m_caret = position;
    // Move::Keep takes the anchor along and so leaves no selection; Move::Select lets it stand and
    // the selection grows or shrinks.
    if (move == Move::Keep)
        m_anchor = position;
    m_lastEdit = EditKind::Other;
    m_column = keepColumn ? column : -1;
    ensureVisible(m_caret);
    updateSelection(oldCaret, oldAnchor);
    restartBlink();
    selectionMaybeChanged();
    if (move == Move::Select)
        updatePrimarySelection();
}

void TextArea::selectionMaybeChanged()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    postCaretMoved();
    // The caret may move without the selected range changing, as when the two ends swap; only a
    // new start or length is reported as a selection change.
    if (selStart() == m_lastSelStart && selLength() == m_lastSelLength)
        return;
    m_lastSelStart = selStart();
    m_lastSelLength = selLength();
    postSelectionChanged();
    guarded(onSelectionChange);
}

void TextArea::updatePrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection leaves the primary selection as it was, and not every platform has one.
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
    // The clipboard takes ownership of the object. Its snapshot keeps the copied text as it is
    // now, whatever is edited later.
    QGuiApplication::clipboard()->setMimeData(
        new TextMimeData(m_buffer.snapshot(), selStart(), selLength()));
}

void TextArea::paste()
{
    if (m_readOnly)
        return;
    readClipboard(QClipboard::Clipboard, [this](const QString &pasted) {
        // The text may come a moment later: the state of that moment counts.
        if (m_readOnly)
            return;
        const QString text = normalizedBreaks(pasted);
        // Empty text still replaces a selection, which removes it; with neither there is nothing
        // to do.
        if (!text.isEmpty() || selLength())
            edit(selStart(), selLength(), text, EditKind::Other);
    });
}

void TextArea::readClipboard(QClipboard::Mode mode, std::function<void(const QString &)> done)
{
    if (!clipboardText) {
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData(mode);
        if (mime && mime->hasText())
            done(mime->text());
        return;
    }
    // The answer may arrive after the area is gone. The guarded pointer is then null and `done`,
    // which may hold the bare `this`, is not called.
    clipboardText(mode, [area = QPointer<TextArea>(this), done](const QString &text) {
        if (area)
            done(text);
    });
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
    updateCaret();
    int caret = -1;
    guarded([&] { caret = (m_buffer.*step)(); });
    // A negative caret means that no step was taken.
    if (caret < 0)
        return;
    // bufferChanged() has already moved both along with the text, so they name the old selection
    // in terms of the new text.
    const int oldCaret = m_caret;
    const int oldAnchor = m_anchor;
    m_caret = m_anchor = caret;
    m_lastEdit = EditKind::Other;
    ensureVisible(m_caret);
    updateSelection(oldCaret, oldAnchor);
    restartBlink();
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
    // A font set in pixels has no point size. A point is 1/72 inch, so 16 pixels at 96 dpi become
    // 12 points.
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
    // The colour is worked out from the current palette, while the value itself is kept so that it
    // can be resolved again.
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
    // The input method looks at the focused widget, so without focus it need not be told now.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    postStateChanged();
}

} // namespace zw
