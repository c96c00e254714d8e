// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar, the context menu and the commands that only pass a command on.
#include "TextForm.h"

#include "about/AboutBox.h"
#include "dialogs/FindDialog.h"
#include "widgets/ApplicationHint.h"
#include "widgets/MenuItem.h"

#include <QMenu>
#include <QMenuBar>

using zw::MenuItem;
using zw::KeyCode::alt;
using zw::KeyCode::ctrl;
using zw::KeyCode::functionKey;

namespace {

// Filled by position at each call, so the order of the fields matters. The texts are UTF-8 and are
// converted with fromUtf8, which keeps the umlauts intact.
struct ItemDesign
{
    const char *name;
    // An ampersand marks the letter used as the keyboard mnemonic; "-" is passed for the entries
    // between groups.
    const char *caption;
    const char *hint;
    // 0 is passed for an item without a shortcut.
    zw::ShortCut shortCut;
    // Can carry a check mark, checked or not.
    bool checkable = false;
};

// The order of the calls is the order in the menu. QMenu::addAction does not take ownership of the
// item, which is why the owner is passed to the constructor separately.
MenuItem *addItem(QMenu *menu, QObject *owner, const ItemDesign &design)
{
    auto *item =
        new MenuItem(QString::fromUtf8(design.name), QString::fromUtf8(design.caption), owner);
    item->setHint(QString::fromUtf8(design.hint));
    item->setShortCut(design.shortCut);
    item->setCheckable(design.checkable);
    menu->addAction(item);
    return item;
}

// The title is itself an item, with a menu attached to it. The design's shortcut and checkable
// fields are not used here.
MenuItem *addMenu(QMenuBar *bar, QWidget *owner, const ItemDesign &design)
{
    auto *title =
        new MenuItem(QString::fromUtf8(design.name), QString::fromUtf8(design.caption), owner);
    title->setHint(QString::fromUtf8(design.hint));
    auto *menu = new zw::Menu(owner);
    // For example, "Datei" names the title and "DateiMenu" the menu that opens below it.
    menu->setObjectName(QString::fromUtf8(design.name) + QStringLiteral("Menu"));
    title->setMenu(menu);
    bar->addAction(title);
    return title;
}

} // namespace

