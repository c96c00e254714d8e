// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/Session.h"
#include "files/FileIdentity.h"
#include "files/TextFileCodec.h"
#include "widgets/BarLayout.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QMenuBar;
class QSessionManager;
class QTimer;

namespace zw {
class ClipboardWatch;
class ColorDialog;
class EditJournal;
class FileDialog;
class FontDialog;
class FindDialog;
class Printing;
class ImageList;
class MenuItem;
class StatusBar;
class TextArea;
class ToolBar;
class ToolButton;
} // namespace zw

class TAboutBox;

// Values shared by the handlers of the editor, one of each for the program.
namespace Editor {
inline const QString TitleText = QStringLiteral("Zeilenwerk");
extern QString ProgramDir;
extern qint32 SearchPos;
} // namespace Editor

// The main window. Its members are its components, named as in the window's
// design, and its handlers; the handlers live in one file per subsystem.
class TTextForm : public QMainWindow
{
    Q_OBJECT
public:
    // `arguments` are the program's own, without the program and Qt's options.
    explicit TTextForm(const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TTextForm() override;

    // Components, in the order of the design.
    zw::TextArea *Richedit;

    QMenuBar *MainMenu;
    zw::MenuItem *Datei, *Neu, *Oeffnen, *Speichern, *Speichernunter, *F12Key, *N1, *Drucken,
        *Druckereinrichtung, *N2, *Beenden, *N6, *Windowsbeenden, *Windowsneustarten;
    zw::MenuItem *Bearbeiten, *Rueckgaengig, *N3, *Ausschneiden, *Kopieren, *Einfuegen,
        *EmptyClipboard, *N4, *Allesauswaehlen, *N5, *Zeilenumbruch, *Schreibschutz, *N9,
        *SavePrefs;
    zw::MenuItem *Suchen, *Search, *Weitersuchen;
    zw::MenuItem *Format, *Schriftart, *Schriftfarbe, *Fett, *Kursiv, *Unterstrichen,
        *Durchgestrichen;
    zw::MenuItem *Ansicht, *Symbolleiste, *Statusleiste;
    zw::MenuItem *Hilfe, *Info, *F1Key;

    QMenu *PopupMenu;
    zw::MenuItem *Rueckgaengig1, *N7, *Ausschneiden1, *Kopieren1, *Einfuegen1, *EmptyClipboard1,
        *N8, *Allesauswaehlen1, *N10, *Zeilenumbruch1, *Schreibschutz1;

    zw::ToolBar *ToolBar;
    zw::ToolButton *New, *Open, *Save, *SaveAs, *Trenner1, *ExitButton, *Trenner2, *Print,
        *Trenner3, *Undo, *Cut, *Copy, *Paste, *Trenner4, *WordWrap, *Trenner5, *Font, *Color,
        *Trenner6, *Bold, *Italic, *Underline, *StrikeOut, *Trenner7, *ReadOnly;
    zw::ImageList *ToolbarImages;

    zw::StatusBar *StatusBar;

    QTimer *Clock;
    QTimer *CheckClp;
    // Armed by the start-up, gone after its one tick.
    QTimer *RegTimer = nullptr;

    zw::FileDialog *OpenDialog;
    zw::FileDialog *SaveDialog;
    zw::FindDialog *FindDialog;
    zw::FontDialog *FontDialog;
    zw::ColorDialog *ColorDialog;
    // The shared printer object with the print and printer setup dialogs.
    zw::Printing *Printer;

    // The About box the entry creates after this window.
    TAboutBox *AboutBox = nullptr;

    // Start-up.
    void FormCreate();
    void RegTimerTimer();
    // Called with each start-up step's name before the step runs, so a test
    // can follow the order and make a step fail.
    static inline std::function<void(const QString &step)> beforeStartUpStep;

    // Menus.
    void BeendenClick();
    void SearchClick();
    void InfoClick();
    void ShowAbout(TAboutBox *box);

    // Printing.
    void DruckenClick();
    void DruckereinrichtungClick();
    // Run once at start-up: without an installed printer the print commands
    // are disabled and the font dialog is to offer screen fonts only.
    void PrinterPresenceRule();
    // What the presence rule found: then the font dialog offers screen fonts only.
    bool noPrinterInstalled() const;

    // Find and find next.
    void FindDialogShow();
    void FindDialogFind();
    void WeitersuchenClick();
    static QString notFoundText(const QString &findText);

    // Toolbar.
    void ToolBarDblClick();
    void SymbolleisteClick();
    void OpenMouseDown(Qt::MouseButton button);
    void OpenMouseUp(Qt::MouseButton button);
    void ExitButtonMouseDown(Qt::MouseButton button);
    void ExitButtonMouseUp(Qt::MouseButton button);
    void PrintMouseDown(Qt::MouseButton button);
    void PrintMouseUp(Qt::MouseButton button);
    void ColorMouseDown(Qt::MouseButton button);
    void ColorMouseUp(Qt::MouseButton button);

    // Status bar, hints and clock.
    void FormResize();
    void DisplayHint();
    void ClockTimer();
    void StatusBarDblClick();
    void StatusleisteClick();

    // Document state.
    void RicheditChange();
    void MarkUnmodified();
    void SetTitle(const QString &fileName);
    enum class Answer
    {
        Ja,
        Nein,
        Abbrechen
    };
    Answer AskSaveChanges();

    // File commands.
    void NeuClick();
    void OeffnenClick();
    void SpeichernClick();
    void SpeichernunterClick();
    void FormCloseQuery(bool &canClose);
    void FormClose();
    // A file dropped on the text area from a file manager: opened as Open
    // opens the file its dialog chose.
    void RicheditFileDrop(const QString &fileName);

    // Clipboard and edit commands.
    void RueckgaengigClick();
    void AusschneidenClick();
    void KopierenClick();
    void EinfuegenClick();
    void AllesauswaehlenClick();
    void EmptyClipboardClick();
    void RicheditSelectionChange();
    void CheckClpTimer();
    void AppActivate();

    // Character formatting.
    void FettClick();
    void KursivClick();
    void UnterstrichenClick();
    void DurchgestrichenClick();
    void SchriftartClick();
    void SchriftfarbeClick();

    // Word wrap and read-only.
    void ZeilenumbruchClick();
    void SchreibschutzClick();

    // Settings.
    void InitPrefs();
    void LoadPrefs();
    void StorePrefs();
    void SavePrefsClick();
    // Session commands.
    void CheckSessionCommands();
    void WindowsbeendenClick();
    void WindowsneustartenClick();

    // The bars' edges.
    zw::BarLayout::Edge toolBarAlign() const;
    zw::BarLayout::Edge statusBarAlign() const;
    zw::BarLayout *barLayout() const { return m_bars; }

    // How the current file was stored, so saving writes it back that way.
    zw::TextFormat fileFormat() const { return m_fileFormat; }

    // Loads a whole file into the text area; the text area is touched only
    // once the whole file is read and decoded. False when the user stopped it.
    bool loadFile(const QString &fileName);

    // Recovery and outside changes. After the first paint: offers the edits
    // that a killed window left in its journal for the document of the
    // command line.
    void recoverAtStartUp();
    // On activation: asks once per change whether to reload a file that
    // another program changed.
    void checkOutsideChange();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Start-up steps that have no handler of their own.
    void setProgramDir();
    void bindApplicationEvents();
    void setHintTimings();
    void handleCommandLine();
    bool loadNamedFile(const QString &fileName);
    void resetSearchPos();
    void armRegTimer();

    // The close query as closing and the session's end run it; false also
    // when it failed or a load is running.
    bool closeAllowed();
    void commitSessionData(QSessionManager &manager);
    void endSession(zw::Session::End end);

    void createMenus();
    void createContextMenu();
    void createToolBar();
    void createStatusBar();
    void createDialogs();
    void createOtherDialogs();
    void createFindDialog();
    void createPrinting();
    // The search of the find dialog and of find next, from SearchPos on.
    void searchStep();
    void createTimers();
    void armClock();
    void connectEditCommands();
    void connectFormatCommands();
    void connectPrefsCommands();
    int textPointSize() const;
    // Save and Save As; false when nothing was written because a dialog was cancelled.
    bool saveDocument();
    bool saveDocumentAs();
    // False when the user stopped the save at the question about its encoding.
    bool saveTo(const QString &fileName);
    // Open's steps once its file is chosen: load, then the document state.
    void openChosen(const QString &fileName);
    // Runs the unsaved-changes prompt for New, Open and closing; false when
    // the calling command must stop.
    bool settleChanges();

    void recordEdit(int position, int removed, QStringView inserted);
    // False when the file changed on disk since it was loaded or saved and
    // the user does not want it overwritten.
    bool outsideChangeAllowsSave(const QString &fileName);
    void reloadFromDisk();
    // Names the backups that killed saves of the file left.
    void noteLeftBackups(const QString &fileName);

    zw::BarLayout *m_bars;
    zw::ClipboardWatch *m_clipboard;
    zw::TextFormat m_fileFormat;
    // While a file loads, the window must not close under it.
    bool m_loading = false;
    QStringList m_arguments;
    // The session manager was told the session may end; its quit request
    // then ends the program without closing the window.
    bool m_sessionMayEnd = false;
    zw::EditJournal *m_journal;
    // The current file as it was loaded or last saved, and the outside
    // change last asked about, so each is asked about once.
    zw::FileIdentity m_diskIdentity;
    zw::FileIdentity m_askedIdentity;
};
