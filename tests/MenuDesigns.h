// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The design of every menu and its items, shared by the tests of the menus
// and of what assistive technology reads from them.
#include <QList>
#include <QString>

namespace testing {

// Holds the menus as plain data to check real ones against: six titles of the menu bar and the
// context menu, each with its rows in order. menuDesigns() hands out the one table, and the flags
// are bits that combine in a row's last field. A row gives the state by design; two things depend
// on the surroundings and need a look beyond Disabled and Hidden: SessionCommand marks rows that a
// login manager decides on, and needsPrinter() names items whose rows say nothing of a printer.
// Drucken, for example, has flags of 0 although it is disabled without one.
enum ItemFlag
{
    Disabled = 1,
    // Goes with Checkable in this table: Symbolleiste has 8 | 2 = 10.
    Checked = 2,
    // F12Key and F1Key are hidden yet have a shortcut, which works because the search for a key
    // does not ask whether an item is visible.
    Hidden = 4,
    Checkable = 8,
    // Hidden at start-up where no login manager answers, as in the unit
    // tests, whose system bus is missing.
    SessionCommand = 16,
    // A mask to test with &, not a value to compare with: no row has both bits. Windowsbeenden
    // gives 16 & 20 = 16, F12Key 4 & 20 = 4, and either counts as hidden.
    HiddenAtStart = Hidden | SessionCommand
};

// The items the printer presence rule disables when no printer is installed;
// the unit tests run without a print system (CUPS_SERVER names no socket).
inline bool needsPrinter(const QString &name)
{
    // Whole names are compared, case included. "Print" is the name of no row below, so the rule
    // reaches beyond this table.
    return name == QLatin1String("Drucken") || name == QLatin1String("Druckereinrichtung") ||
           name == QLatin1String("Print");
}

// Rows are filled by position, so a field added anywhere but at the end shifts the values of every
// row.
struct ItemDesign
{
    // Unique over all menus, separators included: the context menu's copies end in 1, as Kopieren1
    // does for Kopieren.
    const char *name;
    const char *caption; // "-" for a separator
    // Empty for none, as in the whole context menu. Its items are searched before the menu bar, so
    // Strg+C passes them by and reaches Kopieren.
    const char *shortCut;
    const char *hint;
    // An int, because Checkable | Checked yields an int, which does not convert back to ItemFlag
    // by itself.
    int flags;
};

struct MenuDesign
{
    const char *name; // the title item; "PopupMenu" for the context menu
    // The & marks the access key. Look a menu up by name instead: Hilfe shows only "&?", and the
    // context menu has no caption.
    const char *caption;
    const char *hint;
    // Separators and hidden rows count in the index: Drucken is at 6, after F12Key at 4 and N1 at
    // 5.
    QList<ItemDesign> items;
};

const QList<MenuDesign> &menuDesigns()
{
    // Built at the first call and kept until the program ends, so references to its rows stay
    // valid between calls.
    static const QList<MenuDesign> designs{
        {"Datei",
         "&Datei",
         "Menüpunkte für Dateioperationen",
         {{"Neu", "&Neu", "Strg+N", "Sichert und löscht den Text", 0},
          {"Oeffnen", "&Öffnen...", "Strg+O", "Öffnet eine bestehende Datei", 0},
          {"Speichern", "&Speichern", "", "Speichert die geöffnete Datei", Disabled},
          {"Speichernunter", "Speichern &unter...", "Strg+S",
           "Speichert die geöffnete Datei unter einem neuen Namen", 0},
          {"F12Key", "F12Key", "F12", "", Hidden},
          {"N1", "-", "", "", 0},
          {"Drucken", "&Drucken...", "Strg+P", "Druckt die geöffnete Datei", 0},
          {"Druckereinrichtung", "Drucker&einrichtung...", "",
           "Öffnet das Dialogfeld zur Druckereinrichtung", 0},
          {"N2", "-", "", "", 0},
          {"Beenden", "&Beenden", "Alt+X", "Beendet den Editor", 0},
          {"N6", "-", "", "", SessionCommand},
          {"Windowsbeenden", "&Windows beenden", "", "Beendet die Windows-Sitzung", SessionCommand},
          {"Windowsneustarten", "Windows neust&arten", "", "Startet Windows neu", SessionCommand}}},
        {"Bearbeiten",
         "&Bearbeiten",
         "Optionen zur Texteditierung",
         {{"Rueckgaengig", "&Rückgängig", "Strg+Z", "Widerruft die letzte Änderung", Disabled},
          {"N3", "-", "", "", 0},
          {"Ausschneiden", "&Ausschneiden", "Strg+X",
           "Löscht den markierten Text und fügt ihn in die Zwischenablage ein", Disabled},
          {"Kopieren", "&Kopieren", "Strg+C", "Kopiert den markierten Text in die Zwischenablage",
           Disabled},
          {"Einfuegen", "&Einfügen", "Strg+V", "Fügt den Inhalt der Zwischenablage in den Text ein",
           Disabled},
          {"EmptyClipboard", "Zwischenablage &löschen", "", "Löscht den Inhalt der Zwischenablage",
           Disabled},
          {"N4", "-", "", "", 0},
          {"Allesauswaehlen", "Alles aus&wählen", "Strg+A", "Markiert den kompletten Text", 0},
          {"N5", "-", "", "", 0},
          {"Zeilenumbruch", "&Zeilenumbruch", "Strg+W", "Bricht den Text am Zeilenende um",
           Checkable},
          {"Schreibschutz", "&Schreibschutz", "Strg+R", "Verhindert Änderungen am Text", Checkable},
          {"N9", "-", "", "", 0},
          {"SavePrefs", "E&instellungen sichern", "", "Sichert die Programmeinstellungen", 0}}},
        {"Suchen",
         "&Suchen",
         "Menüpunkte zum Suchen von Text",
         {{"Search", "&Suchen...", "Strg+F", "Öffnet das Suchen-Dialogfeld", 0},
          {"Weitersuchen", "&Weitersuchen", "F3",
           "Sucht nach dem nächsten Vorkommen des gesuchten Texts", 0}}},
        {"Format",
         "&Format",
         "Optionen zur Textformatierung",
         {{"Schriftart", "&Schriftart...", "", "Auswahl der Schriftart", 0},
          {"Schriftfarbe", "S&chriftfarbe...", "", "Auswahl der Schriftfarbe", 0},
          {"Fett", "&Fett", "", "Fett", Checkable},
          {"Kursiv", "&Kursiv", "", "Kursiv", Checkable},
          {"Unterstrichen", "&Unterstrichen", "", "Unterstrichen", Checkable},
          {"Durchgestrichen", "&Durchgestrichen", "", "Durchgestrichen", Checkable}}},
        {"Ansicht",
         "&Ansicht",
         "Optionen zur Programmoberfläche",
         {{"Symbolleiste", "&Symbolleiste", "", "Blendet die Symbolleiste ein/aus",
           Checkable | Checked},
          {"Statusleiste", "S&tatusleiste", "", "Blendet die Statusleiste ein/aus",
           Checkable | Checked}}},
        {"Hilfe",
         "&?",
         "",
         {{"Info", "Inf&o...", "", "Info über den Editor", 0},
          {"F1Key", "F1Key", "F1", "", Hidden}}},
        {"PopupMenu",
         "",
         "",
         {{"Rueckgaengig1", "&Rückgängig", "", "Widerruft die letzte Änderung", Disabled},
          {"N7", "-", "", "", 0},
          {"Ausschneiden1", "&Ausschneiden", "",
           "Löscht den markierten Text und fügt ihn in die Zwischenablage ein", Disabled},
          {"Kopieren1", "&Kopieren", "", "Kopiert den markierten Text in die Zwischenablage",
           Disabled},
          {"Einfuegen1", "&Einfügen", "", "Fügt den Inhalt der Zwischenablage in den Text ein",
           Disabled},
          {"EmptyClipboard1", "Zwischenablage &löschen", "", "Löscht den Inhalt der Zwischenablage",
           Disabled},
          {"N8", "-", "", "", 0},
          {"Allesauswaehlen1", "Alles aus&wählen", "", "Markiert den kompletten Text", 0},
          {"N10", "-", "", "", 0},
          {"Zeilenumbruch1", "&Zeilenumbruch", "", "Bricht den Text am Zeilenende um", Checkable},
          {"Schreibschutz1", "&Schreibschutz", "", "Verhindert Änderungen am Text", Checkable}}},
    };
    return designs;
}

} // namespace testing
