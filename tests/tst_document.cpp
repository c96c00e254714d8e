// SPDX-License-Identifier: GPL-3.0-or-later
// The document's state and the file commands, driven through the real main
// window, Qt's own file dialogs and real files.
#include "TestSupport.h"

#include "dialogs/FileDialog.h"
#include "editor/TextForm.h"
#include "files/TextFileCodec.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::ModalScript;
using Step = ModalScript::Step;

namespace {

using testing::readBytes;
using testing::writeBytes;

// Drives the editor window through its menu items, tool buttons, keys and drops, then compares
// text, modified flag, caption, dialog names and the bytes on disk. A click that opens a modal
// dialog returns after the dialog has ended, so a test queues its answers in a ModalScript before
// the click, in the order the dialogs will appear, and checks the recorded names afterwards.
// init() and cleanup() give each run its own folder and window. The search position lies outside
// the window as Editor::SearchPos, so tests that check it set it themselves after opening a file.
const QString BriefText = QStringLiteral("Erste Zeile\nZweite Zeile\n");
const QString AntwortText = QStringLiteral("Antwort\n");
// Windows-1252 bytes for "Grüße", a break, "€ 5" and a break, both breaks CR LF. The literal is
// split before the "e" because a hex escape takes in all hex digits that follow; joined, \xdfe
// would be read as one number. A lone 0xFC cannot occur in UTF-8, so the file cannot pass as that.
const QByteArray Cp1252Bytes("Gr\xfc\xdf"
                             "e\r\n\x80 5\r\n");
const QString ModifiedMarker = QStringLiteral("Geändert");

// Presses the message box button with this object name.
Step press(const QString &buttonName)
{
    // The name is captured by value because the step runs after press() has returned. In a modal
    // without such a button the step clicks nothing.
    return [buttonName](QWidget *modal) {
        if (auto *button = modal->findChild<QPushButton *>(buttonName))
            button->click();
    };
}

// Escape: Abbrechen for a question, OK for a notice, cancel for a file dialog.
Step escape()
{
    return [](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); };
}

// Types `path` into a file dialog and accepts it, confirming a replacement.
// `onSelected` runs once the dialog has taken the name, before the program
// touches the file.
Step choose(const QString &path, std::function<void()> onSelected = {})
{
    // Both arguments are copied into the step, which outlives this call. The lookup by object name
    // works with Qt's own dialog widget; for any other modal the step returns without typing, so a
    // dialog out of turn is left unanswered rather than fed a path.
    return [path, onSelected](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        auto *edit =
            dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return;
        // The preset file's selection in the list would win over the typed name.
        if (auto *list = dialog->findChild<QListView *>(QStringLiteral("listView")))
            list->clearSelection();
        edit->setFocus();
        edit->setText(path);
        // Connected before Return is pressed, since the signal comes out while that key press is
        // being handled. Tests use it to change the file at a moment when the dialog's own checks
        // are already behind it.
        if (onSelected)
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                             [onSelected] { onSelected(); });
        // The replacement question opens inside the handling of Return, and the key press below
        // does not come back until it is answered. Its answer must therefore be scheduled
        // beforehand. It is scheduled just when the question is due: saving, with the file present
        // at this moment.
        if (dialog->acceptMode() == QFileDialog::AcceptSave && QFileInfo::exists(path))
            testing::whenModal([](QWidget *question) {
                if (auto *box = qobject_cast<QMessageBox *>(question))
                    box->button(QMessageBox::Yes)->click();
            });
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// The five controls the modified marker switches.
QList<bool> markerControls(const TTextForm &form)
{
    // The list keeps a fixed order, so one comparison with five equal values shows that no control
    // lags behind the others.
    return {form.Undo->isEnabled(), form.Rueckgaengig->isEnabled(), form.Rueckgaengig1->isEnabled(),
            form.Save->isEnabled(), form.Speichern->isEnabled()};
}

// Types at the end of the text; "\n" presses Return.
void typeAtEnd(TTextForm &form, const QString &text)
{
    // An empty selection at the end puts the caret there, so typing replaces nothing, whatever was
    // selected before.
    form.Richedit->setSelection(form.Richedit->length(), 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Return goes before each part but the first: "x\ny" splits into "x" and "y" and is typed
        // as x, Return, y. A text ending in "\n" leaves an empty last part, which gives the Return
        // and nothing more.
        if (i > 0)
            QTest::keyClick(form.Richedit, Qt::Key_Return);
        // The loop goes by UTF-16 units, so a character beyond U+FFFF, such as 😀, reaches the
        // editor as two key events with one surrogate half each. The UTF-32 row that types it
        // relies on the editor joining them.
        for (const QChar c : lines[i]) {
            // QTest::keyClicks takes Latin-1 only.
            QTest::sendKeyEvent(QTest::Click, form.Richedit, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
}

} // namespace

class TstDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modifiedMarkerFollowsEdits();
    void modifiedFlagSurvivesUndo();
    void confirmBoxLooks();
    void unsavedChangesPrompt_data();
    void unsavedChangesPrompt();
    void fileCommands_data();
    void fileCommands();
    void folderRule_data();
    void folderRule();
    void dialogsProposeNames();
    void saveUntitledAsksForName_data();
    void saveUntitledAsksForName();
    void saveAsAlwaysReachable_data();
    void saveAsAlwaysReachable();
    void openErrorChangesNothing_data();
    void openErrorChangesNothing();
    void droppedFileOpens_data();
    void droppedFileOpens();
    void saveErrorKeepsDocument_data();
    void saveErrorKeepsDocument();
    void fileSizeLimitKeepsDocument_data();
    void fileSizeLimitKeepsDocument();
    void failedSaveAsKeepsName();
    void windows1252RoundTrip_data();
    void windows1252RoundTrip();
    void eachLineKeepsItsBreak();
    void unencodableCharacterAsksFirst_data();
    void unencodableCharacterAsksFirst();
    void unchangedBytesComeBack_data();
    void unchangedBytesComeBack();
    void saveAsIntoMissingFolder();
    void closeWaitsForLoad();
    void cancelledLoadLetsCloseWork();
    void fileDialogFilters_data();
    void fileDialogFilters();

private:
    // Relative names live in the test's own folder; "" stays "".
    QString path(const QString &name) const
    {
        // QTemporaryDir::filePath() gives the folder itself for an empty name and refuses an
        // absolute one, so both are returned untouched before it is asked. That lets a data row
        // write "" for "no file name" and still pass it through path().
        if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
            return name;
        return m_dir->filePath(name);
    }
    // Opens a file through the Open command and its dialog.
    void open(const QString &name);

    // Declared before m_form so that, should both still be set at destruction, the window goes
    // before the folder its files are in.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTextForm> m_form;
};

void TstDocument::init()
{
    // QtTest calls this before each test function and again for each data row, so no row sees
    // files or edits of another. When a check in here fails, the test function is not run.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeBytes(path("a/Brief.txt"), BriefText.toUtf8());
    writeBytes(path("b/Antwort.txt"), AntwortText.toUtf8());
    writeBytes(path("w/Gruesse.txt"), Cp1252Bytes);
    // The folder c starts out empty. Save targets go there, and the filter test counts on finding
    // just the two files it adds.
    QVERIFY(QDir().mkpath(path("c")));
    QVERIFY(testing::openForm(m_form));
}

void TstDocument::cleanup()
{
    // The window goes first, while the files it has open still exist.
    m_form.reset();
    m_dir.reset();
}

void TstDocument::open(const QString &name)
{
    // Read before the click, because an edited document brings the unsaved-changes question ahead
    // of the dialog and the script needs a step for it. The answer is Nein, so opening through
    // this helper drops pending edits. The script ends with the helper, before a test sets up its
    // own.
    const bool modified = m_form->Richedit->isModified();
    ModalScript script(modified ? QList<Step>{press("Nein"), choose(path(name))}
                                : QList<Step>{choose(path(name))});
    m_form->Oeffnen->click();
    // A failed comparison marks the test as failed but returns from this helper alone; the calling
    // test goes on.
    QCOMPARE(m_form->OpenDialog->fileName(), path(name));
}

void TstDocument::modifiedMarkerFollowsEdits()
{
    TTextForm &form = *m_form;
    const QList<bool> off{false, false, false, false, false};
    const QList<bool> on{true, true, true, true, true};
    QCOMPARE(markerControls(form), off);
    QCOMPARE(form.StatusBar->panelText(1), QString());

    QTest::keyClicks(form.Richedit, "a");
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(markerControls(form), on);
    QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);

    // Clears the flag while the typed "a" stays in the text. The controls and the status panel
    // have to follow the flag, not whether the document is empty.
    form.MarkUnmodified();
    QVERIFY(!form.Richedit->isModified());
    QCOMPARE(markerControls(form), off);
    QCOMPARE(form.StatusBar->panelText(1), QString());

    // Replacing the text, as loading does, is a change with the flag false.
    form.Richedit->setText(QStringLiteral("geladen"));
    QCOMPARE(markerControls(form), off);
    QCOMPARE(form.StatusBar->panelText(1), QString());
}

void TstDocument::modifiedFlagSurvivesUndo()
{
    TTextForm &form = *m_form;
    open("a/Brief.txt");
    typeAtEnd(form, "z");
    // One undo takes back the single "z", so the text equals the file again. QTextDocument's own
    // flag would return to unmodified at this point; the editor's flag has to stay set, and the
    // marker with it.
    form.Richedit->undo();
    QCOMPARE(form.Richedit->text(), BriefText);
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(markerControls(form), QList<bool>({true, true, true, true, true}));
    QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);

    // Being modified, closing still asks.
    ModalScript script({press("Abbrechen")});
    // close() returns false when the window refuses the close event, which is what Abbrechen must
    // lead to.
    QVERIFY(!form.close());
    QCOMPARE(script.names(), QStringList{"ConfirmBox"});
}

