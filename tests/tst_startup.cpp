// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up: the command-line rule on its own, then the real window
// started with each kind of command line, the order of its steps, an error
// that ends them, and the one tick after the first paint.
#include "TestSupport.h"

#include "core/PlatformError.h"
#include "core/UniqueFd.h"
#include "dialogs/FileDialog.h"
#include "editor/CommandLine.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/ApplicationHint.h"
#include "widgets/HintTimings.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace testing;
using Editor::StartRequest;
using Kind = Editor::StartRequest::Kind;

namespace {

// The names in the order in which TTextForm passes them to beforeStartUpStep. stepsRunInOrder
// compares the whole list, and errorEndsStartUpAtItsStep takes an index in it as the moment of the
// error, so a step that is added or moved in the start-up has to be added or moved here too. The
// data rows of the error cases grow with the list by themselves.
const QStringList AllSteps{
    "ProgramDir", "ClockTimer", "CheckClpTimer",       "ApplicationEvents", "HintTimings",
    "InitPrefs",  "LoadPrefs",  "PrinterPresenceRule", "CommandLine",       "CheckSessionCommands",
    "SearchPos",  "RegTimer"};

// Written to brief.txt as UTF-8 and compared with the loaded text as it stands, so the final line
// break has to survive loading.
const QString Brief = QStringLiteral("Erste Zeile\nZweite Zeile\n");

// A failing check inside leaves only this helper, not its caller, but marks the running function
// as failed. Called from init(), that is enough for Qt Test to skip the row.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates no folders, so a name such as sub/notiz.txt needs its folder made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Counts the bytes taken over by QFile; they are flushed when the local file object is
    // destroyed on return, so the file is complete for whoever opens it next.
    QCOMPARE(file.write(bytes), bytes.size());
}

// True only if the three entries are visible together. Its negation therefore means that at least
// one of them is hidden, not that all are.
bool sessionCommandsVisible(const TTextForm &form)
{
    return form.N6->isVisible() && form.Windowsbeenden->isVisible() &&
           form.Windowsneustarten->isVisible();
}

} // namespace

class TstStartUp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once and then runs init and cleanup around each data row, not
    // just around each function. Every row therefore starts in a fresh folder with the same files.
    void initTestCase();
    void init();
    void cleanup();

    void commandLineRule_data();
    void commandLineRule();
    void commandLineWindow_data();
    void commandLineWindow();
    void infoRequest_data();
    void infoRequest();
    void nameThatIsNotUtf8();
    void stepsRunInOrder();
    void errorEndsStartUpAtItsStep_data();
    void errorEndsStartUpAtItsStep();
    void programDirIsTheProgramsFolder();
    void regTimerTicksOnceAfterFirstPaint();

private:
    // Absolute, so it doesn't depend on the current folder. The command lines under test use
    // relative names instead, which is why init() also changes the current folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Lives for one row: made in init(), removed with its contents by the reset in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
};

void TstStartUp::initTestCase()
{
    // Forms are shown and destroyed again and again here. With the default setting, closing the
    // last window would ask the application to quit and could cut short the event loops that later
    // rows wait in.
    QApplication::setQuitOnLastWindowClosed(false);
    m_previousDir = QDir::currentPath();
}

void TstStartUp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Relative names are taken from here, as from a shell's current folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    writeFile(path("brief.txt"), Brief.toUtf8());
    writeFile(path("sub/notiz.txt"), "Notiz");
    // A file that really is called P. The row "P alone" still expects an error with an empty name,
    // which shows that P was read as the switch and not opened; "./P" is the way to reach this
    // file.
    writeFile(path("P"), "P");
    // Lets the window rows with "./--help" and "--help B" succeed, where the option has to be
    // taken as a file name.
    writeFile(path("--help"), "Hilfe");
    writeFile(path("Größe mit Blanks.txt"), "Umlaute");
    writeFile(path("Zeile\nzwei\t.txt"), "Umbruch");
    // Exists but is a folder, so the row "a folder" reaches an open that fails for another reason
    // than a missing name.
    QVERIFY(QDir().mkpath(path("ordner")));
    // A global that outlives the forms, so a value from an earlier row would otherwise still be
    // there.
    Editor::SearchPos = 0;
}

