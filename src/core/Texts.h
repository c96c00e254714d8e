// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Texts of the platform layer that the user reads. Each is written once here.
// Tables that pair a name with a value (key names, the basic colours, the font
// styles in the order bold and italic combine) stay beside the rule they serve.
namespace zw::Texts {

inline const QString ApplicationTitle = QStringLiteral("Zeilenwerk");
inline const QString ButtonOk = QStringLiteral("OK");
inline const QString ButtonYes = QStringLiteral("&Ja");
inline const QString ButtonNo = QStringLiteral("&Nein");
inline const QString ButtonCancel = QStringLiteral("Abbrechen");
inline const QString CaptionConfirm = QStringLiteral("Bestätigen");
inline const QString CaptionInformation = QStringLiteral("Information");
inline const QString CaptionError = QStringLiteral("Fehler");

inline const QString OutOfMemory = QStringLiteral("Zu wenig Arbeitsspeicher");

// %1: the file's path.
inline const QString FileCannotOpen = QStringLiteral("Datei %1 kann nicht geöffnet werden");
inline const QString FileCannotCreate = QStringLiteral("Datei %1 kann nicht erstellt werden");
inline const QString FileLoading = QStringLiteral("Datei %1 wird geladen...");
inline const QString FileReadOnly = QStringLiteral(
    "%1\nDiese Datei ist schreibgeschützt.\nVerwenden Sie einen anderen Dateinamen.");
inline const QString StreamSaveFailed = QStringLiteral("Das Speichern des Streams ist mißlungen");

inline const QString PrintingInProgress = QStringLiteral("Das Drucken ist im Gang");
inline const QString PrintProgress = QStringLiteral("Der Text wird gedruckt …");
inline const QString PrinterInvalid = QStringLiteral("Ausgewählter Drucker ist ungültig");
inline const QString NoDefaultPrinter =
    QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt");
inline const QString PrinterOperationUnavailable =
    QStringLiteral("Operation auf ausgewähltem Drucker nicht verfügbar");

// %1: the value's name.
inline const QString RegistryBadType = QStringLiteral("Ungültiger Datentyp für '%1'");
inline const QString RegistryCannotGet = QStringLiteral("Konnte Daten für '%1' nicht holen");
inline const QString RegistryCannotSet = QStringLiteral("Konnte Daten für '%1' nicht setzen");

// The modifiers of a shortcut's text, as in "Umsch+Strg+F1".
inline const QString ShortcutShift = QStringLiteral("Umsch+");
inline const QString ShortcutCtrl = QStringLiteral("Strg+");
inline const QString ShortcutAlt = QStringLiteral("Alt+");

inline const QString TextAreaName = QStringLiteral("Textbereich");

inline const QString FindCaption = QStringLiteral("Suchen");
inline const QString FindLabel = QStringLiteral("Suchen &nach:");
inline const QString FindNext = QStringLiteral("&Weitersuchen");

inline const QString PrinterSetupCaption = QStringLiteral("Druckereinrichtung");
inline const QString PrinterSetupPrinter = QStringLiteral("&Drucker:");
inline const QString PrinterSetupPaper = QStringLiteral("&Papier:");
inline const QString PrinterSetupOrientation = QStringLiteral("Ausrichtung");
inline const QString PrinterSetupPortrait = QStringLiteral("&Hochformat");
inline const QString PrinterSetupLandscape = QStringLiteral("&Querformat");

// The font dialog's caption is also the name of its face field.
inline const QString FontFace = QStringLiteral("Schriftart");
inline const QString FontFaceLabel = QStringLiteral("&Schriftart:");
inline const QString FontStyle = QStringLiteral("Schriftschnitt");
inline const QString FontStyleLabel = QStringLiteral("Schrift&schnitt:");
inline const QString FontSize = QStringLiteral("Größe");
inline const QString FontSizeLabel = QStringLiteral("&Größe:");
inline const QString FontEffects = QStringLiteral("Effekte");
inline const QString FontStrikeOut = QStringLiteral("&Durchgestrichen");
inline const QString FontUnderline = QStringLiteral("&Unterstrichen");
inline const QString FontColor = QStringLiteral("Farbe");
inline const QString FontColorLabel = QStringLiteral("&Farbe:");
// The sample's frame and the sample's name.
inline const QString FontSample = QStringLiteral("Beispiel");
inline const QString FontSampleText = QStringLiteral("AaBbYyZz");

} // namespace zw::Texts