void TstDocument::confirmBoxLooks()
{
    TTextForm &form = *m_form;
    QTest::keyClicks(form.Richedit, "x");
    QString title, text, ja, nein, abbrechen, defaultName, escapeName;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is gone once the click returns, so its properties are copied into locals while it is
    // open and compared later. A failing QVERIFY in here leaves the step, not the test.
    ModalScript script({[&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        auto textOf = [box](const char *name) {
            auto *button = box->findChild<QPushButton *>(QString::fromLatin1(name));
            return button ? button->text() : QString();
        };
        ja = textOf("Ja");
        nein = textOf("Nein");
        abbrechen = textOf("Abbrechen");
        defaultName = box->defaultButton() ? box->defaultButton()->objectName() : QString();
        escapeName = box->escapeButton() ? box->escapeButton()->objectName() : QString();
        // Clicking the box's own escape button ends it the way the Escape key would, and leaves
        // the text unsaved.
        box->escapeButton()->click();
    }});
    form.Neu->click();
    QCOMPARE(script.names(), QStringList{"ConfirmBox"});
    QCOMPARE(title, QStringLiteral("Bestätigen"));
    // The two spaces are right: the document has no name yet, so an empty string stands between
    // them.
    QCOMPARE(text, QStringLiteral("Datei  wurde geändert. Speichern?"));
    QCOMPARE(icon, QMessageBox::Question);
    // The ampersands mark Alt shortcuts for Ja and Nein; Abbrechen has none, being reachable by
    // Escape.
    QCOMPARE(ja, QStringLiteral("&Ja"));
    QCOMPARE(nein, QStringLiteral("&Nein"));
    QCOMPARE(abbrechen, QStringLiteral("Abbrechen"));
    QCOMPARE(defaultName, QStringLiteral("Ja"));
    QCOMPARE(escapeName, QStringLiteral("Abbrechen"));
}

// For each caller of the prompt, each answer and what follows it.
void TstDocument::unsavedChangesPrompt_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("situation");
    const char *commands[] = {"new", "open", "close"};
    const char *situations[] = {
        "unmodified",                   // no question at all
        "ja",                           // titled: saved, then the command goes on
        "nein",                         // the changes are dropped
        "abbrechen",                    // nothing happens
        "escape",                       // as Abbrechen
        "ja, untitled, save cancelled", // stops as after Abbrechen
        "ja, save fails",               // stops after the error box
    };
    // Builds the full cross of 3 commands and 7 situations, 21 rows. The situation strings are
    // more than labels: the test compares them literally and looks for "untitled" in them, so a
    // changed wording must be changed there too.
    for (const char *command : commands)
        for (const char *situation : situations)
            QTest::addRow("%s: %s", command, situation) << command << situation;
}

