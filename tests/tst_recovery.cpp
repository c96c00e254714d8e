// SPDX-License-Identifier: GPL-3.0-or-later
// Never losing typed text, through the real window: a window in a process of
// its own types and is killed with SIGKILL, and the next window offers what
// it left; a journal that cannot be written; files that another program
// changes under the window, on activation and before Speichern; the backups
// of killed saves.
#include "TestSupport.h"

#include "dialogs/FileDialog.h"
#include "editor/TextForm.h"
#include "files/EditJournal.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using testing::ModalScript;
using testing::readBytes;
using testing::writeBytes;
using Step = ModalScript::Step;

namespace {

// The text ends in a newline, so what typeAtEnd() adds starts on an empty fourth line and the
// expected content is plainly this text followed by the typed one.
const QByteArray Brief("Erste Zeile\nZweite Zeile\nDritte Zeile\n");
// What the killed window types at the end of its text, and what that leaves.
const QString Typing = QStringLiteral("Grüße\nzweii\b");
// The final \b of Typing takes back the second i of "zweii", so a replay that lost the deletion
// would end in "zweii" and fail the comparison. The ü and ß check that the text survives beyond
// ASCII.
const QString Typed = QStringLiteral("Grüße\nzwei");
const QString ModifiedMarker = QStringLiteral("Geändert");

// What a message box showed beyond its text, read as it came up.
struct BoxSeen
{
    // Object name of the default button, empty when the box has none.
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Set only by answers that press Escape; true means the box refused to close on it.
    bool stayedAfterEscape = false;
};

// Notes the box's default button and icon, then answers: "Ja" or "Nein" press
// that button, "OK" the default one; "Escape" presses Escape; "Escape, Nein"
// presses Escape and, the box still being up, "Nein".
Step answer(const QString &how, std::shared_ptr<BoxSeen> seen = {})
{
    // The step runs later, when the box comes up, so it holds its own copies of `how` and of the
    // shared pointer. The test keeps another pointer to read the notes afterwards.
    return [how, seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A modal of another kind is left unanswered here.
        if (!box)
            return;
        if (seen) {
            // Read before any key or click, because answering closes the box.
            seen->defaultButton = box->defaultButton() ? box->defaultButton()->objectName() : "";
            seen->icon = box->icon();
        }
        if (how.startsWith(QLatin1String("Escape"))) {
            QTest::keyClick(box, Qt::Key_Escape);
            if (seen)
                seen->stayedAfterEscape = box->isVisible();
            // Plain "Escape" ends here, whereas "Escape, Nein" goes on below and presses the
            // button.
            if (how == QLatin1String("Escape"))
                return;
        }
        // This answer goes by the default button instead of a name, so it fits a notice whatever
        // its button is called.
        if (how == QLatin1String("OK")) {
            box->defaultButton()->click();
            return;
        }
        const QString button = how.startsWith(QLatin1String("Escape")) ? "Nein" : how;
        // Buttons are found by object name, not by their visible text. A name that is not there
        // leaves the box open.
        if (auto *pressed = box->findChild<QPushButton *>(button))
            pressed->click();
    };
}

// Types `path` into the open dialog and accepts it.
Step choose(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        auto *edit =
            dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        // Without the edit field there is no way to enter the path, so the dialog is left as it
        // is.
        if (!edit)
            return;
        if (auto *list = dialog->findChild<QListView *>(QStringLiteral("listView")))
            list->clearSelection();
        edit->setText(path);
        // Return in the name field accepts the dialog with the path just set.
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Types at the caret; "\n" presses Return.
void type(TTextForm &form, const QString &text)
{
    for (const QChar c : text) {
        // A line break goes as a real Return key press. Other characters go as the text of a key
        // event with an unknown key, so ü or ß need no key code and no matching keyboard layout.
        if (c == QLatin1Char('\n'))
            QTest::keyClick(form.Richedit, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, form.Richedit, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
}

void typeAtEnd(TTextForm &form, const QString &text)
{
    // A selection of length 0 at the end of the text places the caret there without selecting
    // anything to be overwritten.
    form.Richedit->setSelection(form.Richedit->length(), 0);
    type(form, text);
}

// Enabled states of the undo and save controls in a fixed order. Tests compare the list with five
// times true, so one control that missed the change to modified fails the comparison.
QList<bool> markerControls(const TTextForm &form)
{
    return {form.Undo->isEnabled(), form.Rueckgaengig->isEnabled(), form.Rueckgaengig1->isEnabled(),
            form.Save->isEnabled(), form.Speichern->isEnabled()};
}

// Full paths of the matching files, ready for readBytes(). A folder that does not exist gives an
// empty list, so callers need not check for it first.
QStringList filesIn(const QString &folder, const QString &pattern)
{
    QStringList result;
    for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files))
        result.append(folder + QLatin1Char('/') + name);
    return result;
}

// Reads the folder anew at each call. Journals set aside under the ending .nicht-angewandt do not
// match and are not counted.
QStringList journals()
{
    return filesIn(zw::EditJournal::folder(), QStringLiteral("*.journal"));
}

// The editor's window in a process of its own, which types `text` at the end
// of its document (after answering its start's question with `startAnswer`).
std::unique_ptr<QProcess> typeInChild(const QStringList &arguments, const QString &text,
                                      const QString &startAnswer = {})
{
    // The caller owns the process. Destroying a QProcess that still runs kills it, so a test that
    // fails early leaves no child behind.
    auto child = std::make_unique<QProcess>();
    // Starts from this process's environment so that the child inherits the XDG folders set in
    // init() and writes its journal where the test looks for it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZW_TYPE"), text);
    if (!startAnswer.isEmpty())
        environment.insert(QStringLiteral("ZW_ANSWER"), startAnswer);
    child->setProcessEnvironment(environment);
    // Standard error goes through to the test's own output, while standard output stays readable
    // for the marker awaited below.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QStringLiteral(ZW_TYPING_HELPER), arguments);
    // The wait ends with the marker, after 60 seconds, or when the child ends by itself. Waiting
    // in slices of 100 ms lets the loop check all three.
    const QDeadlineTimer deadline(60000);
    QByteArray output;
    while (!output.contains("getippt") && !deadline.hasExpired() &&
           child->state() != QProcess::NotRunning) {
        child->waitForReadyRead(100);
        // Output is collected because the marker may arrive in pieces, such as "get" and then
        // "ippt".
        output += child->readAllStandardOutput();
    }
    // Only a warning: the child is returned all the same, and the checks of the calling test
    // decide.
    if (!output.contains("getippt"))
        qWarning("the child did not type: %s", output.constData());
    return child;
}

// As the kernel ends a program that crashed or was killed: no code of it runs.
void killHard(QProcess &child)
{
    // The process id is valid only while the child runs, so this comes before kill(). A failed
    // check here leaves just this helper; the calling test runs on.
    QVERIFY(child.state() == QProcess::Running);
    QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
    QVERIFY(child.waitForFinished(30000));
    // Death by a signal counts as a crash exit. A normal exit would mean the child had ended by
    // itself and had the chance to tidy up its journal.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

// Returns once the window is on screen. Questions asked at the start may come up later still,
// which is why tests wait for them with QTRY_COMPARE.
void showAndWait(TTextForm &form)
{
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

} // namespace

// Each test, and each data row of it, works in a temporary folder of its own that holds brief.txt,
// the journals and the cache. The typical course is that a child process types and is killed, then
// a window in this process opens on what is left while a ModalScript, set up beforehand, answers
// its boxes and records them. The _data slots supply the rows for the test of the same name.
class TstRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void killedWindowIsRecovered_data();
    void killedWindowIsRecovered();
    void recoveredJournalGoesOn();
    void liveWindowsJournalIsNotOffered();
    void journalThatCannotBeWritten_data();
    void journalThatCannotBeWritten();
    void journalOfAChangedFileIsKept();
    void outsideChangeOnActivation_data();
    void outsideChangeOnActivation();
    void outsideChangeBeforeSave_data();
    void outsideChangeBeforeSave();
    void backupsOfKilledSavesAreNamed_data();
    void backupsOfKilledSavesAreNamed();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Made in init() and dropped in cleanup(), which deletes the folder from disk. path() must not
    // be called outside that span.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Windows come and go within one test. Without this, closing the last of them would ask the
// application to quit in the middle of the run.
void TstRecovery::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

// Runs before every data row. The folder has to exist before path() is used for the variables and
// the file, and the variables have to be set before any window or child starts.
void TstRecovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The journals of each test, and of the windows it starts, apart from the others'.
    qputenv("XDG_STATE_HOME", QFile::encodeName(path("state")));
    // Backups can lie in the cache folder too, as backupsOfKilledSavesAreNamed() sets up, so it
    // has to be the test's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
    writeBytes(path("brief.txt"), Brief);
}

void TstRecovery::cleanup()
{
    m_dir.reset();
}

// `how` goes to answer() as it stands; `named` chooses between a window on brief.txt and one
// without a file.
void TstRecovery::killedWindowIsRecovered_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("how");
    QTest::newRow("file, Ja") << true << "Ja";
    QTest::newRow("file, Nein") << true << "Nein";
    QTest::newRow("untitled, Ja") << false << "Ja";
    QTest::newRow("untitled, Nein") << false << "Nein";
    // Escape must not throw the text away: the question stays until answered.
    QTest::newRow("file, Escape, then Nein") << true << "Escape, Nein";
}

void TstRecovery::killedWindowIsRecovered()
{
    QFETCH(bool, named);
    QFETCH(QString, how);
    const QStringList arguments = named ? QStringList{path("brief.txt")} : QStringList{};
    // What the window shows before any recovery: the file's text, or nothing for an untitled one.
    const QString original = named ? QString::fromUtf8(Brief) : QString();
    {
        const auto child = typeInChild(arguments, Typing);
        // The journal is on disk while the window still lives. Nothing could write it after the
        // kill.
        QCOMPARE(journals().size(), 1);
        killHard(*child);
    }
    QCOMPARE(journals().size(), 1);

    const auto seen = std::make_shared<BoxSeen>();
    // Set up before the window so that the box finds its answer waiting, and declared first so
    // that it outlives the window.
    ModalScript script({answer(how, seen)});
    TTextForm form(arguments);
    showAndWait(form);
    // The question comes out of the event loop some time after the window is shown, so its arrival
    // is waited for.
    QTRY_COMPARE(script.seen.size(), 1);
    QCOMPARE(script.seen[0].name, QStringLiteral("RecoveryBox"));
    QCOMPARE(script.seen[0].title, QStringLiteral("Zeilenwerk"));
    QCOMPARE(script.seen[0].text,
             named ? QStringLiteral("Für die Datei brief.txt gibt es ungesicherte Änderungen aus "
                                    "einer unterbrochenen Sitzung. Wiederherstellen?")
                   : QStringLiteral("Es gibt einen ungesicherten Text aus einer unterbrochenen "
                                    "Sitzung. Wiederherstellen?"));
    QCOMPARE(seen->defaultButton, QStringLiteral("Ja"));
    QCOMPARE(seen->icon, QMessageBox::Question);
    if (how.startsWith(QLatin1String("Escape")))
        QVERIFY(seen->stayedAfterEscape);
    // The file on disk is left alone whatever the answer.
    QCOMPARE(readBytes(path("brief.txt")), Brief);

    // Both refusals end here: the text is as on disk, unmodified, and the journal is deleted, so
    // the next start has nothing to ask.
    if (how != QLatin1String("Ja")) {
        QCOMPARE(form.Richedit->text(), original);
        QVERIFY(!form.Richedit->isModified());
        QVERIFY(journals().isEmpty());
        return;
    }
    // For the file this gives its three lines, then "Grüße" and "zwei". It counts as modified
    // because it is not yet on disk.
    QCOMPARE(form.Richedit->text(), original + Typed);
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);
    QCOMPARE(markerControls(form), QList<bool>(5, true));
    QCOMPARE(form.Richedit->caretPosition(), form.Richedit->length());
    // The window goes on with the journal it took over.
    QCOMPARE(journals().size(), 1);
    // A journal held by a live window cannot be claimed a second time, not even from the same
    // process. The empty path stands for the untitled text.
    QVERIFY(!zw::EditJournal::claim(named ? path("brief.txt") : QString()));
    if (named) {
        // One more keystroke after the recovery: the save must hold both the recovered and the new
        // text, and then the journal has done its work and is gone. The untitled window has no
        // file to save to.
        typeAtEnd(form, QStringLiteral("!"));
        form.SpeichernClick();
        QCOMPARE(readBytes(path("brief.txt")), Brief + (Typed + QStringLiteral("!")).toUtf8());
        QVERIFY(!form.Richedit->isModified());
        QVERIFY(journals().isEmpty());
    }
}