void TstStartUp::cleanup()
{
    // The hook is static and the lambdas put into it refer to local variables of the test that set
    // it. Left in place, the next form would call into variables that are gone. Qt Test runs
    // cleanup() after an early return from a failed check as well.
    TTextForm::beforeStartUpStep = nullptr;
    // Leave the folder before it is removed, or the process would be left with a current folder
    // that no longer exists.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// The kind travels as an int and is cast back in commandLineRule(). The rows cover the place of an
// argument, its letter case and what follows it, because the same word can be a switch in one
// place and a file name in another.
void TstStartUp::commandLineRule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("print");
    const int nothing = int(Kind::Nothing), open = int(Kind::Open), max = int(Kind::Maximise);
    QTest::newRow("none") << QStringList{} << nothing << "" << false;
    // An empty first argument ends the reading: the "a" behind it is not opened.
    QTest::newRow("empty first") << QStringList{"", "a"} << nothing << "" << false;
    QTest::newRow("a") << QStringList{"a"} << open << "a" << false;
    QTest::newRow("a P") << QStringList{"a", "P"} << open << "a" << true;
    QTest::newRow("a p") << QStringList{"a", "p"} << open << "a" << true;
    QTest::newRow("a B") << QStringList{"a", "B"} << open << "a" << false;
    QTest::newRow("a PP") << QStringList{"a", "PP"} << open << "a" << false;
    // /max counts only in the first place. Behind a file name it neither maximises nor prints.
    QTest::newRow("a /max") << QStringList{"a", "/max"} << open << "a" << false;
    // With P in front, the file name moves to the second place and printing is on.
    QTest::newRow("P a") << QStringList{"P", "a"} << open << "a" << true;
    QTest::newRow("p a") << QStringList{"p", "a"} << open << "a" << true;
    // Still an open request, with an empty name, and not Kind::Nothing. In the window this becomes
    // the error message with two blanks in a row where the name would be.
    QTest::newRow("P alone") << QStringList{"P"} << open << "" << true;
    // P has used up the first place, so /max is now a file name.
    QTest::newRow("P /max") << QStringList{"P", "/max"} << open << "/max" << true;
    QTest::newRow("/max") << QStringList{"/max"} << max << "" << false;
    QTest::newRow("/max a") << QStringList{"/max", "a"} << max << "" << false;
    // Unlike P, which is also taken as p, the /max switch must match in case; otherwise it is a
    // file name.
    QTest::newRow("/MAX") << QStringList{"/MAX"} << open << "/MAX" << false;
    QTest::newRow("/Max P") << QStringList{"/Max", "P"} << open << "/Max" << true;
    // Reading stops after the second argument, so a P in the third place does not turn printing
    // on.
    QTest::newRow("third ignored") << QStringList{"a", "B", "P"} << open << "a" << false;
    QTest::newRow("blanks stay one name")
        << QStringList{"Größe mit Blanks.txt"} << open << "Größe mit Blanks.txt" << false;
    // Only a to z change case: a dotted capital is not the switch.
    QTest::newRow("not ASCII p") << QStringList{"a", "\u0420"} << open << "a" << false;
    // Not alone, the info options are file names like any other.
    QTest::newRow("--help P") << QStringList{"--help", "P"} << open << "--help" << true;
    QTest::newRow("P --version") << QStringList{"P", "--version"} << open << "--version" << true;
}