void TstDocument::unsavedChangesPrompt()
{
    QFETCH(QString, command);
    QFETCH(QString, situation);
    TTextForm &form = *m_form;
    const bool untitled = situation.contains("untitled");
    const QString brief = path("a/Brief.txt");

    // The untitled case skips the opening, so Ja has no file name to save under and has to bring
    // up the save dialog.
    if (!untitled)
        open("a/Brief.txt");
    if (situation != "unmodified")
        typeAtEnd(form, "x");
    // Write permission is taken away after the file was opened, so that loading succeeds and the
    // later save is the step that fails.
    if (situation == "ja, save fails")
        QVERIFY(
            QFile::setPermissions(brief, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString textBefore = form.Richedit->text();
    const QString captionBefore = form.windowTitle();
    const QString currentBefore = form.OpenDialog->fileName();

    const bool asks = situation != "unmodified";
    // Tells whether the command is carried out after the prompt. Both a cancelled save dialog and
    // a failed save count as a refusal, although the answer was Ja; going on would lose the text
    // that could not be saved.
    const bool goesOn = situation == "unmodified" || situation == "ja" || situation == "nein";
    QStringList expected;
    QList<Step> steps;
    // Steps and expected names are filled side by side, in the order the modals must come. For
    // "open" with "ja, save fails" that gives ConfirmBox and ErrorBox, with no OpenDialog after
    // them; an extra dialog would show up as an extra name.
    if (asks) {
        expected << "ConfirmBox";
        if (situation == "nein")
            steps << press("Nein");
        else if (situation == "abbrechen")
            steps << press("Abbrechen");
        else if (situation == "escape")
            steps << escape();
        else
            steps << press("Ja");
    }
    if (situation == "ja, untitled, save cancelled") {
        expected << "SaveDialog";
        steps << escape();
    }
    if (situation == "ja, save fails") {
        expected << "ErrorBox";
        steps << escape();
    }
    // The open dialog is due last, after the prompt and a save, and not at all when the command
    // was stopped.
    if (goesOn && command == "open") {
        expected << "OpenDialog";
        steps << choose(path("b/Antwort.txt"));
    }

    ModalScript script(steps);
    bool closed = false;
    if (command == "new")
        form.Neu->click();
    else if (command == "open")
        form.Oeffnen->click();
    else
        closed = form.close();

    QCOMPARE(script.names(), expected);
    if (asks)
        QCOMPARE(script.seen[0].text,
                 untitled ? QStringLiteral("Datei  wurde geändert. Speichern?")
                          : QStringLiteral("Datei Brief.txt wurde geändert. Speichern?"));
    if (situation == "ja, save fails")
        QCOMPARE(script.seen[1].text,
                 QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(brief));

    // The file gains the "x" for "ja" alone. In the untitled case it was not opened in this window
    // and must still hold its first content.
    QCOMPARE(readBytes(brief), (situation == "ja" ? BriefText + "x" : BriefText).toUtf8());
    QCOMPARE(closed, command == "close" && goesOn);
    QCOMPARE(form.isVisible(), !closed);
    if (goesOn && command == "new") {
        QCOMPARE(form.Richedit->text(), QString());
        QCOMPARE(form.OpenDialog->fileName(), QString());
    } else if (goesOn && command == "open") {
        QCOMPARE(form.Richedit->text(), AntwortText);
        QCOMPARE(form.OpenDialog->fileName(), path("b/Antwort.txt"));
    } else {
        // A stopped command and a close both leave the document as it was, so the values noted
        // before the command still have to match.
        QCOMPARE(form.Richedit->text(), textBefore);
        QCOMPARE(form.OpenDialog->fileName(), currentBefore);
        QCOMPARE(form.windowTitle(), captionBefore);
    }
    // Only a save or a replaced document clears the flag.
    const bool cleared = situation == "ja" || (goesOn && command != "close");
    // An example for both sides: "nein" with New empties the document and clears the flag, while
    // "nein" with close drops the window but leaves the text flagged as modified. Without edits,
    // asks is false and the flag must be too.
    QCOMPARE(form.Richedit->isModified(), asks && !cleared);
}

// The state after each file command. Start: a/Brief.txt open and edited,
// the search position at 5.
void TstDocument::fileCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("modals"); // answered: Nein, then the chosen file
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("current");  // current file name
    QTest::addColumn<QString>("proposal"); // the save dialog's next proposal
    QTest::addColumn<QString>("folder");   // the open dialog's folder memory
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("searchPos");
    QTest::addColumn<QString>("diskFile");
    QTest::addColumn<QString>("diskText");

    const QString edited = BriefText + "x";
    QTest::newRow("new") << "new" << QStringList{"ConfirmBox"} << ""
                         << ""
                         << ""
                         << "a/Brief.txt"
                         << "a"
                         << "Zeilenwerk" << 0 << "a/Brief.txt" << BriefText;
    QTest::newRow("open") << "open" << QStringList{"ConfirmBox", "OpenDialog"} << "b/Antwort.txt"
                          << AntwortText << "b/Antwort.txt"
                          << "b/Antwort.txt"
                          << "b"
                          << "Zeilenwerk - Antwort.txt" << 0 << "a/Brief.txt" << BriefText;
    // Saving leaves the search position at 5, because the text stays the same; New and Open bring
    // in another text and reset it to 0.
    QTest::newRow("save") << "save" << QStringList{} << "" << edited << "a/Brief.txt"
                          << "a/Brief.txt"
                          << "a"
                          << "Zeilenwerk - Brief.txt" << 5 << "a/Brief.txt" << edited;
    // The copy becomes the current document, so the name, the folder memory and the caption all
    // move to c/Kopie.txt.
    QTest::newRow("save as") << "saveAs" << QStringList{"SaveDialog"} << "c/Kopie.txt" << edited
                             << "c/Kopie.txt"
                             << "c/Kopie.txt"
                             << "c"
                             << "Zeilenwerk - Kopie.txt" << 5 << "c/Kopie.txt" << edited;
}

void TstDocument::fileCommands()
{
    QFETCH(QString, command);
    QFETCH(QStringList, modals);
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    QFETCH(QString, current);
    QFETCH(QString, proposal);
    QFETCH(QString, folder);
    QFETCH(QString, caption);
    QFETCH(int, searchPos);
    QFETCH(QString, diskFile);
    QFETCH(QString, diskText);
    TTextForm &form = *m_form;

    open("a/Brief.txt");
    typeAtEnd(form, "x");
    // Set after the opening, which would put it back to 0. The value 5 then tells a command that
    // resets the position from one that leaves it alone.
    Editor::SearchPos = 5;

    QList<Step> steps;
    // The modal's name picks its answer, so one loop serves all rows. Plain Save has an empty
    // list, and its empty script expects no dialog.
    for (const QString &modal : modals)
        steps << (modal == "ConfirmBox" ? press("Nein") : choose(path(chosen)));
    ModalScript script(steps);
    if (command == "new")
        form.Neu->click();
    else if (command == "open")
        form.Oeffnen->click();
    else if (command == "save")
        form.Speichern->click();
    else
        form.Speichernunter->click();

    QCOMPARE(script.names(), modals);
    QCOMPARE(form.Richedit->text(), text);
    QVERIFY(!form.Richedit->isModified());
    // A row's "" stays "" through path(), so it compares equal to the empty name New leaves
    // behind.
    QCOMPARE(form.OpenDialog->fileName(), path(current));
    QCOMPARE(form.SaveDialog->fileName(), path(proposal));
    QCOMPARE(form.OpenDialog->initialDir(), path(folder));
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(Editor::SearchPos, searchPos);
    QCOMPARE(readBytes(path(diskFile)), diskText.toUtf8());
}

void TstDocument::folderRule_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("nested") << "/a/b/c.txt"
                            << "/a/b"
                            << "c.txt";
    QTest::newRow("in the root") << "/c.txt"
                                 << "/"
                                 << "c.txt";
    QTest::newRow("no folder") << "c.txt"
                               << ""
                               << "c.txt";
    // A path that ends in "/" is all folder: the name is empty and the closing slash still falls
    // away.
    QTest::newRow("folder only") << "/a/b/"
                                 << "/a/b"
                                 << "";
}

