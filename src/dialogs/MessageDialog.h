// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace zw {

// Results carry the platform's dialog result numbers.
enum class DialogResult
{
    Abbrechen = 2,
    Ja = 6,
    Nein = 7
};

// The default sound that precedes the program's own questions and notices.
void messageBeep();

// Confirmation box: caption "Bestätigen", question icon, "&Ja" (default),
// "&Nein", "Abbrechen" (Escape and the close button); centred on the screen.
DialogResult confirmYesNoCancel(const QString &text);

// The same with "&Ja" (default) and "Abbrechen" only; `name` is its objectName.
DialogResult confirmYesCancel(const QString &name, const QString &text);

// What Escape and the box's close button do in askYesNo.
enum class EscapeAnswer
{
    Nein,
    // Nothing: the user has to choose, where "&Nein" throws something away.
    Nothing
};

// Question with caption "Zeilenwerk", question icon, "&Ja" and "&Nein";
// `defaultAnswer` (Ja or Nein) is the default button; `name` is its objectName.
DialogResult askYesNo(const QString &name, const QString &text, DialogResult defaultAnswer,
                      EscapeAnswer escape = EscapeAnswer::Nein);

enum class NoticeIcon
{
    Information,
    Warning
};

// Notice with caption "Zeilenwerk" and one "OK" (Enter and Escape).
void showNotice(const QString &name, const QString &text, NoticeIcon icon);

// Notice with caption "Information" and one "OK".
void showInformation(const QString &text);

// Notice with caption "Fehler", the error icon and one "OK" (Enter and Escape).
void showError(const QString &text);

} // namespace zw