// Killed again after the recovery: the next start has all of both sessions.
void TstRecovery::recoveredJournalGoesOn()
{
    // The temporary process object lives until the end of the statement, so killHard() works on a
    // child that is still there.
    killHard(*typeInChild({}, QStringLiteral("eins ")));
    killHard(*typeInChild({}, QStringLiteral("zwei"), QStringLiteral("Ja")));
    // Two sessions leave one journal between them. The second went on from the first instead of
    // leaving its own beside it.
    QCOMPARE(journals().size(), 1);
    ModalScript script({answer(QStringLiteral("Ja"))});
    TTextForm form;
    showAndWait(form);
    QTRY_COMPARE(script.seen.size(), 1);
    // The space typed at the end of the first session joins the two parts, so a lost or doubled
    // piece would show.
    QCOMPARE(form.Richedit->text(), QStringLiteral("eins zwei"));
}

void TstRecovery::liveWindowsJournalIsNotOffered()
{
    // This child stays alive through the inner block, which opens a second window on the same
    // file.
    const auto child = typeInChild({path("brief.txt")}, Typing);
    {
        ModalScript script;
        TTextForm form({path("brief.txt")});
        showAndWait(form);
        // That no question comes cannot be waited for, so the check is called directly. When it
        // returns, the absence of a box means something.
        form.recoverAtStartUp();
        QVERIFY(script.seen.isEmpty());
        QCOMPARE(form.Richedit->text(), QString::fromUtf8(Brief));
    }
    // The other window's journal outlived this one's end.
    QCOMPARE(journals().size(), 1);
    // The same journal is offered once its owner is dead, which shows that it was the running
    // process that held it back before.
    killHard(*child);
    ModalScript script({answer(QStringLiteral("Nein"))});
    TTextForm form({path("brief.txt")});
    showAndWait(form);
    QTRY_COMPARE(script.seen.size(), 1);
    QCOMPARE(script.seen[0].name, QStringLiteral("RecoveryBox"));
}