// The folder a chosen file leaves as the open dialog's start: one trailing
// "/" dropped, except from the root itself.
void TstDocument::folderRule()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    zw::FileDialog dialog(QStringLiteral("OpenDialog"), zw::FileDialog::Kind::Open, nullptr);
    // folderPart() and setInitialDir() are tested as a pair, the way a chosen file passes through
    // them. For "/a/b/c.txt" the result is "/a/b", for "/c.txt" it stays "/", since dropping that
    // slash would leave no folder at all.
    dialog.setInitialDir(zw::folderPart(file));
    QCOMPARE(dialog.initialDir(), folder);
    QCOMPARE(zw::namePart(file), name);
}

void TstDocument::dialogsProposeNames()
{
    TTextForm &form = *m_form;
    open("a/Brief.txt");
    {
        // The braces end this script before the next one starts, so its answers cannot be taken
        // for later dialogs.
        ModalScript script({escape()});
        form.Oeffnen->click();
        QCOMPARE(script.names(), QStringList{"OpenDialog"});
        // With a document open, the open dialog offers the current file itself.
        QCOMPARE(script.seen[0].proposal, path("a/Brief.txt"));
    }
    // The document is unedited here, so New raises no question and needs no script.
    form.Neu->click();
    {
        // After New the open dialog proposes nothing but starts in the
        // remembered folder; the save dialog still offers the old name.
        ModalScript script({escape(), escape()});
        form.Oeffnen->click();
        form.Speichernunter->click();
        QCOMPARE(script.names(), QStringList({"OpenDialog", "SaveDialog"}));
        QCOMPARE(script.seen[0].proposal, QString());
        QCOMPARE(script.seen[0].folder, path("a"));
        QCOMPARE(script.seen[1].proposal, path("a/Brief.txt"));
    }
    // Two cancelled dialogs must not give the new document a name.
    QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk"));
}

void TstDocument::saveUntitledAsksForName_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("named") << false;
    QTest::newRow("cancelled") << true;
}

void TstDocument::saveUntitledAsksForName()
{
    QFETCH(bool, cancel);
    TTextForm &form = *m_form;
    QTest::keyClicks(form.Richedit, "Hallo");
    const QString target = path("c/Neu.txt");
    // The one flag steers both the answer and the expectations: cancelling leaves the text
    // modified and without a name, naming it does the opposite.
    ModalScript script({cancel ? escape() : choose(target)});
    form.Speichern->click();

    QCOMPARE(script.names(), QStringList{"SaveDialog"});
    QCOMPARE(form.Richedit->isModified(), cancel);
    QCOMPARE(form.OpenDialog->fileName(), cancel ? QString() : target);
    QCOMPARE(form.windowTitle(),
             cancel ? QStringLiteral("Zeilenwerk") : QStringLiteral("Zeilenwerk - Neu.txt"));
    QCOMPARE(QFileInfo::exists(target), !cancel);
    // Exactly five bytes: no break is added at the end and no byte order mark at the start.
    if (!cancel)
        QCOMPARE(readBytes(target), QByteArray("Hallo"));
}

void TstDocument::saveAsAlwaysReachable_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("F12 key") << "F12";
    QTest::newRow("menu") << "Speichernunter";
    QTest::newRow("tool button") << "SaveAs";
}

void TstDocument::saveAsAlwaysReachable()
{
    QFETCH(QString, control);
    TTextForm &form = *m_form;
    const QString target = path("c/Leer.txt");
    ModalScript script({choose(target)});
    // The document is empty and unedited, a state in which the Save controls are switched off.
    // Save As must work all the same, from each of its three ways in. The key is sent to the
    // editor because that is where the focus is during normal work.
    if (control == "F12") {
        form.Richedit->setFocus();
        QTest::keyClick(form.Richedit, Qt::Key_F12);
    } else if (control == "Speichernunter") {
        QVERIFY(form.Speichernunter->isEnabled());
        form.Speichernunter->click();
    } else {
        QVERIFY(form.SaveAs->isEnabled());
        form.SaveAs->click();
    }
    QCOMPARE(script.names(), QStringList{"SaveDialog"});
    QVERIFY(QFileInfo(target).isFile());
    // An empty text makes an empty file, without a byte order mark.
    QCOMPARE(QFileInfo(target).size(), 0);
    QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk - Leer.txt"));
}

// The chosen file goes away, or turns into a folder, between the dialog and
// the load.
void TstDocument::openErrorChangesNothing_data()
{
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<bool>("edited");
    QTest::newRow("missing file") << false << false;
    QTest::newRow("folder") << true << false;
    QTest::newRow("missing file, edited document kept") << false << true;
}

void TstDocument::openErrorChangesNothing()
{
    QFETCH(bool, asFolder);
    QFETCH(bool, edited);
    TTextForm &form = *m_form;
    open("a/Brief.txt");
    if (edited)
        typeAtEnd(form, "x");
    Editor::SearchPos = 5;
    const QString text = form.Richedit->text();
    const QString target = path("b/Antwort.txt");

    QList<Step> steps;
    QStringList expected;
    if (edited) {
        steps << press("Nein");
        expected << "ConfirmBox";
    }
    // The file has to exist while the dialog checks the name, or the dialog would not accept it.
    // The callback then removes it, or puts a folder of the same name in its place, before the
    // program loads it. The escape() step closes the resulting error box.
    steps << choose(target, [target, asFolder] {
        QFile::remove(target);
        if (asFolder)
            QDir().mkdir(target);
    }) << escape();
    expected << "OpenDialog"
             << "ErrorBox";
    ModalScript script(steps);
    form.Oeffnen->click();

    QCOMPARE(script.names(), expected);
    // The error box is the last modal in each row, but its index depends on whether the prompt
    // came before it.
    QCOMPARE(script.seen.last().text,
             QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(target));
    QCOMPARE(form.Richedit->text(), text);
    // Nein permits dropping the edit, but the edit may go only once the new text is really loaded.
    // With the load failed, the text and its flag must both still be there.
    QCOMPARE(form.Richedit->isModified(), edited);
    QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk - Brief.txt"));
    QCOMPARE(form.OpenDialog->fileName(), path("a/Brief.txt"));
    QCOMPARE(form.OpenDialog->initialDir(), path("a"));
    QCOMPARE(form.SaveDialog->fileName(), path("a/Brief.txt"));
    QCOMPARE(Editor::SearchPos, 5);
}