// Calls the rule without a window and compares the complete request, so a wrong print flag or a
// left-over name fails a row even if the kind is right.
void TstStartUp::commandLineRule()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, fileName);
    QFETCH(bool, print);
    const StartRequest expected{Kind(kind), fileName, print};
    QCOMPARE(Editor::readCommandLine(arguments), expected);
}

// Rows are built before a form has run its start-up, when Editor::ProgramDir need not be filled
// yet. The folder column therefore holds the marker "<ProgramDir>", which commandLineWindow()
// replaces after the form exists.
void TstStartUp::commandLineWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QString>("error");    // the error box's text, "" for none
    QTest::addColumn<QString>("fileName"); // the document's name
    QTest::addColumn<QString>("folder");   // the open dialog's folder afterwards
    const QString t = QStringLiteral("Zeilenwerk");
    const QString b = QStringLiteral("Zeilenwerk - brief.txt");
    // Rows with "P" also run the print command, which shows its dialog once it
    // arrives with printing; until then they check the rest of the row.
    QTest::newRow("none") << QStringList{} << t << "" << false << ""
                          << ""
                          << "<ProgramDir>";
    // The expected folder is empty, not the program's: a plain file name has no folder part, and
    // opening it replaces the initial folder by that empty part.
    QTest::newRow("a") << QStringList{"brief.txt"} << b << Brief << false << ""
                       << "brief.txt"
                       << "";
    QTest::newRow("a P") << QStringList{"brief.txt", "P"} << b << Brief << false << ""
                         << "brief.txt"
                         << "";
    QTest::newRow("a p") << QStringList{"brief.txt", "p"} << b << Brief << false << ""
                         << "brief.txt"
                         << "";
    QTest::newRow("a B") << QStringList{"brief.txt", "B"} << b << Brief << false << ""
                         << "brief.txt"
                         << "";
    QTest::newRow("a /max") << QStringList{"brief.txt", "/max"} << b << Brief << false << ""
                            << "brief.txt"
                            << "";
    QTest::newRow("P a") << QStringList{"P", "brief.txt"} << b << Brief << false << ""
                         << "brief.txt"
                         << "";
    QTest::newRow("p a") << QStringList{"p", "brief.txt"} << b << Brief << false << ""
                         << "brief.txt"
                         << "";
    QTest::newRow("P alone") << QStringList{"P"} << t << "" << false
                             << "Datei  kann nicht geöffnet werden."
                             << ""
                             << "<ProgramDir>";
    QTest::newRow("P /max") << QStringList{"P", "/max"} << t << "" << false
                            << "Datei /max kann nicht geöffnet werden."
                            << ""
                            << "<ProgramDir>";
    QTest::newRow("/max") << QStringList{"/max"} << t << "" << true << ""
                          << ""
                          << "<ProgramDir>";
    // The file exists but is not opened: after /max the second argument is not looked at.
    QTest::newRow("/max a") << QStringList{"/max", "brief.txt"} << t << "" << true << ""
                            << ""
                            << "<ProgramDir>";
    QTest::newRow("/MAX") << QStringList{"/MAX"} << t << "" << false
                          << "Datei /MAX kann nicht geöffnet werden."
                          << ""
                          << "<ProgramDir>";
    QTest::newRow("missing") << QStringList{"fehlt.txt"} << t << "" << false
                             << "Datei fehlt.txt kann nicht geöffnet werden."
                             << ""
                             << "<ProgramDir>";
    // A failed open leaves the title, the dialogs' names and the initial folder as they were
    // without a document.
    QTest::newRow("a folder") << QStringList{"ordner"} << t << "" << false
                              << "Datei ordner kann nicht geöffnet werden."
                              << ""
                              << "<ProgramDir>";
    // Three forms of one name: the title has the last part, the dialogs keep the name as it was
    // given, and the folder is the part before the last slash.
    QTest::newRow("relative") << QStringList{"sub/notiz.txt"} << "Zeilenwerk - notiz.txt"
                              << "Notiz" << false << ""
                              << "sub/notiz.txt"
                              << "sub";
    QTest::newRow("a file named P") << QStringList{"./P"} << "Zeilenwerk - P"
                                    << "P" << false << ""
                                    << "./P"
                                    << ".";
    QTest::newRow("a file named --help") << QStringList{"./--help"} << "Zeilenwerk - --help"
                                         << "Hilfe" << false << ""
                                         << "./--help"
                                         << ".";
    QTest::newRow("--help before another argument")
        << QStringList{"--help", "B"} << "Zeilenwerk - --help"
        << "Hilfe" << false << ""
        << "--help"
        << "";
    QTest::newRow("blanks and umlauts")
        << QStringList{"Größe mit Blanks.txt"} << "Zeilenwerk - Größe mit Blanks.txt"
        << "Umlaute" << false << ""
        << "Größe mit Blanks.txt"
        << "";
    // The title shows control characters by their pictures; the name stays.
    QTest::newRow("line break and tab in the name")
        << QStringList{"Zeile\nzwei\t.txt"} << "Zeilenwerk - Zeile\u240Azwei\u2409.txt"
        << "Umbruch" << false << ""
        << "Zeile\nzwei\t.txt"
        << "";
}

