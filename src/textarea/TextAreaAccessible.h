// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace zw {

// The text area as assistive technology sees it: an editable multi-line
// text with caret, selection and the text around any offset. Installed once
// at start-up; the text area posts its own events.
void installTextAreaAccessibility();

// The text as assistive technology gets it: each control character but tab
// and line break as a visible stand-in of the same length, since D-Bus
// strings end at a NUL and readers skip the rest unheard.
QString accessibleText(QString text);

} // namespace zw