void TstDocument::droppedFileOpens_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("answer"); // to the unsaved-changes prompt
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QStringList>("modals");
    QTest::addColumn<bool>("opened");
    const QString answer = QStringLiteral("b/Antwort.txt");
    QTest::newRow("unmodified") << false << "" << answer << QStringList() << true;
    QTest::newRow("edited, Nein") << true << "Nein" << answer << QStringList{"ConfirmBox"} << true;
    QTest::newRow("edited, Ja saves first")
        << true << "Ja" << answer << QStringList{"ConfirmBox"} << true;
    QTest::newRow("edited, Abbrechen")
        << true << "Abbrechen" << answer << QStringList{"ConfirmBox"} << false;
    QTest::newRow("missing file") << false << ""
                                  << "b/fehlt.txt" << QStringList{"ErrorBox"} << false;
}

// A file dropped from a file manager opens as Open opens the file its
// dialog chose: the prompt first, the same state afterwards, the same error.
void TstDocument::droppedFileOpens()
{
    QFETCH(bool, edited);
    QFETCH(QString, answer);
    QFETCH(QString, dropped);
    QFETCH(QStringList, modals);
    QFETCH(bool, opened);
    TTextForm &form = *m_form;
    open("a/Brief.txt");
    if (edited)
        typeAtEnd(form, "x");
    Editor::SearchPos = 5;
    const QString text = form.Richedit->text();

    // Told when the window's handler is through, whichever way it ends.
    bool handled = false;
    // The window's own handler is copied and called from a wrapper, since the test has to know
    // when it has finished. The wrapper refers to locals of this test, so the wait further down
    // must come before the function is left.
    const auto handler = form.Richedit->onFileDropped;
    form.Richedit->onFileDropped = [&](const QString &file) {
        const auto done = qScopeGuard([&] { handled = true; });
        handler(file);
    };
    // Rows without an answer queue an Escape. It closes the error box of the missing file; in the
    // unmodified row it must stay unused, which the empty list of names proves.
    ModalScript script(answer.isEmpty() ? QList<Step>{escape()} : QList<Step>{press(answer)});
    QMimeData mime;
    // The path is offered as a URL and as text, so an editor that took the text would insert the
    // path. The later comparison of the whole text rules that out.
    mime.setUrls({QUrl::fromLocalFile(path(dropped))});
    mime.setText(path(dropped));
    const QPoint at = form.Richedit->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    // A drop is preceded by its enter event, as in a real drag. Both go to the viewport, which is
    // the widget that receives drag events in a scroll area.
    QApplication::sendEvent(form.Richedit->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(form.Richedit->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The event loop keeps running while this waits, so the handler may do its work after the drop
    // event itself has returned.
    QTRY_VERIFY(handled);

    QCOMPARE(script.names(), modals);
    if (modals.contains("ErrorBox"))
        QCOMPARE(script.seen.last().text,
                 QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(path(dropped)));
    // Ja has to write the edited text to the old file before the dropped one takes its place;
    // otherwise the edit would be lost.
    if (answer == "Ja")
        QCOMPARE(readBytes(path("a/Brief.txt")), text.toUtf8());
    const QString current = opened ? dropped : QStringLiteral("a/Brief.txt");
    QCOMPARE(form.Richedit->text(), opened ? AntwortText : text);
    QCOMPARE(form.Richedit->isModified(), !opened && edited);
    QCOMPARE(form.OpenDialog->fileName(), path(current));
    QCOMPARE(form.SaveDialog->fileName(), path(current));
    QCOMPARE(form.OpenDialog->initialDir(), path(opened ? "b" : "a"));
    QCOMPARE(form.windowTitle(), "Zeilenwerk - " + QFileInfo(current).fileName());
    // A successful drop resets the search position as Open does, a refused or failed one leaves it
    // at 5.
    QCOMPARE(Editor::SearchPos, opened ? 0 : 5);
}

void TstDocument::saveErrorKeepsDocument_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("read-only file") << false;
    QTest::newRow("folder vanished") << true;
}

void TstDocument::saveErrorKeepsDocument()
{
    QFETCH(bool, folderGone);
    TTextForm &form = *m_form;
    const QString brief = path("a/Brief.txt");
    open("a/Brief.txt");
    typeAtEnd(form, "x");
    // Either obstacle is set up after the load and the edit, so the document is complete when the
    // save fails.
    if (folderGone)
        QVERIFY(QDir(path("a")).removeRecursively());
    else
        QVERIFY(
            QFile::setPermissions(brief, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    ModalScript script({escape()});
    form.Speichern->click();

    QCOMPARE(script.names(), QStringList{"ErrorBox"});
    QCOMPARE(script.seen[0].text,
             QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(brief));
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);
    QCOMPARE(form.Richedit->text(), BriefText + "x");
    QCOMPARE(form.OpenDialog->fileName(), brief);
    // A vanished folder must not be created again by the save, and a read-only file must keep its
    // old bytes.
    if (folderGone)
        QVERIFY(!QFileInfo::exists(path("a")));
    else
        QCOMPARE(readBytes(brief), BriefText.toUtf8());
}

void TstDocument::fileSizeLimitKeepsDocument_data()
{
    QTest::addColumn<bool>("linked");
    QTest::newRow("replaced through a temporary file") << false;
    QTest::newRow("hard-linked, saved in place after a backup") << true;
}

// A save past the file-size limit (`ulimit -f`) fails like a full disk: the
// program lives on, says so, keeps the edit, and leaves no temporary file or
// partial backup. The limit holds for this process only while it saves.
void TstDocument::fileSizeLimitKeepsDocument()
{
    QFETCH(bool, linked);
    TTextForm &form = *m_form;
    const QString brief = path("a/Brief.txt");
    // 11 bytes times 300,000 are 3,300,000 bytes, about three times the limit of 1,048,576 set
    // below. Both the text and a backup of the old file exceed it.
    const QByteArray old = QByteArray("Alte Zeile\n").repeated(300000);
    writeBytes(brief, old);
    // A second name for the same file makes a replacement by rename wrong, since the other name
    // would keep the old content. This steers the save onto its in-place path.
    if (linked)
        QCOMPARE(::link(QFile::encodeName(brief).constData(),
                        QFile::encodeName(path("a/Zweit.txt")).constData()),
                 0);
    const QString cache = path("cache");
    const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    // Sends the backups into the test's own folder, where they can be counted, and keeps them out
    // of the user's cache. The guard puts the variable back even when a comparison returns early.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const auto restoreCache = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", previousCache); });
    open("a/Brief.txt");
    typeAtEnd(form, "x");
    // Taken after the second link was made and with hidden files included, so a temporary file
    // with a leading dot would show as a difference.
    const QStringList before = QDir(path("a")).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);

    rlimit previous;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Just the soft limit is lowered. The hard limit keeps its value, because a process without
    // privileges could not raise that one again.
    const rlimit limit{1 << 20, previous.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    {
        // Lifts the limit at the end of the block, also when a comparison in it returns early;
        // later tests would otherwise run under it. A write past the limit raises SIGXFSZ, which
        // ends a process by default, so reaching the error box shows that the signal is dealt
        // with.
        const auto unlimit = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &previous); });
        ModalScript script({escape()});
        form.Speichern->click();
        QCOMPARE(script.names(), QStringList{"ErrorBox"});
        QCOMPARE(script.seen[0].text, QStringLiteral("Das Speichern des Streams ist mißlungen."));
    }
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);
    // The text is plain ASCII with LF breaks, so bytes and characters agree in number; the added
    // one is the typed "x".
    QCOMPARE(form.Richedit->length(), int(old.size()) + 1);
    QVERIFY(readBytes(brief) == old);
    QCOMPARE(QDir(path("a")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot),
             before);
    // An absent folder lists as empty too, so this holds whether no backup was begun or a partial
    // one was removed.
    QCOMPARE(QDir(cache + "/zeilenwerk/sicherungen").entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TstDocument::failedSaveAsKeepsName()
{
    TTextForm &form = *m_form;
    open("a/Brief.txt");
    typeAtEnd(form, "x");
    const QString target = path("c/Gesperrt.txt");
    // The target turns read-only after the dialog has accepted it.
    {
        // The target does not exist when its name is typed, so choose() expects no replacement
        // question. The callback then creates it empty and takes the write permission away, and
        // the save meets a file it cannot write.
        ModalScript script({choose(target,
                                   [target] {
                                       QFile file(target);
                                       file.open(QIODevice::WriteOnly);
                                       file.close();
                                       QFile::setPermissions(target, QFile::ReadOwner);
                                   }),
                            escape()});
        form.Speichernunter->click();
        QCOMPARE(script.names(), QStringList({"SaveDialog", "ErrorBox"}));
        QCOMPARE(script.seen[1].text,
                 QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(target));
    }
    QCOMPARE(QFileInfo(target).size(), 0);
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(form.OpenDialog->fileName(), path("a/Brief.txt"));
    QCOMPARE(form.OpenDialog->initialDir(), path("a"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk - Brief.txt"));
    // The names part here: the document stays a/Brief.txt, while the save dialog keeps the name
    // that failed, so that the user can try it again without retyping.
    QCOMPARE(form.SaveDialog->fileName(), target);

    ModalScript again({escape()});
    form.Speichernunter->click();
    QCOMPARE(again.names(), QStringList{"SaveDialog"});
    QCOMPARE(again.seen[0].proposal, target);
}

void TstDocument::windows1252RoundTrip_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed"); // "\n" is Return
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("save as, same name") << "saveAs"
                                        << "" << Cp1252Bytes;
    QTest::newRow("save unmodified") << "save"
                                     << "" << Cp1252Bytes;
    // The "x" follows the file's last break, and Return becomes CR LF because the file's lines end
    // that way.
    QTest::newRow("edited, saved") << "save"
                                   << "x\ny" << Cp1252Bytes + "x\r\ny";
}

void TstDocument::windows1252RoundTrip()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    TTextForm &form = *m_form;
    const QString file = path("w/Gruesse.txt");
    open("w/Gruesse.txt");
    // Shows that the bytes were read as Windows-1252, and that the editor holds a plain "\n" where
    // the file has CR LF.
    QCOMPARE(form.Richedit->text(), QStringLiteral("Grüße\n€ 5\n"));
    if (!typed.isEmpty())
        typeAtEnd(form, typed);

    ModalScript script(how == "saveAs" ? QList<Step>{choose(file)} : QList<Step>{});
    if (how == "saveAs")
        form.Speichernunter->click();
    else
        form.Speichern->click();

    // Saving over the same file raises a replacement question, but choose() answers it on its own
    // and it is not among the script's names.
    QCOMPARE(script.names(), how == "saveAs" ? QStringList{"SaveDialog"} : QStringList{});
    QCOMPARE(readBytes(file), bytes);
    QVERIFY(!form.Richedit->isModified());
}

// A file with mixed breaks comes back with each line as it was; a new line
// takes the form most lines had, and a new document's lines end in LF.
void TstDocument::eachLineKeepsItsBreak()
{
    TTextForm &form = *m_form;
    const QString file = path("w/Gemischt.txt");
    // Two of the four breaks are CR LF, one is LF and one CR. CR LF is the most frequent, so the
    // Return typed after "fünf" is saved in that form, while the last line "sechs" gets no break.
    writeBytes(file, "eins\r\nzwei\ndrei\rvier\r\n");
    open("w/Gemischt.txt");
    typeAtEnd(form, "f\xc3\xbcnf\nsechs");
    {
        ModalScript script;
        form.Speichern->click();
    }
    QCOMPARE(readBytes(file), QByteArray("eins\r\nzwei\ndrei\rvier\r\nf\xc3\xbcnf\r\nsechs"));

    // The text was just saved, so New asks nothing. The file's CR LF must not carry over: the
    // Return in the new document is saved as a single LF.
    form.NeuClick();
    typeAtEnd(form, "a\nb");
    const QString fresh = path("w/Neu.txt");
    ModalScript script({choose(fresh)});
    form.Speichern->click();
    QCOMPARE(readBytes(fresh), QByteArray("a\nb"));
}

void TstDocument::unencodableCharacterAsksFirst_data()
{
    QTest::addColumn<QString>("command"); // Speichern, or Beenden with Ja to the prompt
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("erased"); // the file's text deleted before the typing
    QTest::newRow("Save, Ja") << "Speichern"
                              << "Ja" << false;
    QTest::newRow("Save, Abbrechen") << "Speichern"
                                     << "Abbrechen" << false;
    QTest::newRow("close, Abbrechen keeps the window") << "Beenden"
                                                       << "Abbrechen" << false;
    // With the old characters gone, a switch to UTF-8 changes no byte of theirs, and the question
    // has to leave out that sentence.
    QTest::newRow("none of the file's characters left, Abbrechen") << "Speichern"
                                                                   << "Abbrechen" << true;
}

// A character the file's 8-bit encoding cannot hold: asked before anything
// is written; Ja saves as UTF-8, Abbrechen leaves file and document as they were.
void TstDocument::unencodableCharacterAsksFirst()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(bool, erased);
    TTextForm &form = *m_form;
    const QString file = path("w/Gruesse.txt");
    open("w/Gruesse.txt");
    if (erased) {
        form.Richedit->selectAll();
        QTest::keyClick(form.Richedit, Qt::Key_Delete);
    }
    // The arrow U+2192 has no place in Windows-1252, while all characters already in the file do,
    // so this one key makes the question necessary.
    typeAtEnd(form, QStringLiteral("→"));
    QString question;
    {
        QList<Step> steps;
        // Closing an edited document asks about saving first. Ja leads on to the save and so to
        // the encoding question as the second modal.
        if (command == "Beenden")
            steps << press("Ja");
        steps << [&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                question = box->text();
            // Pressed after the text has been read, since the click closes the box.
            press(answer)(modal);
        };
        ModalScript script(steps);
        if (command == "Beenden")
            form.Beenden->click();
        else
            form.Speichern->click();
        QCOMPARE(script.names().last(), QStringLiteral("EncodingBox"));
        QCOMPARE(script.seen.last().title, QStringLiteral("Bestätigen"));
    }
    // It names the file's characters whose bytes change, so that a file read
    // in the wrong encoding shows before it is written.
    const QString changed = erased ? QString()
                                   : QStringLiteral("In UTF-8 werden auch Zeichen, die schon in "
                                                    "der Datei stehen, anders gespeichert: ü, ß, "
                                                    "€. ");
    QCOMPARE(question, QStringLiteral("Der Text enthält Zeichen, die in der Zeichenkodierung der "
                                      "Datei Gruesse.txt (Windows-1252) nicht darstellbar sind. ") +
                           changed + QStringLiteral("Als UTF-8 speichern?"));
    // Abbrechen must undo nothing and write nothing. For Beenden it also stops the close, although
    // the first question was answered with Ja, because the text is still unsaved.
    if (answer == "Abbrechen") {
        QCOMPARE(readBytes(file), Cp1252Bytes);
        QVERIFY(form.Richedit->isModified());
        QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);
        QVERIFY(form.isVisible());
        return;
    }
    const zw::DecodedText decoded = zw::TextFileCodec::decode(readBytes(file));
    QCOMPARE(decoded.format.encoding, zw::TextEncoding::Utf8);
    // The change of encoding must not touch the breaks, so CR LF is still found in the new file.
    QCOMPARE(decoded.format.lineBreak, zw::LineBreak::CrLf);
    QCOMPARE(decoded.text, QStringLiteral("Grüße\n€ 5\n→"));
    QVERIFY(!form.Richedit->isModified());

    // The document is UTF-8 now: the next save asks nothing.
    typeAtEnd(form, "!");
    ModalScript script;
    form.Speichern->click();
    QCOMPARE(script.names(), QStringList{});
    QCOMPARE(zw::TextFileCodec::decode(readBytes(file)).text, QStringLiteral("Grüße\n€ 5\n→!"));
}

