#pragma once

namespace zw {

// The text area as assistive technology sees it: an editable multi-line
// text with caret, selection and the text around any offset. Installed once
// at start-up; the text area posts its own events.
void installTextAreaAccessibility();

} // namespace zw