// Two ways to fail: the folder exists but takes no files, or it cannot be made because a plain
// file has its name.
void TstRecovery::journalThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("fileInTheWay");
    QTest::newRow("read-only folder") << false;
    QTest::newRow("a file where the folder goes") << true;
}

// Silent, and editing and saving go on as ever.
void TstRecovery::journalThatCannotBeWritten()
{
    QFETCH(bool, fileInTheWay);
    // Declared outside the blocks because the folder must stay read-only until the child has been
    // killed too.
    std::unique_ptr<testing::ReadOnlyFolder> readOnly;
    if (fileInTheWay) {
        writeBytes(path("state/zeilenwerk"), "kein Ordner");
    } else {
        readOnly = std::make_unique<testing::ReadOnlyFolder>(zw::EditJournal::folder());
        QVERIFY(readOnly->isReadOnly());
    }
    {
        ModalScript script;
        TTextForm form({path("brief.txt")});
        showAndWait(form);
        typeAtEnd(form, QStringLiteral("Neu\nmehr"));
        QCOMPARE(form.Richedit->text(), QString::fromUtf8(Brief) + QStringLiteral("Neu\nmehr"));
        QCOMPARE(form.StatusBar->panelText(1), ModifiedMarker);
        form.SpeichernClick();
        QCOMPARE(readBytes(path("brief.txt")), Brief + "Neu\nmehr");
        // Typing after the save starts a new round of edits, and that must be as silent as the
        // first.
        typeAtEnd(form, QStringLiteral("!"));
        QVERIFY(script.seen.isEmpty());
    }
    // A killed window of that kind types all the same; there is nothing to offer after it.
    const auto child = typeInChild({path("brief.txt")}, Typing);
    QCOMPARE(child->state(), QProcess::Running);
    killHard(*child);
    // The obstacle goes before the last start, so that start finds an ordinary folder and stays
    // silent because nothing was left, not because it could not look.
    if (readOnly)
        readOnly->release();
    else
        QVERIFY(QFile::remove(path("state/zeilenwerk")));
    QVERIFY(journals().isEmpty());
    ModalScript script;
    TTextForm form({path("brief.txt")});
    showAndWait(form);
    form.recoverAtStartUp();
    QVERIFY(script.seen.isEmpty());
}

