#pragma once

#include "text/TextBuffer.h"

#include <QString>

namespace zw {

class TextArea;

// The text area as assistive technology sees it: an editable multi-line
// text with caret, selection and the text around any offset. The text area
// tells it of every change through these calls; they do nothing while no
// assistive tool listens.
void installTextAreaAccessibility();
// The whole text before a new one is swapped in, when anyone listens.
QString textAreaReplacing(const TextArea *area);
void textAreaReplaced(TextArea *area, const QString &oldText);
void textAreaAboutToChange(TextArea *area, int position, int count);
void textAreaChanged(TextArea *area, const TextBuffer::Change &change);
void textAreaCaretMoved(TextArea *area);
void textAreaSelectionChanged(TextArea *area);
void textAreaStateChanged(TextArea *area);

} // namespace zw
