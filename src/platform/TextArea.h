#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace zw {

// The one text area: a plain-text editor with one font and one colour for
// the whole text and a sticky modified flag. Its interface stays narrow, as
// it is the one place a faster text engine could later take over.
class TextArea : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextArea(const QString &name, QWidget *parent = nullptr);

    // The whole text with '\n' line breaks.
    QString text() const;
    // The whole text with line breaks as U+2029 (or '\n'), for saving without
    // another pass over the whole text.
    QString rawText() const;
    // Replaces the whole text ('\n' line breaks); the modified flag and the undo
    // history are cleared. `progress` hears the percentage built so far and
    // may answer false to stop: then nothing changed, and false is returned.
    bool setText(QString text, const std::function<bool(int percent)> &progress = {});
    void clearText();

    // Set by every edit and kept until cleared, even when undo returns to the
    // saved text.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    int selStart() const;
    int selLength() const;
    void setSelection(int start, int length);

    bool wordWrap() const;
    void setWordWrap(bool wrap);

    QColor textColor() const;
    void setTextColor(const QColor &color);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);

    std::function<void()> onChange;
    std::function<void()> onSelectionChange;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void contentsChanged(int position, int removed, int added);

    bool m_modified = false;
    // The document keeps a few lines per block, joined by U+2028: a million
    // blocks cost QTextDocument seconds to build, a few thousand almost
    // nothing. Off when the text itself holds U+2028, which must survive.
    bool m_joinedLines = true;
    // Where the last double-click was, to know a third click.
    QPoint m_doubleClickPos;
    qint64 m_doubleClickTime = 0;
};

} // namespace zw
