// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextAreaAccessible.h"

#include "TextArea.h"
#include "text/TextBoundaries.h"

#include "core/Texts.h"

#include <QAccessibleWidget>
#include <QFontInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zw {

namespace {

// Answers assistive technology's questions about a TextArea and carries out its requests, through
// Qt's accessibility interfaces. Qt asks the factory for an interface once
// installTextAreaAccessibility has registered it; the object made then keeps no text or caret of
// its own, but reads both from the area at each call. The queries for text around an offset go
// through unitAt, which finds the bounds, and then through accessibleText, which masks control
// characters. That masking swaps one character for one, so offsets reported to a reader remain
// valid in the buffer. Changes go back through the area's setCaret and replaceText.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7f && u <= 0x9f);
}

// Formatted as Qt's own text widgets do, so that its AT-SPI bridge hands
// them on under the names readers know: family-name, size, weight, style,
// underline, fg-color.
QString lookAttributes(const QFont &font, const QColor &color)
{
    const auto line = [](bool on) {
        return on ? QStringLiteral("single") : QStringLiteral("none");
    };
    const QString style = font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                          : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                                : QStringLiteral("normal");
    // Each pair ends up as "name:value;" in this order. QFontInfo gives the family really in use,
    // which may be a substitute for the one asked for. The size is rounded to two decimals, so
    // 11.249 becomes "11.25pt"; the font must be sized in points, since pointSizeF is -1 for one
    // sized in pixels.
    const std::pair<const char *, QString> attributes[] = {
        {"font-family", QFontInfo(font).family()},
        {"font-size",
         QString::number(std::round(font.pointSizeF() * 100) / 100) + QLatin1String("pt")},
        // A number: the bridge drops "normal", and the font dialog offers
        // more weights than bold.
        {"font-weight", QString::number(font.weight())},
        {"font-style", style},
        {"text-underline-type", line(font.underline())},
        {"text-line-through-type", line(font.strikeOut())},
        {"color",
         QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue())},
    };
    QString result;
    for (const auto &[name, value] : attributes)
        result += QLatin1String(name) + u':' + value + u';';
    return result;
}

} // namespace

QString accessibleText(QString text)
{
    // The search uses const iterators, so text without control characters goes back without a copy
    // being made.
    const auto first = std::find_if(text.cbegin(), text.cend(), isControl);
    if (first == text.cend())
        return text;
    const qsizetype from = first - text.cbegin();
    // data() detaches the string from any other holder, which leaves iterators taken earlier
    // useless; hence the start is carried over as an index.
    QChar *data = text.data();
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t u = data[i].unicode();
        if (!isControl(data[i]))
            continue;
        // The code points from 0x2400 hold pictures of the C0 controls in the same order: NUL
        // becomes U+2400 and ESC (0x1B) U+241B. DEL has its picture at U+2421, and 0x80 to 0x9F
        // have none, so they become U+FFFD.
        if (u < 0x20)
            data[i] = QChar(0x2400 + u);
        else if (u == 0x7f)
            data[i] = QChar(0x2421);
        else
            data[i] = QChar::ReplacementCharacter;
    }
    return text;
}

class TextAreaAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit TextAreaAccessible(TextArea *area) : QAccessibleWidget(area, QAccessible::EditableText)
    {
    }

    // The cast holds because the factory makes this object for a TextArea and nothing else.
    TextArea *area() const { return static_cast<TextArea *>(widget()); }

    // The result is a bare void pointer, so each base must be cast to by name: with several bases
    // their addresses within the object differ, and a plain `this` would point at the wrong one.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.selectableText = true;
        s.editable = !area()->isReadOnly();
        s.readOnly = area()->isReadOnly();
        return s;
    }

    // A name set on the widget wins over the built-in one. The value is the entire text, masked
    // like the ranges below.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = area()->accessibleName();
            return name.isEmpty() ? Texts::TextAreaName : name;
        }
        if (t == QAccessible::Value)
            return accessibleText(area()->text());
        return QAccessibleWidget::text(t);
    }

    // Text interface.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is one selection at most, with index 0; any other index, or no selection, leaves
        // both offsets at 0.
        if (selectionIndex == 0 && area()->selLength() > 0) {
            *startOffset = area()->selStart();
            *endOffset = area()->selStart() + area()->selLength();
        }
    }
    int selectionCount() const override { return area()->selLength() > 0 ? 1 : 0; }
    // With room for a single selection, adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        // Caret and anchor on the same spot make an empty selection, so the caret stays where it
        // is.
        if (selectionIndex == 0)
            area()->setCaret(area()->caretPosition(), area()->caretPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // The caret goes to the end and the anchor to the start, as if the user had selected
        // forwards.
        if (selectionIndex == 0)
            area()->setCaret(endOffset, startOffset);
    }
    int cursorPosition() const override { return area()->caretPosition(); }
    void setCursorPosition(int position) override
    {
        area()->setCaret(position, position);
        // The position is read back from the area, so the view follows where the caret really is.
        area()->ensureVisible(area()->caretPosition());
    }
    QString text(int startOffset, int endOffset) const override
    {
        return accessibleText(area()->textRange(startOffset, endOffset - startOffset));
    }
    int characterCount() const override { return area()->length(); }
    QRect characterRect(int offset) const override
    {
        // The area answers in viewport coordinates while readers expect screen ones; only the
        // corner needs mapping.
        const QRect r = area()->characterRect(offset);
        return QRect(area()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        // A point outside the viewport gets -1 instead of the nearest character.
        const QPoint local = area()->viewport()->mapFromGlobal(point);
        if (!area()->viewport()->rect().contains(local))
            return -1;
        return area()->positionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The end is shown first and the start last, so that the start wins when the range is
        // larger than the view.
        area()->ensureVisible(std::clamp(endIndex, 0, area()->length()));
        area()->ensureVisible(std::clamp(startIndex, 0, area()->length()));
    }
    // One look for the whole text: every offset, the end included, has it.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset)
        *startOffset = 0;
        *endOffset = area()->length();
        return lookAttributes(area()->textFontInPoints(), area()->textColor());
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        const auto [from, to] = unitAt(offset, type);
        *startOffset = from;
        *endOffset = to;
        return accessibleText(area()->textRange(from, to - from));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        // The unit before is the one holding the character just ahead of this unit. In "ab\ncd",
        // the line at offset 4 starts at 3, so offset 2 is looked up and gives 0 to 3, "ab\n". At
        // the start of the text there is none, told by -1 for both offsets.
        const int start = unitAt(offset, type).first;
        if (start <= 0) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        return textAtOffset(start - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        // Units are half-open, so this one's end is an offset within the next. When it reaches the
        // end of the text nothing follows.
        const int end = unitAt(offset, type).second;
        if (end >= area()->length()) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        return textAtOffset(end, type, startOffset, endOffset);
    }

    // Editable text interface; read-only refuses through the area itself.
    void deleteText(int startOffset, int endOffset) override
    {
        area()->replaceText(startOffset, endOffset - startOffset, QString());
    }
    void insertText(int offset, const QString &text) override
    {
        area()->replaceText(offset, 0, text);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        area()->replaceText(startOffset, endOffset - startOffset, text);
    }

private:
    // The character, word, sentence or line around `offset`; a line with
    // its break, as a reader expects.
    std::pair<int, int> unitAt(int offset, QAccessible::TextBoundaryType type) const
    {
        const TextBuffer &buffer = area()->m_buffer;
        // Offsets come from outside the program, so they are brought into range before the line
        // lookup. The length itself stays allowed, as the caret can stand there.
        offset = std::clamp(offset, 0, buffer.length());
        const int line = buffer.lineAt(offset);
        const int lineStart = buffer.lineStart(line);
        const int lineEnd = buffer.lineEnd(line);
        switch (type) {
        case QAccessible::CharBoundary:
            return {offset,
                    std::min(buffer.length(), TextBoundaries(buffer).nextCharacter(offset))};
        case QAccessible::WordBoundary:
            return TextBoundaries(buffer).wordAt(offset);
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
            // The last line has no break to include: in "ab\ncd" the lines are 0 to 3 and 3 to 5.
            return {lineStart, line + 1 < buffer.lineCount() ? lineEnd + 1 : lineEnd};
        case QAccessible::NoBoundary:
            return {0, buffer.length()};
        case QAccessible::SentenceBoundary:
            break;
        }
        // A sentence is sought within its line and at most 1024 characters to either side, so a
        // huge line costs no more than a short one. A longer sentence is cut at the window's edge.
        const int from = std::max(lineStart, offset - 1024);
        const int to = std::min(lineEnd, offset + 1024);
        const QString window = buffer.text(from, to - from);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, window);
        const int at = offset - from;
        finder.setPosition(at);
        // An offset right at a boundary begins its own sentence; going back from there would
        // return the one before. Moving the finder changes its position, so it is set again before
        // looking for the end.
        qsizetype start = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
        finder.setPosition(at);
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it finds no boundary, in which case the window's edge stands
        // in. Its results count from the window, so `from` is added.
        return {from + int(std::max<qsizetype>(start, 0)), end < 0 ? to : from + int(end)};
    }
};

namespace {

// The meta-object must be TextArea's own, so a subclass is not served here. A null result tells Qt
// that this factory has nothing for the object.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (object && object->metaObject() == &TextArea::staticMetaObject)
        return new TextAreaAccessible(static_cast<TextArea *>(object));
    return nullptr;
}

} // namespace

void installTextAreaAccessibility()
{
    // A static local is initialised once, so calling this again does not register the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace zw