// Replayed onto another text the edits would make nonsense: they are kept
// for the user instead, out of the way of later starts.
void TstRecovery::journalOfAChangedFileIsKept()
{
    killHard(*typeInChild({path("brief.txt")}, Typing));
    // Changed after the kill, so the file is no longer the text the journal's edits were made on.
    writeBytes(path("brief.txt"), "Fremd geändert\n");
    const auto seen = std::make_shared<BoxSeen>();
    ModalScript script({answer(QStringLiteral("OK"), seen)});
    {
        TTextForm form({path("brief.txt")});
        showAndWait(form);
        QTRY_COMPARE(script.seen.size(), 1);
        const QStringList kept =
            filesIn(zw::EditJournal::folder(), QStringLiteral("*.nicht-angewandt"));
        // Checked before kept[0] is used, here and in the expected text, since indexing an empty
        // list would crash.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(script.seen[0].name, QStringLiteral("RecoveryNotice"));
        QCOMPARE(script.seen[0].title, QStringLiteral("Zeilenwerk"));
        QCOMPARE(script.seen[0].text,
                 QStringLiteral("Für die Datei brief.txt gibt es ungesicherte Änderungen aus "
                                "einer unterbrochenen Sitzung. Die Datei wurde inzwischen "
                                "geändert; die Änderungen können nicht angewandt werden. Sie "
                                "bleiben in %1 erhalten.")
                     .arg(kept[0]));
        QCOMPARE(seen->icon, QMessageBox::Warning);
        // Still the journal the window wrote, each keystroke a record.
        QVERIFY(readBytes(kept[0]).startsWith("zeilenwerk-journal 1\n"));
        QVERIFY(readBytes(kept[0]).contains(QStringLiteral("\nü\n").toUtf8()));
        QCOMPARE(form.Richedit->text(), QStringLiteral("Fremd geändert\n"));
        QVERIFY(!form.Richedit->isModified());
        QVERIFY(journals().isEmpty());
    }
    // A second start with the same script: the count staying at 1 shows that the journal set aside
    // is not brought up again.
    TTextForm again({path("brief.txt")});
    showAndWait(again);
    again.recoverAtStartUp();
    QCOMPARE(script.seen.size(), 1);
}