// Has to run before connectFormatCommands, connectPrefsCommands, createPrinting and LoadPrefs,
// which all use the items created here.
void TTextForm::createMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // On desktops with a global menu bar Qt would otherwise move the menus out of the window.
    MainMenu->setNativeMenuBar(false);
    setMenuBar(MainMenu);

    Datei = addMenu(MainMenu, this, {"Datei", "&Datei", "Menüpunkte für Dateioperationen", 0});
    QMenu *m = Datei->menu();
    Neu = addItem(m, this, {"Neu", "&Neu", "Sichert und löscht den Text", ctrl('N')});
    Oeffnen =
        addItem(m, this, {"Oeffnen", "&Öffnen...", "Öffnet eine bestehende Datei", ctrl('O')});
    Speichern = addItem(m, this, {"Speichern", "&Speichern", "Speichert die geöffnete Datei", 0});
    // Ctrl+S belongs to Save As; the plain save command above has no shortcut.
    Speichernunter = addItem(m, this,
                             {"Speichernunter", "Speichern &unter...",
                              "Speichert die geöffnete Datei unter einem neuen Namen", ctrl('S')});
    // Carries F12 as a second key for Save As. It is hidden below, so the menu does not list the
    // command twice.
    F12Key = addItem(m, this, {"F12Key", "F12Key", "", functionKey(12)});
    N1 = addItem(m, this, {"N1", "-", "", 0});
    Drucken = addItem(m, this, {"Drucken", "&Drucken...", "Druckt die geöffnete Datei", ctrl('P')});
    Druckereinrichtung = addItem(m, this,
                                 {"Druckereinrichtung", "Drucker&einrichtung...",
                                  "Öffnet das Dialogfeld zur Druckereinrichtung", 0});
    N2 = addItem(m, this, {"N2", "-", "", 0});
    Beenden = addItem(m, this, {"Beenden", "&Beenden", "Beendet den Editor", alt('X')});
    N6 = addItem(m, this, {"N6", "-", "", 0});
    Windowsbeenden =
        addItem(m, this, {"Windowsbeenden", "&Windows beenden", "Beendet die Windows-Sitzung", 0});
    Windowsneustarten =
        addItem(m, this, {"Windowsneustarten", "Windows neust&arten", "Startet Windows neu", 0});
    Speichern->setEnabled(false);
    F12Key->setVisible(false);

    Bearbeiten =
        addMenu(MainMenu, this, {"Bearbeiten", "&Bearbeiten", "Optionen zur Texteditierung", 0});
    // The variable m is reused for each menu. Without this line the following items would land in
    // the file menu.
    m = Bearbeiten->menu();
    Rueckgaengig = addItem(
        m, this, {"Rueckgaengig", "&Rückgängig", "Widerruft die letzte Änderung", ctrl('Z')});
    N3 = addItem(m, this, {"N3", "-", "", 0});
    Ausschneiden =
        addItem(m, this,
                {"Ausschneiden", "&Ausschneiden",
                 "Löscht den markierten Text und fügt ihn in die Zwischenablage ein", ctrl('X')});
    Kopieren = addItem(
        m, this,
        {"Kopieren", "&Kopieren", "Kopiert den markierten Text in die Zwischenablage", ctrl('C')});
    Einfuegen = addItem(m, this,
                        {"Einfuegen", "&Einfügen",
                         "Fügt den Inhalt der Zwischenablage in den Text ein", ctrl('V')});
    EmptyClipboard = addItem(
        m, this,
        {"EmptyClipboard", "Zwischenablage &löschen", "Löscht den Inhalt der Zwischenablage", 0});
    N4 = addItem(m, this, {"N4", "-", "", 0});
    Allesauswaehlen =
        addItem(m, this,
                {"Allesauswaehlen", "Alles aus&wählen", "Markiert den kompletten Text", ctrl('A')});
    N5 = addItem(m, this, {"N5", "-", "", 0});
    // The last argument makes the item checkable, and it starts unchecked. ZeilenumbruchClick
    // relies on that, as it only flips the check.
    Zeilenumbruch = addItem(
        m, this,
        {"Zeilenumbruch", "&Zeilenumbruch", "Bricht den Text am Zeilenende um", ctrl('W'), true});
    Schreibschutz = addItem(
        m, this,
        {"Schreibschutz", "&Schreibschutz", "Verhindert Änderungen am Text", ctrl('R'), true});
    N9 = addItem(m, this, {"N9", "-", "", 0});
    SavePrefs = addItem(
        m, this, {"SavePrefs", "E&instellungen sichern", "Sichert die Programmeinstellungen", 0});
    // These commands start disabled and must be enabled before they can be used. Allesauswaehlen
    // is not in the list and works from the start.
    for (MenuItem *item : {Rueckgaengig, Ausschneiden, Kopieren, Einfuegen, EmptyClipboard})
        item->setEnabled(false);

    Suchen = addMenu(MainMenu, this, {"Suchen", "&Suchen", "Menüpunkte zum Suchen von Text", 0});
    m = Suchen->menu();
    Search = addItem(m, this, {"Search", "&Suchen...", "Öffnet das Suchen-Dialogfeld", ctrl('F')});
    Weitersuchen =
        addItem(m, this,
                {"Weitersuchen", "&Weitersuchen",
                 "Sucht nach dem nächsten Vorkommen des gesuchten Texts", functionKey(3)});

    Format = addMenu(MainMenu, this, {"Format", "&Format", "Optionen zur Textformatierung", 0});
    m = Format->menu();
    Schriftart = addItem(m, this, {"Schriftart", "&Schriftart...", "Auswahl der Schriftart", 0});
    Schriftfarbe =
        addItem(m, this, {"Schriftfarbe", "S&chriftfarbe...", "Auswahl der Schriftfarbe", 0});
    // The four styles start unchecked, which toggleStyle reads as "off": the first click on each
    // turns its style on.
    Fett = addItem(m, this, {"Fett", "&Fett", "Fett", 0, true});
    Kursiv = addItem(m, this, {"Kursiv", "&Kursiv", "Kursiv", 0, true});
    Unterstrichen = addItem(m, this, {"Unterstrichen", "&Unterstrichen", "Unterstrichen", 0, true});
    Durchgestrichen =
        addItem(m, this, {"Durchgestrichen", "&Durchgestrichen", "Durchgestrichen", 0, true});

    Ansicht =
        addMenu(MainMenu, this, {"Ansicht", "&Ansicht", "Optionen zur Programmoberfläche", 0});
    m = Ansicht->menu();
    Symbolleiste = addItem(
        m, this, {"Symbolleiste", "&Symbolleiste", "Blendet die Symbolleiste ein/aus", 0, true});
    Statusleiste = addItem(
        m, this, {"Statusleiste", "S&tatusleiste", "Blendet die Statusleiste ein/aus", 0, true});
    // Both bars count as shown at first. LoadPrefs clears a check only when it hides the bar, so
    // these two lines must run before it.
    Symbolleiste->setChecked(true);
    Statusleiste->setChecked(true);

    Hilfe = addMenu(MainMenu, this, {"Hilfe", "&?", "", 0});
    m = Hilfe->menu();
    Info = addItem(m, this, {"Info", "Inf&o...", "Info über den Editor", 0});
    // Works like F12Key: a hidden item that brings the F1 key to InfoClick.
    F1Key = addItem(m, this, {"F1Key", "F1Key", "", functionKey(1)});
    F1Key->setVisible(false);

    // Comes after the last addMenu, so the bar is complete when it is handed over.
    zw::ApplicationHint::instance().watchMenuBar(MainMenu);

    // Not every item gets its handler here: connectFormatCommands sets those for font, colour,
    // styles, wrap and read-only, createPrinting the two printer commands and connectPrefsCommands
    // the one for SavePrefs.
    Neu->onClick = [this] { NeuClick(); };
    Oeffnen->onClick = [this] { OeffnenClick(); };
    Speichern->onClick = [this] { SpeichernClick(); };
    Speichernunter->onClick = [this] { SpeichernunterClick(); };
    F12Key->onClick = [this] { SpeichernunterClick(); };
    Beenden->onClick = [this] { BeendenClick(); };
    Windowsbeenden->onClick = [this] { WindowsbeendenClick(); };
    Windowsneustarten->onClick = [this] { WindowsneustartenClick(); };
    Search->onClick = [this] { SearchClick(); };
    Weitersuchen->onClick = [this] { WeitersuchenClick(); };
    Symbolleiste->onClick = [this] { SymbolleisteClick(); };
    Statusleiste->onClick = [this] { StatusleisteClick(); };
    Info->onClick = [this] { InfoClick(); };
    F1Key->onClick = [this] { InfoClick(); };
}