void TstDocument::unchangedBytesComeBack_data()
{
    QTest::addColumn<QString>("source"); // a file to copy, or "" for `bytes`
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("added"); // what the typed text adds at the end
    // A program holds arbitrary bytes, zeros among them, and so tests that bytes which are no text
    // survive being opened and saved.
    QTest::newRow("a program, opened and saved") << "/bin/ls" << QByteArray() << "" << QByteArray();
    // Most of this is valid UTF-8, but FC 80 and E4 form no valid sequences in it. They have to
    // survive as raw bytes next to properly decoded umlauts.
    const QByteArray stray = "F\xC3\xBCr M\xC3\xBCller: gr\xC3\xBC\xC3\x9F"
                             "e \xFC\x80 und \xE4\r\nS\xC3\xBC\xC3\x9F\r\n";
    QTest::newRow("mostly UTF-8 with stray bytes, saved") << "" << stray << "" << QByteArray();
    // The arrow is added as the three UTF-8 bytes E2 86 92, so the stray bytes must not make the
    // file count as one in an 8-bit encoding, which would raise the question.
    QTest::newRow("mostly UTF-8 with stray bytes, an arrow typed")
        << "" << stray << "→" << QByteArray("\xE2\x86\x92");
    // Every character has a place in UTF-16 and UTF-32: no question about the encoding.
    const auto encoded = [](QStringConverter::Encoding encoding, const QString &text) {
        // QStringEncoder writes no byte order mark by default. Rows that want one put U+FEFF in
        // front of the text, and the bytes expected for typed text have none.
        return QByteArray(QStringEncoder(encoding).encode(text));
    };
    const QString text = QStringLiteral("Für Müller: grüße 😀");
    QTest::newRow("UTF-16 LE with its mark, a line typed")
        << "" << encoded(QStringConverter::Utf16LE, u'\uFEFF' + text + "\r\nZwei\r\n") << "→\nx"
        << encoded(QStringConverter::Utf16LE, QStringLiteral("→\r\nx"));
    QTest::newRow("UTF-16 BE without a mark, an arrow typed")
        << "" << encoded(QStringConverter::Utf16BE, text + "\nZwei\n") << "→"
        << encoded(QStringConverter::Utf16BE, QStringLiteral("→"));
    // The lines end in CR, so the typed Return does too. The 😀, typed as two surrogate halves,
    // must be saved as one four-byte unit.
    QTest::newRow("UTF-32 LE with its mark, a line typed")
        << "" << encoded(QStringConverter::Utf32LE, u'\uFEFF' + text + "\rZwei\r") << "😀\nx"
        << encoded(QStringConverter::Utf32LE, QStringLiteral("😀\rx"));
    QTest::newRow("UTF-32 BE with its mark, saved")
        << "" << encoded(QStringConverter::Utf32BE, u'\uFEFF' + text + "\r\nZwei\nDrei\r") << ""
        << QByteArray();
}

