#pragma once

#include "platform/BarLayout.h"
#include "platform/Session.h"
#include "platform/TextFileCodec.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QMenuBar;
class QSessionManager;
class QTimer;

namespace zw {
class FileDialog;
class FindDialog;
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
    // Armed by the start-up, gone after its one tick.
    QTimer *RegTimer = nullptr;

    zw::FileDialog *OpenDialog;
    zw::FileDialog *SaveDialog;
    zw::FindDialog *FindDialog;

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

    // Start-up steps whose commands are not here yet: each is called in its
    // place and does nothing until its command arrives.
    void CheckClpTimer();
    void AppActivate();
    void InitPrefs();
    void LoadPrefs();
    void PrinterPresenceRule();
    void DruckenClick();
    void UnterstrichenClick();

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
    void createTimers();
    // Save and Save As; false when nothing was written because a dialog was cancelled.
    bool saveDocument();
    bool saveDocumentAs();
    void saveTo(const QString &fileName);
    // Runs the unsaved-changes prompt for New, Open and closing; false when
    // the calling command must stop.
    bool settleChanges();

    zw::BarLayout *m_bars;
    zw::TextFormat m_fileFormat;
    // While a file loads, the window must not close under it.
    bool m_loading = false;
    QStringList m_arguments;
    // The session manager was told the session may end; its quit request
    // then ends the program without closing the window.
    bool m_sessionMayEnd = false;
};