// The constructor runs the whole start-up, so the error box and RegTimer are checked before the
// window is shown. What depends on a visible window, such as the maximised state, is read after it
// is exposed.
void TstStartUp::commandLineWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, maximised);
    QFETCH(QString, error);
    QFETCH(QString, fileName);
    QFETCH(QString, folder);

    // Has to exist before the form, because the error box comes up inside the form's constructor
    // and script.seen must have recorded it by then.
    ModalScript script;
    TTextForm form(arguments);
    // The error box comes before the window is shown.
    QVERIFY(!form.isVisible());
    // Leaves the function if no box was recorded, so seen[0] below is not read from an empty list.
    QCOMPARE(script.seen.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(script.seen[0].name, QStringLiteral("ErrorBox"));
        QCOMPARE(script.seen[0].title, QStringLiteral("Zeilenwerk"));
        QCOMPARE(script.seen[0].text, error);
    }
    // Armed only by a start-up that got to its end.
    QCOMPARE(form.RegTimer != nullptr, error.isEmpty());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(form.Richedit->text(), text);
    // Loading a document counts as no change by the user.
    QVERIFY(!form.Richedit->isModified());
    QCOMPARE(form.isMaximized(), maximised);
    // Both dialogs must carry the same name, so that a later save goes to the opened file; after a
    // failed open both are empty.
    QCOMPARE(form.OpenDialog->fileName(), fileName);
    QCOMPARE(form.SaveDialog->fileName(), fileName);
    // ProgramDir ends with a slash and the dialog's folder does not: "/opt/bin/" is compared as
    // "/opt/bin".
    if (folder == QLatin1String("<ProgramDir>"))
        folder = Editor::ProgramDir.chopped(1);
    QCOMPARE(form.OpenDialog->initialDir(), folder);
    // A failed load ends the start-up before the session rule, so the
    // session commands stay although no login manager answers here.
    QCOMPARE(sessionCommandsVisible(form), !error.isEmpty());
}

// An answer comes only for one of the two options standing alone and spelled exactly. The other
// rows have to go on to a window.
void TstStartUp::infoRequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer"); // "<usage>" for the usage text, "" for a window
    QTest::newRow("--version") << QStringList{"--version"} << "Zeilenwerk 1.0\n";
    QTest::newRow("--help") << QStringList{"--help"} << "<usage>";
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("--help and a file") << QStringList{"--help", "a"} << "";
    QTest::newRow("--version and P") << QStringList{"--version", "P"} << "";
    QTest::newRow("--help second") << QStringList{"P", "--help"} << "";
    QTest::newRow("a file named --help") << QStringList{"./--help"} << "";
    QTest::newRow("capitals") << QStringList{"--HELP"} << "";
    QTest::newRow("short form") << QStringList{"-h"} << "";
    QTest::newRow("with a value") << QStringList{"--version=1"} << "";
}