// The default button follows what a careless Return would cost: "Ja" while there are no edits to
// lose, "Nein" once reloading would discard some.
void TstRecovery::outsideChangeOnActivation_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("defaultButton");
    QTest::newRow("unmodified, Ja") << false << "Ja"
                                    << "Ja";
    QTest::newRow("unmodified, Nein") << false << "Nein"
                                      << "Ja";
    QTest::newRow("modified, Ja") << true << "Ja"
                                  << "Nein";
    QTest::newRow("modified, Nein") << true << "Nein"
                                    << "Nein";
    QTest::newRow("modified, Escape") << true << "Escape"
                                      << "Nein";
}

void TstRecovery::outsideChangeOnActivation()
{
    QFETCH(bool, modified);
    QFETCH(QString, how);
    QFETCH(QString, defaultButton);
    TTextForm form({path("brief.txt")});
    showAndWait(form);
    // The caret in the second line.
    form.Richedit->setSelection(form.Richedit->lineStart(1) + 3, 0);
    if (modified)
        type(form, QStringLiteral("x"));
    const QString before = form.Richedit->text();
    // Stands in for the user switching to another program and back, without needing a window
    // manager. The slots run within the emit, so the results are checked right after without
    // waiting.
    const auto activate = [] {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
    };

    const auto seen = std::make_shared<BoxSeen>();
    // The second answer is for the second outside change at the end.
    ModalScript script({answer(how, seen), answer(QStringLiteral("Nein"))});
    // Nothing changed yet: nothing to ask.
    activate();
    QVERIFY(script.seen.isEmpty());
    const QByteArray outside("Neu eins\nNeu zwei\nNeu drei\nNeu vier\n");
    writeBytes(path("brief.txt"), outside);
    activate();
    QCOMPARE(script.seen.size(), 1);
    QCOMPARE(script.seen[0].name, QStringLiteral("OutsideChangeBox"));
    QCOMPARE(script.seen[0].title, QStringLiteral("Zeilenwerk"));
    QCOMPARE(script.seen[0].text,
             modified ? QStringLiteral("Die Datei brief.txt wurde außerhalb von Zeilenwerk "
                                       "geändert. Neu laden und die eigenen Änderungen verwerfen?")
                      : QStringLiteral("Die Datei brief.txt wurde außerhalb von Zeilenwerk "
                                       "geändert. Neu laden?"));
    QCOMPARE(seen->defaultButton, defaultButton);
    QCOMPARE(seen->icon, QMessageBox::Question);
    if (how == QLatin1String("Ja")) {
        QCOMPARE(form.Richedit->text(), QString::fromUtf8(outside));
        QVERIFY(!form.Richedit->isModified());
        QCOMPARE(form.StatusBar->panelText(1), QString());
        // The reload keeps the caret's line but not its column: it moves to the start of "Neu
        // zwei", position 9 after the eight characters of "Neu eins" and the line break.
        QCOMPARE(form.Richedit->caretPosition(), form.Richedit->lineStart(1));
        QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk - brief.txt"));
    } else {
        // Escape counts as "Nein": the text, with the x if one was typed, and the modified state
        // stay as they were.
        QCOMPARE(form.Richedit->text(), before);
        QCOMPARE(form.Richedit->isModified(), modified);
    }
    // Once per change: the same change is not asked about again, the next one is.
    activate();
    QCOMPARE(script.seen.size(), 1);
    // Differs from both the first outside change and the original, so it is a new change whichever
    // answer was given before.
    writeBytes(path("brief.txt"), "Noch einmal anders\n");
    activate();
    QCOMPARE(script.seen.size(), 2);
    QCOMPARE(script.seen[1].name, QStringLiteral("OutsideChangeBox"));
}

