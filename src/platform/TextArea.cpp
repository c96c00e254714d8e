#include "TextArea.h"

#include "ErrorBox.h"
#include "ShortcutDispatcher.h"

#include <QContextMenuEvent>
#include <QTextBlock>
#include <QTextDocument>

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

QString TextArea::text() const
{
    QString raw = rawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

QString TextArea::rawText() const
{
    // toPlainText() would turn U+00A0 into a space and U+2028 into a line break.
    return document()->toRawText();
}

void TextArea::setText(const QString &text)
{
    m_replacing = true;
    document()->setUndoRedoEnabled(false);
    setPlainText(text);
    document()->setUndoRedoEnabled(true);
    m_replacing = false;
    m_modified = false;
    guarded(onChange);
}

void TextArea::clearText()
{
    setText(QString());
}

void TextArea::contentsChanged(int, int removed, int added)
{
    if (m_replacing || (removed == 0 && added == 0))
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
