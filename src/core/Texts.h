#pragma once

#include <QString>

// Texts of the platform layer that the user reads. Each is written once here.
namespace zw::Texts {

inline const QString ApplicationTitle = QStringLiteral("Zeilenwerk");
inline const QString ButtonOk = QStringLiteral("OK");
inline const QString ButtonYes = QStringLiteral("&Ja");
inline const QString ButtonNo = QStringLiteral("&Nein");
inline const QString ButtonCancel = QStringLiteral("Abbrechen");
inline const QString CaptionConfirm = QStringLiteral("Bestätigen");
inline const QString CaptionInformation = QStringLiteral("Information");
inline const QString CaptionError = QStringLiteral("Fehler");
inline const QString PrintingInProgress = QStringLiteral("Das Drucken ist im Gang");
inline const QString PrinterInvalid = QStringLiteral("Ausgewählter Drucker ist ungültig");
inline const QString NoDefaultPrinter =
    QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt");
inline const QString PrinterOperationUnavailable =
    QStringLiteral("Operation auf ausgewähltem Drucker nicht verfügbar");
inline const QString OutOfMemory = QStringLiteral("Zu wenig Arbeitsspeicher");
// %1: the value's name.
inline const QString RegistryBadType = QStringLiteral("Ungültiger Datentyp für '%1'");
inline const QString RegistryCannotGet = QStringLiteral("Konnte Daten für '%1' nicht holen");
inline const QString RegistryCannotSet = QStringLiteral("Konnte Daten für '%1' nicht setzen");

} // namespace zw::Texts