// A deleted file has no foreign text to overwrite, so that row expects no question, hence the
// empty `how`, and a file written anew.
void TstRecovery::outsideChangeBeforeSave_data()
{
    QTest::addColumn<QString>("outside"); // "change" or "delete"
    QTest::addColumn<bool>("viaClose");   // saved from the close's question
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("written");
    QTest::newRow("changed, Ja") << "change" << false << "Ja" << true;
    QTest::newRow("changed, Nein") << "change" << false << "Nein" << false;
    QTest::newRow("changed, Escape") << "change" << false << "Escape" << false;
    QTest::newRow("closing, changed, Nein") << "change" << true << "Nein" << false;
    QTest::newRow("deleted") << "delete" << false << "" << true;
}

void TstRecovery::outsideChangeBeforeSave()
{
    QFETCH(QString, outside);
    QFETCH(bool, viaClose);
    QFETCH(QString, how);
    QFETCH(bool, written);
    TTextForm form({path("brief.txt")});
    showAndWait(form);
    typeAtEnd(form, QStringLiteral("Eigenes"));
    const QByteArray foreign("fremd\n");
    if (outside == QLatin1String("change"))
        writeBytes(path("brief.txt"), foreign);
    else
        QVERIFY(QFile::remove(path("brief.txt")));

    const auto seen = std::make_shared<BoxSeen>();
    QList<Step> steps{answer(how, seen)};
    // Closing asks first whether to save. "Ja" there leads to the save, which then asks about the
    // changed file, so this answer has to come first.
    if (viaClose)
        steps.prepend(answer(QStringLiteral("Ja")));
    ModalScript script(steps);
    if (viaClose)
        form.close();
    else
        form.SpeichernClick();

    // The boxes in the order they must appear: both for closing, SaveChangedBox alone for a direct
    // save, none for the deleted file.
    QStringList expected;
    if (viaClose)
        expected << QStringLiteral("ConfirmBox");
    if (!how.isEmpty())
        expected << QStringLiteral("SaveChangedBox");
    QCOMPARE(script.names(), expected);
    if (!how.isEmpty()) {
        QCOMPARE(script.seen.last().title, QStringLiteral("Zeilenwerk"));
        QCOMPARE(script.seen.last().text,
                 QStringLiteral("Die Datei brief.txt wurde außerhalb von "
                                "Zeilenwerk geändert. Trotzdem speichern?"));
        QCOMPARE(seen->defaultButton, QStringLiteral("Nein"));
    }
    if (written) {
        // The window's whole text replaces the foreign content or recreates the file; nothing is
        // merged.
        QCOMPARE(readBytes(path("brief.txt")), Brief + "Eigenes");
        QVERIFY(!form.Richedit->isModified());
        return;
    }
    // A refused save leaves the other program's content untouched and the window's own text still
    // marked as unsaved.
    QCOMPARE(readBytes(path("brief.txt")), foreign);
    QVERIFY(form.Richedit->isModified());
    QCOMPARE(markerControls(form), QList<bool>(5, true));
    // A close whose save did not happen stays open.
    QVERIFY(form.isVisible());
}

