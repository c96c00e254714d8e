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

// Notice with caption "Information" and one "OK".
void showInformation(const QString &text);

// Notice with caption "Fehler", the error icon and one "OK" (Enter and Escape).
void showError(const QString &text);

} // namespace zw