void TstStartUp::infoRequest()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    const std::optional<QString> text = Editor::readInfoRequest(arguments);
    // An empty answer in the row stands for no value at all. This check also guards the
    // dereferences below: a missing text ends the function here.
    QCOMPARE(text.has_value(), !answer.isEmpty());
    if (answer == QLatin1String("<usage>")) {
        QVERIFY(text->startsWith(QStringLiteral("Aufruf: zeilenwerk [DATEI [P]]\n")));
        QVERIFY(text->endsWith(QLatin1Char('\n')));
        // Asks only that each piece is named somewhere, so the wording of the usage text may
        // change; the failure message is the piece that is missing.
        for (const char *named : {"P DATEI", "/max", "--help", "--version", "./--help"})
            QVERIFY2(text->contains(QLatin1String(named)), named);
    } else if (text) {
        QCOMPARE(*text, answer);
    }
}

// A name that is not UTF-8 comes from argv as the file's bytes: it opens,
// saves back into the same file, and the title shows each stray byte as
// U+FFFD.
void TstStartUp::nameThatIsNotUtf8()
{
    // The bytes 0xff and 0xfe occur in no valid UTF-8. The second escape ends before the n, which
    // is no hexadecimal digit.
    const QByteArray name("bad\xff\xfename.txt");
    {
        // The POSIX call takes the raw bytes, where QFile would need the name as a QString first.
        // O_EXCL makes it fail if the name exists already. The handle's block ends before the form
        // opens the file.
        zw::UniqueFd file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        QVERIFY(file);
        QCOMPARE(::write(file.get(), "Inhalt\n", 7), ssize_t(7));
    }
    // Compared again at the end: a save under a re-encoded name would leave a second file and
    // raise the count.
    const int entries = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    // The count passed below is 2; the closing null pointer is not part of it, just as in main().
    const char *const argv[] = {"zeilenwerk", name.constData(), nullptr};

    ModalScript script;
    TTextForm form(Editor::commandLineArguments(2, argv));
    QCOMPARE(script.names(), QStringList());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zeilenwerk - bad\uFFFD\uFFFDname.txt"));
    QCOMPARE(form.Richedit->text(), QStringLiteral("Inhalt\n"));

    form.Richedit->setSelection(0, 0);
    QTest::keyClicks(form.Richedit, "Neu: ");
    // No dialog may appear here: the form must save under the name it was started with, although
    // the title cannot show that name truly.
    form.Speichern->click();
    QCOMPARE(script.names(), QStringList());
    QVERIFY(!form.Richedit->isModified());
    zw::UniqueFd file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(file);
    char bytes[64];
    const ssize_t n = ::read(file.get(), bytes, sizeof bytes);
    // read() gives -1 on failure. The limit to 0 turns that into an empty array, which fails the
    // comparison instead of asking for a negative size.
    QCOMPARE(QByteArray(bytes, int(std::max<ssize_t>(n, 0))), QByteArray("Neu: Inhalt\n"));
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), entries);
}

// The hook must be set before the form is built, because the steps run in the constructor. It is
// told of a step before that step runs.
void TstStartUp::stepsRunInOrder()
{
    QStringList ran;
    TTextForm::beforeStartUpStep = [&ran](const QString &step) { ran.append(step); };
    TTextForm form;
    QCOMPARE(ran, AllSteps);
}

void TstStartUp::errorEndsStartUpAtItsStep_data()
{
    QTest::addColumn<int>("failing");
    // One row per step, carrying its index as the place of the error.
    for (int i = 0; i < AllSteps.size(); ++i)
        QTest::newRow(qPrintable(AllSteps[i])) << i;
}

