#include "TextArea.h"

#include "ErrorBox.h"
#include "ShortcutDispatcher.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace zw {

TextArea::TextArea(const QString &name, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(name);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);

    // The selection stays highlighted while another window, such as the find
    // dialog, has the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    connect(document(), &QTextDocument::contentsChange, this, &TextArea::contentsChanged);
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { guarded(onSelectionChange); });
}

namespace {

// Lines joined into one block at most, and the length after which a block ends
// early, so that editing one line lays out only a little text again.
constexpr int linesPerBlock = 16;
constexpr qsizetype charsPerBlock = 2048;

// Turns most '\n' into U+2028; false, and nothing changed, when the text
// already holds a U+2028 of its own.
bool joinLines(QString &text)
{
    if (text.contains(QChar::LineSeparator))
        return false;
    QChar *c = text.data();
    const QChar *end = c + text.size();
    const QChar *blockStart = c;
    int lines = 0;
    for (; c != end; ++c) {
        if (*c != QLatin1Char('\n'))
            continue;
        if (++lines < linesPerBlock && c - blockStart < charsPerBlock) {
            *c = QChar::LineSeparator;
        } else {
            lines = 0;
            blockStart = c + 1;
        }
    }
    return true;
}

} // namespace

QString TextArea::text() const
{
    QString raw = rawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

QString TextArea::rawText() const
{
    // toPlainText() would turn U+00A0 into a space and U+2028 into a line break.
    QString raw = document()->toRawText();
    if (m_joinedLines) {
        auto *p = reinterpret_cast<char16_t *>(raw.data());
        std::replace(p, p + raw.size(), char16_t(QChar::LineSeparator), char16_t(QChar::ParagraphSeparator));
    }
    return raw;
}

bool TextArea::setText(QString text, const std::function<bool(int percent)> &progress)
{
    const bool joined = joinLines(text);

    // Built aside and swapped in whole: a stopped load leaves the old text.
    auto *doc = new QTextDocument(this);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(font());
    doc->setDocumentMargin(document()->documentMargin());
    doc->setDefaultTextOption(document()->defaultTextOption());
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    // Pieces end at a block break, so each is one run of whole blocks.
    constexpr qsizetype piece = 4 * 1024 * 1024;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = qMin(text.size(), pos + piece);
        if (end < text.size()) {
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), end);
            end = nl < 0 ? text.size() : nl + 1;
        }
        cursor.insertText(QStringView(text).mid(pos, end - pos).toString());
        pos = end;
        if (progress && !progress(int(pos * 100 / text.size()))) {
            delete doc;
            return false;
        }
    }
    text = QString();
    doc->setUndoRedoEnabled(true);

    const QPointer<QTextDocument> old = document();
    setDocument(doc);
    if (old && old != doc)
        delete old;
    connect(doc, &QTextDocument::contentsChange, this, &TextArea::contentsChanged);
    m_joinedLines = joined;
    m_modified = false;
    guarded(onChange);
    return true;
}

void TextArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_doubleClickPos = event->position().toPoint();
    m_doubleClickTime = QDateTime::currentMSecsSinceEpoch();
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void TextArea::mousePressEvent(QMouseEvent *event)
{
    // A third click selects one line, as it would with one line per block.
    const bool tripleClick =
        event->button() == Qt::LeftButton &&
        QDateTime::currentMSecsSinceEpoch() - m_doubleClickTime < QApplication::doubleClickInterval() &&
        (event->position().toPoint() - m_doubleClickPos).manhattanLength() < QApplication::startDragDistance();
    if (!tripleClick || !m_joinedLines) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    m_doubleClickTime = 0;
    QTextCursor cursor = cursorForPosition(event->position().toPoint());
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    const int inBlock = cursor.positionInBlock();
    const qsizetype start = inBlock == 0 ? 0 : text.lastIndexOf(QChar::LineSeparator, inBlock - 1) + 1;
    const qsizetype end = text.indexOf(QChar::LineSeparator, inBlock);
    // The line with its break; the document's last line has none.
    const int lineEnd = end >= 0 ? block.position() + int(end) + 1 : block.position() + block.length();
    cursor.setPosition(block.position() + int(start));
    cursor.setPosition(qMin(lineEnd, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    event->accept();
}

void TextArea::keyPressEvent(QKeyEvent *event)
{
    // Tab only moves the focus, also when there is nowhere else for it to go.
    const bool focusKey = (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
                          !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (focusKey) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // Shift+Enter would insert a U+2028, which a plain-text file does not know
    // as a line break.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextArea::clearText()
{
    setText(QString());
}

void TextArea::contentsChanged(int, int removed, int added)
{
    if (removed == 0 && added == 0)
        return;
    m_modified = true;
    guarded(onChange);
}

int TextArea::selStart() const
{
    return textCursor().selectionStart();
}

int TextArea::selLength() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void TextArea::setSelection(int start, int length)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool TextArea::wordWrap() const
{
    return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TextArea::setWordWrap(bool wrap)
{
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

QColor TextArea::textColor() const
{
    return palette().color(QPalette::Text);
}

void TextArea::setTextColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

QColor TextArea::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void TextArea::setBackgroundColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

void TextArea::contextMenuEvent(QContextMenuEvent *event)
{
    if (!openPopupMenu(this, event->globalPos()))
        event->ignore();
}

} // namespace zw