void TstRecovery::backupsOfKilledSavesAreNamed_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("opened") << false;
    QTest::newRow("named on the command line") << true;
}

void TstRecovery::backupsOfKilledSavesAreNamed()
{
    QFETCH(bool, atStart);
    // The numbers are spread on purpose: the first and -3 lie beside the file, -2 in the cache. A
    // search that stopped at the first missing number beside the file would overlook -3.
    const QString beside = path("brief.txt.zeilenwerk-sicherung");
    const QString third = path("brief.txt.zeilenwerk-sicherung-3");
    const QString cached = path("cache/zeilenwerk/sicherungen/brief.txt.zeilenwerk-sicherung-2");
    writeBytes(beside, "alt");
    writeBytes(third, "älter");
    writeBytes(cached, "aus dem Cache");
    // Has the same ending but belongs to another file, so it must not appear in the notice.
    writeBytes(path("anders.txt.zeilenwerk-sicherung"), "gehört einer anderen Datei");

    ModalScript script(atStart ? QList<Step>{} : QList<Step>{choose(path("brief.txt"))});
    TTextForm form(atStart ? QStringList{path("brief.txt")} : QStringList{});
    showAndWait(form);
    // At the start the notice comes out of the event loop and is waited for. OeffnenClick()
    // returns only after the dialog and the notice are done.
    if (atStart)
        QTRY_COMPARE(script.seen.size(), 1);
    else
        form.OeffnenClick();
    QCOMPARE(form.Richedit->text(), QString::fromUtf8(Brief));
    // The last box, because in the "opened" row the file dialog was seen before it.
    QCOMPARE(script.seen.last().name, QStringLiteral("BackupNotice"));
    QCOMPARE(script.seen.last().title, QStringLiteral("Zeilenwerk"));
    // Backups beside the file come first, in the order of their numbers, then the one from the
    // cache, although its number is lower than 3.
    QCOMPARE(script.seen.last().text,
             QStringLiteral("Ein unterbrochenes Speichern der Datei brief.txt hat eine Sicherung "
                            "ihres vorigen Inhalts hinterlassen:\n%1\n%2\n%3")
                 .arg(beside, third, cached));
}

// Supplies main() with a QApplication, which the windows need. The .moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstRecovery)
#include "tst_recovery.moc"