// Repeats the editing commands as separate items without shortcuts, because in Qt a key held by
// two active actions is ambiguous and triggers neither. Must run before connectFormatCommands,
// which sets handlers on two of these items.
void TTextForm::createContextMenu()
{
    PopupMenu = new zw::Menu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QMenu *m = PopupMenu;
    Rueckgaengig1 =
        addItem(m, this, {"Rueckgaengig1", "&Rückgängig", "Widerruft die letzte Änderung", 0});
    N7 = addItem(m, this, {"N7", "-", "", 0});
    Ausschneiden1 =
        addItem(m, this,
                {"Ausschneiden1", "&Ausschneiden",
                 "Löscht den markierten Text und fügt ihn in die Zwischenablage ein", 0});
    Kopieren1 =
        addItem(m, this,
                {"Kopieren1", "&Kopieren", "Kopiert den markierten Text in die Zwischenablage", 0});
    Einfuegen1 = addItem(
        m, this,
        {"Einfuegen1", "&Einfügen", "Fügt den Inhalt der Zwischenablage in den Text ein", 0});
    EmptyClipboard1 = addItem(
        m, this,
        {"EmptyClipboard1", "Zwischenablage &löschen", "Löscht den Inhalt der Zwischenablage", 0});
    N8 = addItem(m, this, {"N8", "-", "", 0});
    Allesauswaehlen1 = addItem(
        m, this, {"Allesauswaehlen1", "Alles aus&wählen", "Markiert den kompletten Text", 0});
    N10 = addItem(m, this, {"N10", "-", "", 0});
    Zeilenumbruch1 = addItem(
        m, this, {"Zeilenumbruch1", "&Zeilenumbruch", "Bricht den Text am Zeilenende um", 0, true});
    // SchreibschutzClick takes its decision from this item's check, so it must start unchecked
    // while the text can be edited.
    Schreibschutz1 = addItem(
        m, this, {"Schreibschutz1", "&Schreibschutz", "Verhindert Änderungen am Text", 0, true});
    // The counterparts of the five items that createMenus disables. Enabling one in the menu bar
    // does not enable its twin here.
    for (MenuItem *item : {Rueckgaengig1, Ausschneiden1, Kopieren1, Einfuegen1, EmptyClipboard1})
        item->setEnabled(false);
    zw::ApplicationHint::instance().watchMenu(PopupMenu);
}

// close() sends the window a close event, which can still be refused, whereas quitting the
// application outright would not ask this way.
void TTextForm::BeendenClick()
{
    close();
}

void TTextForm::SearchClick()
{
    FindDialog->execute();
}

void TTextForm::InfoClick()
{
    ShowAbout(AboutBox);
}

// Without a box the command does nothing. With one, exec returns only after the box has been
// closed.
void TTextForm::ShowAbout(TAboutBox *box)
{
    if (box)
        box->exec();
}
