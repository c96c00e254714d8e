// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ColorValue.h"
#include "text/TextBuffer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QColor>
#include <QDeadlineTimer>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDropEvent;
class QMimeData;

namespace zw {

class TextLayouter;

// The one text area: a plain-text editor over a text engine of its own, with
// one font and one colour for the whole text and a sticky modified flag. It is
// the only way to the text: what it offers here is all a handler may use.
// Positions count UTF-16 code units, and each line break is one position.
class TextArea : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TextArea(const QString &name, QWidget *parent = nullptr);
    ~TextArea() override;

    // Swaps in a whole new text: the caret goes to the start, the modified
    // flag and the undo history are cleared.
    void setText(TextBuffer buffer);
    // New lines take LF.
    void setText(const QString &text);
    void clearText();
    // The whole text, each line break as '\n'.
    QString text() const;
    // The text as it stands now, to save or print; later edits leave it alone.
    TextBuffer snapshot() const;
    int length() const;
    int lineCount() const;
    // The line that holds `position`, and where a line starts.
    int lineAt(int position) const { return m_buffer.lineAt(position); }
    int lineStart(int line) const { return m_buffer.lineStart(line); }

    // Set by every edit and kept until cleared, even when undo returns to the
    // saved text.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    int selStart() const;
    int selLength() const;
    void setSelection(int start, int length);
    QString selectedText() const;
    void selectAll();
    void scrollToSelection();

    // The clipboard gets plain text only; a paste turns CR LF and lone CR
    // into line breaks. Read-only blocks cut and paste.
    void cut();
    void copy();
    void paste();
    // Where a paste, and the middle button, get the clipboard's or the primary
    // selection's text; `done` may come later or, with no text, never. Unset,
    // Qt's clipboard is read, which waits for a program that does not answer.
    std::function<void(QClipboard::Mode mode, std::function<void(const QString &)> done)>
        clipboardText;
    void undo();
    void redo();

    // The first position >= `from` where `needle` stands, case-insensitive;
    // -1 when it is not found.
    int find(const QString &needle, int from) const;

    // The look of the whole text.
    QFont textFont() const { return font(); }
    void setTextFont(const QFont &font) { setFont(font); }
    // The text's font sized in points, so paper shows it as large as the screen does.
    QFont textFontInPoints() const;
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    // The same as kept values; a system colour follows the palette.
    ColorValue textColorValue() const { return m_textColorValue; }
    void setTextColorValue(ColorValue value);
    ColorValue backgroundColorValue() const { return m_backgroundValue; }
    void setBackgroundColorValue(ColorValue value);

    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    std::function<void()> onChange;
    std::function<void()> onSelectionChange;
    // Every change of the text as it happens, undo and redo included;
    // `inserted` lasts only for the call.
    std::function<void(int position, int removed, QStringView inserted)> onEdit;
    // Files dropped from a file manager: the first local one, handed on once
    // the drop is over. The area opens nothing itself; unset, it takes no files.
    std::function<void(const QString &path)> onFileDropped;

    // Another part of the window wakes now and then every `period` (the
    // clock). A blinking caret falls into step with it, so every other blink
    // shares that wake-up instead of waking the window on its own.
    void blinkAlong(std::chrono::milliseconds period);

    // For the accessibility interface and tests: where a position is drawn,
    // in viewport coordinates, and which position a viewport point hits.
    QRect characterRect(int position) const;
    int positionAt(const QPoint &viewportPoint);
    // Replaces `count` characters at `position` as a user edit would;
    // nothing happens while read-only.
    void replaceText(int position, int count, const QString &text);
    QString textRange(int position, int count) const;
    int caretPosition() const { return m_caret; }
    void setCaret(int position, int anchor);

protected:
    // The view (TextAreaView.cpp).
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    // Input (TextAreaInput.cpp).
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class TextAreaAccessible;
    enum class EditKind
    {
        Other,
        Typing,
        Backspace,
        Delete
    };
    enum class Move
    {
        Keep,
        Select
    };

    // Editing, undo and the clipboard (TextArea.cpp).
    void adoptBuffer();
    void bufferChanged(const TextBuffer::Change &change);
    // One user edit: replaces the selection or a range, merges into the
    // previous undo step as typing does, tells the window once.
    void edit(int position, int count, const QString &text, EditKind kind);
    void insertTyped(const QString &text);
    void deleteBackward(bool word);
    void deleteForward(bool word);
    void moveCaret(int position, Move move, bool keepColumn = false);
    void selectionMaybeChanged();
    void updatePrimarySelection();
    void undoStep(int (TextBuffer::*step)());
    // Line breaks from other programs become ours; a CR left standing would be
    // doubled by the next save.
    static QString normalizedBreaks(QString text);

    // Input (TextAreaInput.cpp).
    void autoScroll();
    void startDrag();
    void insertFromMime(const QMimeData *mime, int position, bool moveSelection);
    void readClipboard(QClipboard::Mode mode, std::function<void(const QString &)> done);
    // Inserts the text of another program at `position`, the caret after it.
    void insertAt(int position, const QString &text);
    // The first local file of a drop, when the area takes files; else empty.
    QString droppedFile(const QMimeData *mime) const;
    // Whether a drag may end here, a file or else text, and as what action.
    bool takesDrop(QDropEvent *event) const;