// Opened through the window and saved: every byte as it was, an edit adds
// only its own bytes, and no question comes up, whatever the encoding.
void TstDocument::unchangedBytesComeBack()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(QByteArray, added);
    // The bytes are copied into the test's folder below, so the program file itself is read but
    // not written.
    if (!source.isEmpty()) {
        bytes = readBytes(source);
        if (bytes.isEmpty())
            QSKIP("the program file is not there");
    }
    const QString file = path("w/Kopie");
    writeBytes(file, bytes);
    TTextForm &form = *m_form;
    open("w/Kopie");
    // A match at the very start proves two things: the encoding was recognised, and the byte order
    // mark is not part of the text.
    if (source.isEmpty())
        QVERIFY(form.Richedit->text().startsWith(QStringLiteral("Für Müller: grüße ")));
    if (!typed.isEmpty())
        typeAtEnd(form, typed);
    ModalScript script;
    // An unedited document has its Save item switched off, so a click would not show that saving
    // keeps the bytes. The handler is called directly to make it write.
    if (typed.isEmpty())
        form.SpeichernClick();
    else
        form.Speichern->click();
    QCOMPARE(script.names(), QStringList{});
    QVERIFY(readBytes(file) == bytes + added);
    QVERIFY(!form.Richedit->isModified());
}