// Each step that shows an effect here has it exactly when it came before the failing one.
void TstStartUp::errorEndsStartUpAtItsStep()
{
    QFETCH(int, failing);
    // For an error at CommandLine, index 8, this is true for HintTimings at 4 and false for
    // SearchPos at 10. For the failing step itself it is false, because the hook throws before the
    // step does its work.
    const auto ranBefore = [failing](const char *step) {
        return AllSteps.indexOf(QString::fromLatin1(step)) < failing;
    };
    QStringList ran;
    TTextForm::beforeStartUpStep = [&](const QString &step) {
        ran.append(step);
        if (step == AllSteps[failing])
            throw zw::PlatformError(QStringLiteral("Schritt %1 misslungen").arg(step));
    };
    Editor::ProgramDir.clear();
    // This value, the cleared folder and the timings below differ from what the steps set, so a
    // step that ran can be told from one that did not.
    Editor::SearchPos = 7;
    zw::setHintTimings({500, 50, 2500});

    ModalScript script;
    TTextForm form({QStringLiteral("brief.txt")});
    TTextForm::beforeStartUpStep = nullptr;

    // The failing step is in the list, since the hook notes it before throwing; nothing may follow
    // it.
    QCOMPARE(ran, AllSteps.mid(0, failing + 1));
    QCOMPARE(script.names(), QStringList{QStringLiteral("ErrorBox")});
    // The message was thrown without a full stop; the box adds it.
    QCOMPARE(script.seen[0].text, QStringLiteral("Schritt %1 misslungen.").arg(AllSteps[failing]));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(!Editor::ProgramDir.isEmpty(), ranBefore("ProgramDir"));
    // The hint travels through the shared ApplicationHint and reaches the status bar only if the
    // ApplicationEvents step has connected the two.
    zw::ApplicationHint::instance().setHint(QStringLiteral("Hinweis"));
    QCOMPARE(form.StatusBar->panelText(0) == QStringLiteral("Hinweis"),
             ranBefore("ApplicationEvents"));
    // The hint object is shared by the whole process, so the text is taken back before the next
    // row.
    zw::ApplicationHint::instance().setHint(QString());
    QCOMPARE(zw::hintTimings().hintPause == 1 && zw::hintTimings().hintHidePause == 10000,
             ranBefore("HintTimings"));
    QCOMPARE(form.windowTitle() == QStringLiteral("Zeilenwerk - brief.txt"),
             ranBefore("CommandLine"));
    // Without a login manager the step hides the commands, so hidden ones show that it ran.
    QCOMPARE(!sessionCommandsVisible(form), ranBefore("CheckSessionCommands"));
    QCOMPARE(Editor::SearchPos == 0, ranBefore("SearchPos"));
    QCOMPARE(form.RegTimer != nullptr, ranBefore("RegTimer"));
}

void TstStartUp::programDirIsTheProgramsFolder()
{
    TTextForm form;
    QCOMPARE(Editor::ProgramDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    QCOMPARE(form.OpenDialog->initialDir(), QCoreApplication::applicationDirPath());
}

void TstStartUp::regTimerTicksOnceAfterFirstPaint()
{
    TTextForm form;
    // A QPointer turns null when the timer is destroyed, which lets the checks below watch its
    // deletion without touching a dead object.
    QPointer<QTimer> timer = form.RegTimer;
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 1);
    // Not before the window is up, however long that takes.
    QTest::qWait(50);
    QVERIFY(timer);
    // The interval is one millisecond and 50 have passed, so an inactive timer shows that building
    // the form does not start it.
    QVERIFY(!timer->isActive());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // After its one tick the timer is deleted, not merely stopped, and the form's own pointer has
    // to be cleared with it.
    QTRY_VERIFY(!timer);
    QVERIFY(!form.RegTimer);
    QVERIFY(!form.findChild<QTimer *>(QStringLiteral("RegTimer")));
}

QTEST_MAIN(TstStartUp)
#include "tst_startup.moc"