    // The view (TextAreaView.cpp): placement, scrolling and the caret.
    int rowStart(int position);
    int rowEnd(int position);
    int verticalMove(int position, int rows);
    // Where a position is drawn: its line, segment and row, and x within the line.
    struct Place
    {
        int line = 0;
        int segment = 0;
        int inSegment = 0;
        int row = 0;
        int segmentRow = 0;
        qreal segmentX = 0;
        qreal x = 0;
        qreal width = 0;
    };
    Place placeOf(int position) const;
    int topRow() const;
    void setTopRow(qint64 row);
    void ensureVisible(int position);
    void setTop(int line, int segment, int subRow);
    void scrollToLastRow(const Place &place);
    // Moves the top of the view; rows that stay in view are moved on screen,
    // not painted again.
    struct Top
    {
        int line = 0;
        int segment = 0;
        int subRow = 0;
    };
    Top top() const { return {m_topLine, m_topSegment, m_topSubRow}; }
    void moveTop(Top top);
    // The top `rows` rows further down (negative: up), as laid out.
    Top rowsFrom(Top at, int rows);
    // Rows from one top of the view down to another (negative: up), as laid
    // out; none when they are more than `limit` rows apart.
    std::optional<int> rowsBetween(Top from, Top to, int limit);
    void scrollView(int dx, int dy);
    void syncScrollBars();
    int visibleRows() const;
    int wrapWidth() const;
    // Where the text's left edge is scrolled to, in pixels.
    qreal scrolledX() const;
    QPointF contentOffset() const;
    void restartBlink();
    void startBlinkTimer(int interval);
    // Shows or hides the caret, or stops the blinking once its time is up.
    void blink();
    // Any input starts a caret that stopped blinking again.
    void wakeCaret();
    void updateCaret();

    // Repainting only what changed (TextAreaView.cpp). Rows count from the
    // top of the text; lastRow INT_MAX reaches the bottom of the view.
    void updateRows(int firstRow, int lastRow);
    // The rows that show the characters from `from` to `to`.
    void updateRange(int from, int to);
    // The rows whose look changed with the selection, which was
    // [oldCaret, oldAnchor] before.
    void updateSelection(int oldCaret, int oldAnchor);
    void updateCaretAt(int position);
    void viewAboutToChange(int position, int count);
    void viewChanged(const TextBuffer::Change &change, int oldTopLine);

    // The events assistive technology hears (TextAreaView.cpp).
    QString accessibleTextBefore() const;
    void postReplaced(const QString &oldText);
    void noteAboutToChange(int position, int count);
    void postChanged(const TextBuffer::Change &change);
    void postCaretMoved();
    void postSelectionChanged();
    void postStateChanged();

    TextBuffer m_buffer;
    // A cache of laid-out rows: filled by const queries such as characterRect().
    mutable std::unique_ptr<TextLayouter> m_layouter;
    int m_caret = 0;
    int m_anchor = 0;
    int m_lastSelStart = 0;
    int m_lastSelLength = 0;
    qreal m_column = -1; // where Up and Down aim, -1 when unset
    // The top of the view: a line, a segment of it and a row in that.
    int m_topLine = 0;
    int m_topSegment = 0;
    int m_topSubRow = 0;
    // Pixels per step of the horizontal scroll bar: more than one only for a
    // line wider than the bar can count.
    qreal m_scrollUnit = 1;
    bool m_syncing = false;

    bool m_modified = false;
    bool m_wordWrap = false;
    bool m_readOnly = false;
    QColor m_textColor;
    QColor m_background;
    ColorValue m_textColorValue = clWindowText;
    ColorValue m_backgroundValue = clWindow;

    EditKind m_lastEdit = EditKind::Other;
    int m_lastEditEnd = -1;

    QBasicTimer m_blink;
    int m_blinkInterval = 0;
    QDeadlineTimer m_nextBlink;
    bool m_caretVisible = false;
    // When the caret stops blinking, if no input comes before.
    QDeadlineTimer m_blinkEnd;
    // What a change in progress may alter on screen, heard before it: from
    // which row, and how many rows its lines took (with word wrap).
    int m_changeRow = 0;
    int m_changeRows = 0;
    QBasicTimer m_autoScroll;
    // Settles estimated row counts in idle time, after wrap was switched on.
    QBasicTimer m_settle;
    QPoint m_lastMouse;

    bool m_selecting = false;
    bool m_maybeDrag = false;
    QPoint m_pressPos;
    int m_dropCaret = -1;
    // Where and when the last double-click was, to know a third click.
    QPoint m_doubleClickPos;
    quint64 m_doubleClickTime = 0;
    bool m_doubleClicked = false;
    std::pair<int, int> m_wordSelection{-1, -1};

    QString m_accessibleRemoved; // heard before a change, told after it
    QString m_preedit;
    int m_preeditCursor = 0;
    int m_preeditLine = -1; // where the composed text is shown, -1: nowhere
};

} // namespace zw