// A name in a missing folder passes the dialog and fails for that reason,
// not as read-only.
void TstDocument::saveAsIntoMissingFolder()
{
    TTextForm &form = *m_form;
    typeAtEnd(form, "x");
    const QString target = path("fehlt/neu.txt");
    ModalScript script({choose(target), escape()});
    form.Speichernunter->click();
    QCOMPARE(script.names(), QStringList({"SaveDialog", "ErrorBox"}));
    QCOMPARE(script.seen[1].text,
             QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(target));
    QVERIFY(form.Richedit->isModified());
    // The save must report the missing folder, not create it.
    QVERIFY(!QFileInfo::exists(path("fehlt")));
}

// A close asked for while a slow file loads is refused, not run under the load.
void TstDocument::closeWaitsForLoad()
{
    testing::SlowSource source(path("fifo"));
    source.start(40);
    // Starts as true so that the test also fails when the timer did not fire before the load was
    // over.
    bool closed = true;
    // Set before loadFile(), which returns when the text is complete but lets events run
    // meanwhile. The close thus arrives about 100 ms into the load, inside its event loop, and has
    // to be refused.
    QTimer::singleShot(100, m_form.get(), [&] { closed = m_form->close(); });
    QVERIFY(m_form->loadFile(path("fifo")));
    QVERIFY(!closed);
    QVERIFY(m_form->isVisible());
    // The text must be complete, all 40 lines, although a close was attempted in the middle.
    QCOMPARE(m_form->Richedit->text(), QString(QStringLiteral("Zeile\n")).repeated(40));
}

// A load from a FIFO nobody writes to, stopped: the window closes at once.
void TstDocument::cancelledLoadLetsCloseWork()
{
    const QString fifo = path("leer");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    typeAtEnd(*m_form, "x");
    // The steps span two commands. Open takes the first three: drop the edit, choose the FIFO,
    // stop the load in its progress window. Beenden takes the last, because the stopped load must
    // leave the typed "x" in place and modified.
    ModalScript script({press("Nein"), choose(fifo), escape(), press("Nein")});
    m_form->Oeffnen->click();
    // A stopped load counts as none, so the document stays without a name.
    QCOMPARE(m_form->OpenDialog->fileName(), QString());
    QCOMPARE(m_form->Richedit->text(), QStringLiteral("x"));
    QVERIFY(m_form->Richedit->isModified());
    m_form->Beenden->click();
    QCOMPARE(script.names(),
             QStringList({"ConfirmBox", "OpenDialog", "LoadProgress", "ConfirmBox"}));
    QVERIFY(!m_form->isVisible());
}

void TstDocument::fileDialogFilters_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("selected");
    QTest::newRow("open") << false << QStringLiteral("Datei öffnen") << 0;
    QTest::newRow("save") << true << QStringLiteral("Datei speichern") << 1;
}

// The ten filters in order, the one chosen remembered for the next run;
// "Alle Dateien" also lists files without a dot.
void TstDocument::fileDialogFilters()
{
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(int, selected);
    writeBytes(path("c/LIESMICH"), "x");
    writeBytes(path("c/notiz.txt"), "x");

    const QStringList expected{"Textdateien (*.txt)",
                               "Alle Dateien (*)",
                               "Konfigurationseinstellungen (*.ini)",
                               "Setup-Informationen (*.inf)",
                               "Hypertext-Dokumente (*.htm *.html *.shtml)",
                               "Batch-Dateien (*.bat)",
                               "Pascal-Quellcode (*.pas)",
                               "Delphi-Projektdateien (*.dpr)",
                               "Delphi-Packages (*.dpk)",
                               "DFÜ-Netzwerkscripte (*.scp)"};
    QStringList filters;
    QString selectedFilter, windowTitle;
    QStringList listedWithAll;
    // Opening needs a file that exists; saving gets a new name, so that no replacement question
    // comes as a second modal.
    const QString target = path(save ? "c/neu" : "c/LIESMICH");
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        windowTitle = dialog->windowTitle();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        // The folder and the filter are set before the rows are counted, because "Alle Dateien"
        // has to show both files, the one without a dot included.
        dialog->setDirectory(path("c"));
        dialog->selectNameFilter(expected[1]);
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(view);
        // Qt's file model lists a folder in the background, so the row count is awaited rather
        // than read once.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
        for (int row = 0; row < 2; ++row)
            listedWithAll << view->model()->index(row, 0, view->rootIndex()).data().toString();
        // The third filter is chosen last, just before accepting, since the filter in force at
        // that moment is the one to be remembered.
        dialog->selectNameFilter(expected[2]);
        choose(target)(dialog);
    }});
    zw::FileDialog *fileDialog = save ? m_form->SaveDialog : m_form->OpenDialog;
    if (save)
        m_form->Speichernunter->click();
    else
        m_form->Oeffnen->click();
    QCOMPARE(script.names().size(), 1);
    QCOMPARE(windowTitle, title);
    QCOMPARE(filters, expected);
    // Compared as a beginning, so a filter reported without its patterns, such as "Textdateien",
    // matches as well.
    QVERIFY2(expected[selected].startsWith(selectedFilter), qPrintable(selectedFilter));
    // Sorted because the order in the view is not what is tested.
    listedWithAll.sort();
    QCOMPARE(listedWithAll, QStringList({"LIESMICH", "notiz.txt"}));
    QCOMPARE(fileDialog->fileName(), target);
    // The index counts from one: expected[2], the third filter, is 3.
    QCOMPARE(fileDialog->filterIndex(), 3);
}

QTEST_MAIN(TstDocument)
#include "tst_document.moc"
