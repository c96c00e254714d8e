// SPDX-License-Identifier: GPL-3.0-or-later
// Printing through the real window, Qt's print dialog and a private CUPS with a
// queue that writes PDF (tests/print/run_with_cups.sh starts and stops it).
// The pages are read back with pdfinfo and pdftotext, the job titles from the
// print system.
#include "TestSupport.h"

#include "core/FileSystem.h"
#include "dialogs/FileDialog.h"
#include "dialogs/FontDialog.h"
#include "editor/TextForm.h"
#include "print/Printing.h"
#include "textarea/TextArea.h"
#include "widgets/ErrorBox.h"
#include "widgets/MenuItem.h"
#include "widgets/ToolBar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using testing::ModalScript;
using Step = ModalScript::Step;

namespace {

// An empty name means the private print system is absent; initTestCase then skips the whole run,
// so the other helpers can take a name for granted.
QString queue()
{
    return qEnvironmentVariable("ZW_CUPS_QUEUE");
}

// The file behind the queue, the same path for each job. A PDF left by an earlier test would pass
// for a new one, so init removes it before the next test starts.
QString queuePdf()
{
    return qEnvironmentVariable("ZW_CUPS_PDF");
}

// Only the presence of the variable counts, so an empty value also selects the stopped phase.
bool printSystemStopped()
{
    return qEnvironmentVariableIsSet("ZW_CUPS_STOPPED");
}

// Blocks for up to 60 seconds and returns only what the tool wrote to standard output. The exit
// code is not passed on, so callers recognise a failed tool by its missing output: no rows, or -1
// pages.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString queueUri()
{
    // The server can be a socket path, whose slashes would end the host part: "/run/a.sock"
    // becomes "%2Frun%2Fa.sock". Both values go into one arg() call on purpose: with two chained
    // calls the second would take the "%2" of that encoded path for its own placeholder.
    return QStringLiteral("ipp://%1/printers/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(qEnvironmentVariable("CUPS_SERVER"))),
             queue());
}

// Output of an ipptool -c run without its heading line.
QStringList ipptoolRows(const QStringList &args)
{
    // With -c the tool writes comma-separated rows under a heading. Empty parts are dropped, so
    // the final newline adds no row.
    QStringList rows = run(QStringLiteral("ipptool"), QStringList{QStringLiteral("-c")} + args)
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A run without output has no heading either, and removeFirst() must not be called on an empty
    // list.
    if (!rows.isEmpty())
        rows.removeFirst();
    return rows;
}

// The ids of the queue's completed jobs, oldest first.
QList<int> completedJobs()
{
    QList<int> ids;
    for (const QString &row : ipptoolRows({queueUri(), qEnvironmentVariable("ZW_CUPS_JOBS_TEST")}))
        ids.append(row.toInt());
    // Sorted as numbers, so 9 comes before 10. jobTitleReachesThePrintSystem relies on this when
    // it takes the last id as its own job.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString jobName(int id)
{
    // The id is handed to the request file as the variable job_id. When no row is left after the
    // heading the result is an empty string, which is also what the untitled case expects.
    const QStringList rows =
        ipptoolRows({QStringLiteral("-d"), QStringLiteral("job_id=%1").arg(id), queueUri(),
                     qEnvironmentVariable("ZW_CUPS_JOB_NAME_TEST")});
    return rows.isEmpty() ? QString() : rows.first();
}

bool queueIdle()
{
    // lpstat prints a line for each unfinished job of the queue, so blank output means that none
    // is waiting or running.
    return run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("not-completed"),
                                          QStringLiteral("-o"), queue()})
        .trimmed()
        .isEmpty();
}

int pdfPages(const QString &path)
{
    // The page count is taken from the line that starts with "Pages:"; the multiline option lets ^
    // match there and not just at the start of the output. Without such a line the result is -1,
    // which no expected count equals, so a missing or damaged file fails the comparison.
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString &path)
{
    // -layout keeps the rows of the page as rows of text, which hasLine needs, and the final "-"
    // sends the text to standard output.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Whether the text read from a PDF has `line` as a line of its own.
bool hasLine(const QString &printed, const QString &line)
{
    // A plain search would find "A 1" inside "A 10" or "A 12". Here only white space may stand
    // between the text and the line's ends, and escape() keeps characters of the line from acting
    // as pattern signs.
    return QRegularExpression(
               QStringLiteral("(^|\\n)\\s*%1\\s*(\\n|$)").arg(QRegularExpression::escape(line)))
        .match(printed)
        .hasMatch();
}

// The window's text and rowsPerPage() must use this same font: the tests build texts that fill a
// page to the last row, and a different size or face on one side would shift each page edge.
QFont paperFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(12);
    return font;
}

// How many rows of the font one page of the queue holds, from the font's
// metrics on that printer.
int rowsPerPage()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue());
    printer.setPageSize(QPrinterInfo::printerInfo(queue()).defaultPageSize());
    // The page rectangle measured below then lies within the margins. Those are set to the
    // smallest the printer allows, passed in the layout's own unit because that is the unit
    // minimumMargins() answers in.
    printer.setFullPage(false);
    const QPageLayout layout = printer.pageLayout();
    printer.setPageMargins(layout.minimumMargins(), layout.units());
    const QFontMetricsF metrics(paperFont(), &printer);
    // A row is ascent plus descent, without leading, and a part of a row does not count: a height
    // of 7000 with rows of 290 gives 24.1, so 24 rows.
    return int(printer.pageRect(QPrinter::DevicePixel).height() /
               (metrics.ascent() + metrics.descent()));
}

QString numberedLines(int count, const QString &prefix = QStringLiteral("Zeile"))
{
    QStringList lines;
    // Numbering starts at 1 and there is no break after the last line, so line n stands in row n
    // and `count` lines fill exactly `count` rows.
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("%1 %2").arg(prefix).arg(i));
    return lines.join(QLatin1Char('\n'));
}

// Accepts the print dialog after `configure` has set its choices.
Step acceptPrintDialog(std::function<void(QPrintDialog *)> configure = {})
{
    // The step runs later, when the dialog is open and this function has long returned, so it
    // holds its own copy of `configure`.
    return [configure](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        // Another window, such as an error box, is not accepted in the dialog's place. The callers
        // see from script.names() which windows really came.
        if (!dialog)
            return;
        if (configure)
            configure(dialog);
        dialog->accept();
    };
}

// Searches at any depth by object name. A name that does not exist gives null, and the callers use
// the result at once, so the names must match those in the dialogs; the ones for the print dialog
// belong to Qt's own form.
template <class T> T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// Each test gets a new window from init, and cleanup destroys it and waits until the queue is
// empty, so no job runs on into the next test. The class serves two phases, one with the print
// system running and one with it stopped; init decides which tests belong to the current one.
// Tests that remove or block the queue must put it back before their first check.
class TstPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobTitle_data();
    void jobTitle();
    void pagesOnPaper_data();
    void pagesOnPaper();
    void pageTooSmallEndsTheJob();
    void jobTitleReachesThePrintSystem_data();
    void jobTitleReachesThePrintSystem();
    void chosenPagesAndSelection_data();
    void chosenPagesAndSelection();
    void rangeReachesFarPages();
    void printToFileWritesTheFile();
    void textColourOnPaper_data();
    void textColourOnPaper();
    void printerSetupChoosesPaperAndOrientation();
    void dialogKeepsLastChoices();
    void secondPrintIsRefused();
    void presenceRule();
    void vanishedQueue();
    void rejectingQueue();
    void stoppedPrintSystem();

private:
    // Prints through the Print command and its dialog; true once the queue
    // has written the PDF.
    bool printAndWait(std::function<void(QPrintDialog *)> configure = {});
    void waitForJob();

    // The window under test. presenceRule replaces it, because it needs a window built while no
    // queue exists.
    std::unique_ptr<TTextForm> m_form;
};

void TstPrinting::initTestCase()
{
    // A skip in initTestCase skips all test functions of the class.
    if (queue().isEmpty())
        QSKIP("needs the private print system of tests/print/run_with_cups.sh");
}

void TstPrinting::init()
{
    const bool onlyWhenStopped = QTest::currentTestFunction() == QByteArray("stoppedPrintSystem");
    // Exactly one test belongs to the stopped phase. The two conditions differ both when that test
    // meets a running system and when another test meets a stopped one, and either way it is
    // skipped.
    if (onlyWhenStopped != printSystemStopped())
        QSKIP("runs in the other phase of run_with_cups.sh");
    QFile::remove(queuePdf());
    QVERIFY(testing::openForm(m_form, testing::Shown::Exposed,
                              [](TTextForm &form) { form.Richedit->setTextFont(paperFont()); }));
}

void TstPrinting::cleanup()
{
    m_form.reset();
    // The window goes first, so it can start nothing more; then the queue must run empty, or a
    // late job could write its PDF after the next init has removed the old one. In the stopped
    // phase the queue is not asked.
    QTRY_VERIFY_WITH_TIMEOUT(printSystemStopped() || queueIdle(), 30000);
}

void TstPrinting::waitForJob()
{
    // The spy is in place before the state is asked, so a signal sent afterwards is not lost; a
    // job already over would send none, hence the condition. This covers the window's part of the
    // work only, not the queue's. A timeout fails the test but returns just from this helper.
    QSignalSpy finished(m_form->Printer, &zw::Printing::jobFinished);
    if (m_form->Printer->isPrinting())
        QVERIFY(finished.wait(30000));
}

bool TstPrinting::printAndWait(std::function<void(QPrintDialog *)> configure)
{
    // Counted before the command, since a short job could be completed by the time the dialog has
    // closed, and the wait below would then look for one more that does not come.
    const qsizetype jobsBefore = completedJobs().size();
    ModalScript script({acceptPrintDialog(std::move(configure))});
    m_form->Drucken->trigger();
    // The dialog has run its course when trigger() returns. A missing dialog or an additional box
    // means that the print did not go as planned, so there is no job worth waiting for.
    if (script.names() != QStringList{QStringLiteral("PrintDialog")})
        return false;
    waitForJob();
    if (!m_form->Printer->lastOutcome().error.isEmpty())
        return false;
    // The backend writes the file before the job counts as completed: only a
    // new completed job says the file is whole.
    return QTest::qWaitFor(
        [jobsBefore] { return completedJobs().size() > jobsBefore && QFile::exists(queuePdf()); },
        30000);
}

void TstPrinting::jobTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // The path has 32 characters, so left(31) ends in "a.tx". That piece alone is exactly at the
    // limit and stays whole; with "xyz" the name has 35 characters and is cut to the same 31.
    const QString path31 = QStringLiteral("/home/anna/Briefe/2026/Mai/a.txt");
    QTest::newRow("untitled") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("/tmp/a.txt") << QStringLiteral("/tmp/a.txt");
    QTest::newRow("31 characters") << path31.left(31) << path31.left(31);
    QTest::newRow("longer") << path31 + QStringLiteral("xyz") << path31.left(31);
    // A character outside the BMP takes two units: it is kept whole or left out.
    const QString clef = QStringLiteral("\U0001D11E");
    // The pair takes units 31 and 32, so a cut after 31 would leave half of it. It is dropped
    // whole and 30 units remain.
    QTest::newRow("pair across the cut")
        << QString(30, QLatin1Char('a')) + clef + QStringLiteral("b")
        << QString(30, QLatin1Char('a'));
    // Here the pair takes units 30 and 31 and ends right at the limit, so it is kept and only "bc"
    // is cut off.
    QTest::newRow("pair before the cut")
        << QString(29, QLatin1Char('a')) + clef + QStringLiteral("bc")
        << QString(29, QLatin1Char('a')) + clef;
}

void TstPrinting::jobTitle()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(zw::jobTitle(name), title);
}

// The whole text on the printable area: page counts at the edges, and the
// text as the PDF holds it.
void TstPrinting::pagesOnPaper_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("seen");
    // Measured on the queue's own default paper, so the rows below hit the page edge whatever that
    // paper is. An empty `seen` list leaves only the page count to check.
    const int rows = rowsPerPage();
    QTest::newRow("empty text, one empty page") << QString() << 1 << QStringList{};
    QTest::newRow("three lines") << QStringLiteral("Erste Zeile\nGrüße aus Köln\nДобрый день") << 1
                                 << QStringList{"Erste Zeile", "Grüße aus Köln", "Добрый день"};
    QTest::newRow("ends exactly at a page end")
        << numberedLines(rows) << 1 << QStringList{QStringLiteral("Zeile %1").arg(rows)};
    // The last break opens an empty row behind a full page. That row alone must not bring out a
    // second sheet.
    QTest::newRow("final break at a page end")
        << numberedLines(rows) + QLatin1Char('\n') << 1 << QStringList{};
    QTest::newRow("one line more")
        << numberedLines(rows + 1) << 2 << QStringList{QStringLiteral("Zeile %1").arg(rows + 1)};
    QTest::newRow("three pages") << numberedLines(3 * rows) << 3 << QStringList{};
    // At about 7.2 points for each character the line is some 2160 points long, several times the
    // width of an ordinary page, yet it fits on one page once broken.
    QTest::newRow("wide line is broken") << QString(300, QLatin1Char('w')) << 1 << QStringList{};
}

void TstPrinting::pagesOnPaper()
{
    QFETCH(QString, text);
    QFETCH(int, pages);
    QFETCH(QStringList, seen);
    m_form->Richedit->setText(text);
    QVERIFY(printAndWait());
    QCOMPARE(pdfPages(queuePdf()), pages);
    const QString printed = pdfText(queuePdf());
    // Plain containment is enough for the numbered pieces: each is the highest number in its text,
    // so no longer number begins with it.
    for (const QString &piece : seen)
        QVERIFY2(printed.contains(piece), qPrintable(piece));
    // Only the wide line starts with "w". Trimming takes off the breaks at the end, so a break
    // still found lies between two printed rows.
    if (text.startsWith(QLatin1Char('w'))) {
        // Broken over several rows, not a character lost.
        QVERIFY(printed.trimmed().count(QLatin1Char('\n')) >= 1);
        QCOMPARE(printed.count(QLatin1Char('w')), 300);
    }
}

// A font larger than the page: one page, and the job ends.
void TstPrinting::pageTooSmallEndsTheJob()
{
    QFont huge = paperFont();
    // A row of this font is taller than an A4 sheet of 842 points. With three lines in the text,
    // one page shows that the job stopped instead of going on with a sheet for each line.
    huge.setPointSize(1000);
    m_form->Richedit->setTextFont(huge);
    m_form->Richedit->setText(QStringLiteral("A\nB\nC"));
    QVERIFY(printAndWait());
    // printAndWait has already required an empty error, so a page that is too small is reported by
    // this flag and not as a failed job.
    QVERIFY(m_form->Printer->lastOutcome().pageTooSmall);
    QCOMPARE(pdfPages(queuePdf()), 1);
}

void TstPrinting::jobTitleReachesThePrintSystem_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("untitled") << QString() << QString();
    // The 31st character falls inside the folder name "2026", so the title that arrives ends in
    // "202".
    QTest::newRow("long path") << QStringLiteral(
                                      "/home/anna/Dokumente/Briefe/2026/Antwort an Müller.txt")
                               << QStringLiteral("/home/anna/Dokumente/Briefe/202");
    // Control characters go as their pictures, a stray byte as U+FFFD.
    QTest::newRow("control characters and a stray byte")
        << zw::decodeFileName("/tmp/Zeile\nzwei\t\x7f\xff.txt")
        << QStringLiteral("/tmp/Zeile\u240Azwei\u2409\u2421\uFFFD.txt");
}

void TstPrinting::jobTitleReachesThePrintSystem()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    m_form->OpenDialog->setFileName(fileName);
    m_form->Richedit->setText(QStringLiteral("Titel"));
    QVERIFY(printAndWait());
    // printAndWait returns only after the number of completed jobs has grown, so the highest id is
    // the job just printed.
    const QList<int> jobs = completedJobs();
    QVERIFY(!jobs.isEmpty());
    QCOMPARE(jobName(jobs.last()), title);
}

// What the user chose in the dialog is what is printed.
void TstPrinting::chosenPagesAndSelection_data()
{
    // Either a page range such as "2-3", or one of the words "selection" and "copies"; the test
    // below turns it into settings of the dialog.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("page 2") << "2-2" << 1 << QStringList{"B 1"} << QStringList{"A 1", "C 1"};
    QTest::newRow("pages 2 to 3") << "2-3" << 2 << QStringList{"B 1", "C 1"} << QStringList{"A 1"};
    QTest::newRow("selection") << "selection" << 1 << QStringList{"B 2"}
                               << QStringList{"A 1", "B 1", "C 1"};
    QTest::newRow("two copies") << "copies" << 2 << QStringList{"A 1"} << QStringList{"B 1"};
}

void TstPrinting::chosenPagesAndSelection()
{
    QFETCH(QString, choice);
    QFETCH(int, pages);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const int rows = rowsPerPage();
    // Pages A, B and C, each full: "A 1" ... "C <rows>".
    QString text = numberedLines(rows, QStringLiteral("A")) + QLatin1Char('\n') +
                   numberedLines(rows, QStringLiteral("B")) + QLatin1Char('\n') +
                   numberedLines(rows, QStringLiteral("C"));
    // A text of one page, so that a second page can only come from the second copy.
    if (choice == QStringLiteral("copies"))
        text = QStringLiteral("A 1");
    m_form->Richedit->setText(text);
    const int b2 = int(text.indexOf(QStringLiteral("B 2\n")));
    // Three characters, "B 2" without its break; the search above includes the break so that "B
    // 20" is no match.
    m_form->Richedit->setSelection(b2, 3);

    QVERIFY(printAndWait([choice](QPrintDialog *dialog) {
        if (choice == QStringLiteral("selection")) {
            child<QRadioButton>(dialog, "printSelection")->setChecked(true);
        } else if (choice == QStringLiteral("copies")) {
            child<QSpinBox>(dialog, "copies")->setValue(2);
        } else {
            const QStringList range = choice.split(QLatin1Char('-'));
            child<QRadioButton>(dialog, "printRange")->setChecked(true);
            // The end is set before the start, so the range does not run backwards in between:
            // from 1 to 1 it passes through 1 to 3 on its way to 2 to 3, not through 2 to 1.
            child<QSpinBox>(dialog, "to")->setValue(range[1].toInt());
            child<QSpinBox>(dialog, "from")->setValue(range[0].toInt());
        }
    }));
    QCOMPARE(pdfPages(queuePdf()), pages);
    const QString printed = pdfText(queuePdf());
    for (const QString &line : present)
        QVERIFY2(hasLine(printed, line), qPrintable(line));
    for (const QString &line : absent)
        QVERIFY2(!hasLine(printed, line), qPrintable(line));
}

// A long document's later pages can be chosen too.
void TstPrinting::rangeReachesFarPages()
{
    const int rows = rowsPerPage();
    const int pagesOfText = 70;
    m_form->Richedit->setText(numberedLines(pagesOfText * rows));
    int highest = 0;
    QVERIFY(printAndWait([&highest](QPrintDialog *dialog) {
        child<QRadioButton>(dialog, "printRange")->setChecked(true);
        // Read before the values are set: a spin box cuts a value down to its maximum, so a low
        // limit would print other pages, and the check on `highest` names that cause first.
        highest = child<QSpinBox>(dialog, "to")->maximum();
        child<QSpinBox>(dialog, "to")->setValue(67);
        child<QSpinBox>(dialog, "from")->setValue(66);
    }));
    QVERIFY2(highest >= pagesOfText, qPrintable(QString::number(highest)));
    QCOMPARE(pdfPages(queuePdf()), 2);
    const QString printed = pdfText(queuePdf());
    const auto line = [](int n) { return QStringLiteral("Zeile %1").arg(n); };
    QVERIFY(hasLine(printed, line(65 * rows + 1)));
    QVERIFY(hasLine(printed, line(67 * rows)));
    QVERIFY(!hasLine(printed, line(65 * rows)));
    QVERIFY(!hasLine(printed, line(67 * rows + 1)));
}

// Print to file writes the file and sends nothing to the printer.
void TstPrinting::printToFileWritesTheFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ausgabe.pdf"));
    m_form->Richedit->setText(QStringLiteral("In eine Datei"));
    const qsizetype jobsBefore = completedJobs().size();
    ModalScript script({acceptPrintDialog([file](QPrintDialog *dialog) {
        auto *printers = child<QComboBox>(dialog, "printers");
        // Qt lists output to a file behind the real queues, so the last entry is the one to
        // choose.
        printers->setCurrentIndex(printers->count() - 1);
        child<QLineEdit>(dialog, "filename")->setText(file);
    })});
    m_form->Drucken->trigger();
    QCOMPARE(script.names(), QStringList{QStringLiteral("PrintDialog")});
    waitForJob();
    QCOMPARE(pdfPages(file), 1);
    QVERIFY(pdfText(file).contains(QStringLiteral("In eine Datei")));
    // Checked together with the count below: a job still on its way would not show among the
    // completed ones.
    QVERIFY(queueIdle());
    QCOMPARE(completedJobs().size(), jobsBefore);
    QVERIFY(!QFile::exists(queuePdf()));
}

void TstPrinting::textColourOnPaper_data()
{
    QTest::addColumn<zw::ColorValue>("color");
    QTest::addColumn<QColor>("printed");
    // This value stands for the theme's colour and has no fixed shade. On paper it must come out
    // black, although the dark palette set in the test makes it light on the screen.
    QTest::newRow("the theme's text colour") << zw::clWindowText << QColor(Qt::black);
    // The lowest byte of a colour value is red, so 0x0000C0 is a dark red and not a blue.
    QTest::newRow("a colour picked") << zw::ColorValue(0x0000C0) << QColor(0xC0, 0, 0);
}

// On a dark theme the window-text colour is light, yet paper stays white.
void TstPrinting::textColourOnPaper()
{
    QFETCH(zw::ColorValue, color);
    QFETCH(QColor, printed);
    const QPalette before = QApplication::palette();
    // A failed check returns at once, so the palette is put back by a guard; otherwise the dark
    // one would stay for the following tests.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QApplication::setPalette(testing::darkPalette());
    m_form->Richedit->setTextColorValue(color);
    // The palette reaches the widgets through events. Printing before that could pass with the
    // old, light theme still in place.
    QTRY_COMPARE(m_form->Richedit->backgroundColor(), testing::darkPalette().color(QPalette::Base));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("farbe.pdf"));
    // Full blocks give a solid area, so even a coarse picture has pixels of pure ink, not just the
    // blended edges of thin strokes.
    m_form->Richedit->setText(QString(40, u'\u2588'));
    ModalScript script({acceptPrintDialog([file](QPrintDialog *dialog) {
        auto *printers = child<QComboBox>(dialog, "printers");
        printers->setCurrentIndex(printers->count() - 1);
        child<QLineEdit>(dialog, "filename")->setText(file);
    })});
    m_form->Drucken->trigger();
    waitForJob();
    // At 30 dots per inch an A4 page is only about 248 by 351 pixels, few enough to look at each
    // one, while a row of 12 points still covers about 5 of them. -singlefile leaves the page
    // number out of the file name, so the result is seite.ppm.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"),
                                     QStringLiteral("-singlefile"), file, dir.filePath("seite")});
    const QImage page(dir.filePath(QStringLiteral("seite.ppm")));
    QVERIFY(!page.isNull());
    // The printed colour: the pixel that is least like the white paper.
    QColor ink(Qt::white);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (testing::contrast(page.pixelColor(x, y), Qt::white) >
                testing::contrast(ink, Qt::white))
                ink = page.pixelColor(x, y);
    // The three channels together may differ by 24, which leaves room for rounding on the way
    // through the PDF: 0xB8 in place of 0xC0 uses up 8 of it.
    QVERIFY2(std::abs(ink.red() - printed.red()) + std::abs(ink.green() - printed.green()) +
                     std::abs(ink.blue() - printed.blue()) <=
                 24,
             qPrintable(ink.name()));
}

// The setup dialog, as a screen reader meets it, sets printer, paper and
// orientation for the jobs after it; cancelling it changes nothing. It opens
// on the paper in use, the plain one where a borderless one has the same size.
void TstPrinting::printerSetupChoosesPaperAndOrientation()
{
    QStringList names, buttons, preselected;
    QString title, defaultButton;
    // Makes the step for one opening of the dialog. `accept` is copied because the step runs after
    // this call is over; the lists are held by reference and live as long as the test.
    const auto choose = [&](bool accept) {
        return [&, accept](QWidget *modal) {
            // Taken before the step itself chooses another paper. This list is not cleared, so it
            // collects one entry for each of the three openings.
            preselected.append(child<QComboBox>(modal, "Paper")->currentText());
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(modal);
            title = iface->text(QAccessible::Name);
            names.clear();
            buttons.clear();
            // Depth first over the dialog's accessible tree.
            std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
                for (int i = 0; i < node->childCount(); ++i) {
                    QAccessibleInterface *c = node->child(i);
                    // A combo box reads out its entry; its label is a relation.
                    if (c->role() == QAccessible::ComboBox) {
                        const auto labels = c->relations(QAccessible::Label);
                        // A combo box without a label adds an empty string, so it shows up in the
                        // comparison instead of going unnoticed.
                        names.append(labels.isEmpty()
                                         ? QString()
                                         : labels.first().first->text(QAccessible::Name));
                    }
                    if (c->role() == QAccessible::RadioButton || c->role() == QAccessible::Button) {
                        buttons.append(c->text(QAccessible::Name));
                        if (c->state().defaultButton)
                            defaultButton = c->text(QAccessible::Name);
                    }
                    walk(c);
                }
            };
            walk(iface);
            auto *paper = child<QComboBox>(modal, "Paper");
            paper->setCurrentIndex(paper->findText(QPageSize(QPageSize::A5).name()));
            child<QRadioButton>(modal, "Landscape")->setChecked(true);
            // Keys, not clicks: Return works through the default button and Escape as cancel, as
            // for somebody without a mouse.
            if (accept)
                QTest::keyClick(modal, Qt::Key_Return);
            else
                QTest::keyClick(modal, Qt::Key_Escape);
        };
    };
    const QPageLayout before = m_form->Printer->printer()->pageLayout();
    {
        // A5 and landscape are chosen here too, then dropped with Escape, so the unchanged layout
        // below shows that the choices are applied only on confirming.
        ModalScript script({choose(false)});
        m_form->Druckereinrichtung->trigger();
        QCOMPARE(script.names(), QStringList{QStringLiteral("PrinterSetupDialog")});
    }
    QVERIFY(m_form->Printer->printer()->pageLayout().isEquivalentTo(before));
    {
        ModalScript script({choose(true)});
        m_form->Druckereinrichtung->trigger();
        QCOMPARE(script.names(), QStringList{QStringLiteral("PrinterSetupDialog")});
    }
    {
        // Opened once more just to see what the confirmed choice left behind; Escape keeps that
        // choice for the job printed below.
        ModalScript script({choose(false)});
        m_form->Druckereinrichtung->trigger();
        QCOMPARE(script.names(), QStringList{QStringLiteral("PrinterSetupDialog")});
    }
    const QString queueDefault = QPrinterInfo::printerInfo(queue()).defaultPageSize().name();
    // The second opening still shows the default because the first was cancelled; the third shows
    // A5 because the second was confirmed.
    QCOMPARE(preselected,
             (QStringList{queueDefault, queueDefault, QPageSize(QPageSize::A5).name()}));
    QCOMPARE(title, QStringLiteral("Druckereinrichtung"));
    QCOMPARE(names, (QStringList{QStringLiteral("Drucker:"), QStringLiteral("Papier:")}));
    QCOMPARE(buttons, (QStringList{QStringLiteral("Hochformat"), QStringLiteral("Querformat"),
                                   QStringLiteral("OK"), QStringLiteral("Abbrechen")}));
    QCOMPARE(defaultButton, QStringLiteral("OK"));

    m_form->Richedit->setText(QStringLiteral("Quer"));
    QVERIFY(printAndWait());
    // A5 paper, and the text turned across it: its word box stands upright.
    const QString info = run(QStringLiteral("pdfinfo"), {queuePdf()});
    QVERIFY2(info.contains(QStringLiteral("(A5)")), qPrintable(info));
    const QString boxes = run(QStringLiteral("pdftotext"),
                              {QStringLiteral("-bbox"), queuePdf(), QStringLiteral("-")});
    const QRegularExpressionMatch word =
        QRegularExpression(
            QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                           "yMax=\"([\\d.]+)\">Quer<"))
            .match(boxes);
    QVERIFY2(word.hasMatch(), qPrintable(boxes));
    // The groups are xMin, yMin, xMax and yMax. Upright, the four letters would measure about 29
    // points across and 14 in height; turned, the height is the larger one.
    QVERIFY(word.captured(4).toDouble() - word.captured(2).toDouble() >
            word.captured(3).toDouble() - word.captured(1).toDouble());
}

// The dialog comes back with the range and choices of its last confirmed use;
// a cancelled dialog prints nothing and changes nothing.
void TstPrinting::dialogKeepsLastChoices()
{
    m_form->Richedit->setText(numberedLines(3 * rowsPerPage()));
    QVERIFY(printAndWait([](QPrintDialog *dialog) {
        child<QRadioButton>(dialog, "printRange")->setChecked(true);
        child<QSpinBox>(dialog, "to")->setValue(3);
        child<QSpinBox>(dialog, "from")->setValue(2);
        child<QCheckBox>(dialog, "collate")->setChecked(true);
    }));
    // The first job's file has to go, so that its absence at the end proves the cancelled dialog
    // printed nothing.
    QFile::remove(queuePdf());

    bool range = false, collate = false;
    int from = 0, to = 0;
    const auto look = [&](QWidget *modal) {
        range = child<QRadioButton>(modal, "printRange")->isChecked();
        from = child<QSpinBox>(modal, "from")->value();
        to = child<QSpinBox>(modal, "to")->value();
        collate = child<QCheckBox>(modal, "collate")->isChecked();
        ModalScript::reject(modal);
    };
    {
        ModalScript script({look});
        m_form->Drucken->trigger();
        QCOMPARE(script.names(), QStringList{QStringLiteral("PrintDialog")});
    }
    QVERIFY(range);
    QCOMPARE(from, 2);
    QCOMPARE(to, 3);
    QVERIFY(collate);
    QVERIFY(!m_form->Printer->isPrinting());
    QVERIFY(queueIdle());
    QVERIFY(!QFile::exists(queuePdf()));
}

// While a job's pages are produced the window goes on, and a second print is refused.
void TstPrinting::secondPrintIsRefused()
{
    // Long enough that the progress window, shown after half a second, has
    // time to be seen.
    m_form->Richedit->setText(numberedLines(150000));
    // An edit on top of the loaded text makes the document a changed one; without a change the
    // close below would have nothing to ask.
    m_form->Richedit->replaceText(0, 0, QStringLiteral("geändert "));
    // The window is watched from the start: the questions below may take
    // longer than the job on a busy machine.
    bool progressSeen = false;
    // Noted at the moment the window is seen, since it may be gone when the test gets to its
    // checks.
    bool progressModal = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *progress = m_form->findChild<QProgressDialog *>(QStringLiteral("PrintProgress"));
        if (progress && progress->isVisible() && progress->value() > 0 && !progressSeen) {
            progressSeen = true;
            progressModal = progress->isModal();
        }
    });
    // The timer also fires in the event loops of the dialogs, so the watch goes on while the
    // script is answering them.
    watch.start(10);
    const auto press = [](const char *button) {
        return [button](QWidget *modal) {
            if (auto *b = modal->findChild<QAbstractButton *>(QString::fromLatin1(button)))
                b->click();
        };
    };
    // The steps answer the windows in the order in which they come: the first dialog, the second
    // dialog, the refusal and the close question.
    ModalScript script({acceptPrintDialog(), acceptPrintDialog(),
                        [](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); },
                        press("Abbrechen")});
    m_form->Drucken->trigger();
    QVERIFY(m_form->Printer->isPrinting());
    // The second dialog still opens and is confirmed; the refusal comes only when the job is to
    // start.
    m_form->Print->click();
    // The close question still asks; Abbrechen keeps the window.
    QVERIFY(!m_form->close());
    QVERIFY(m_form->Printer->isPrinting());
    QCOMPARE(script.names(),
             (QStringList{QStringLiteral("PrintDialog"), QStringLiteral("PrintDialog"),
                          QStringLiteral("ErrorBox"), QStringLiteral("ConfirmBox")}));
    QCOMPARE(script.seen[2].text, QStringLiteral("Das Drucken ist im Gang."));
    waitForJob();
    // A long job shows how far it has come, in a window that does not block.
    QVERIFY(progressSeen);
    QVERIFY(!progressModal);
    QVERIFY(m_form->Printer->lastOutcome().error.isEmpty());
}

// Without a queue the print commands are off and the font dialog is to show
// screen fonts only; the print dialog reports cancel without showing.
void TstPrinting::presenceRule()
{
    QVERIFY(m_form->Drucken->isEnabled());
    QVERIFY(m_form->Druckereinrichtung->isEnabled());
    QVERIFY(m_form->Print->isEnabled());
    QVERIFY(!m_form->noPrinterInstalled());
    m_form.reset();

    run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue()});
    m_form = std::make_unique<TTextForm>();
    // Results are kept and checked only after the queue is back: a failed check returns at once
    // and would leave the following tests without a queue.
    const bool withoutQueue = !m_form->Drucken->isEnabled() &&
                              !m_form->Druckereinrichtung->isEnabled() &&
                              !m_form->Print->isEnabled() && m_form->noPrinterInstalled();
    ModalScript script;
    // Called directly, because a disabled menu item does not react to trigger().
    m_form->DruckenClick();
    m_form->DruckereinrichtungClick();
    const QStringList shown = script.names();
    m_form.reset();
    // Rebuilds the queue under the same name and with the same output file; -E behind -p enables
    // it and lets it accept jobs.
    run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue(), QStringLiteral("-E"),
                                    QStringLiteral("-v"), QStringLiteral("file://") + queuePdf(),
                                    QStringLiteral("-m"), qEnvironmentVariable("ZW_CUPS_PPD")});
    QVERIFY(withoutQueue);
    QCOMPARE(shown, QStringList{});
}

// The queue chosen in the dialog is gone when the job starts.
void TstPrinting::vanishedQueue()
{
    // The name is set while the queue still exists, so the printer object takes it; the queue is
    // removed only afterwards.
    m_form->Printer->printer()->setPrinterName(queue());
    run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue()});
    ModalScript script({[](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); }});
    // Calls the print function without the dialog, which could not offer the removed queue. The
    // guard puts the failure into the error box that the script confirms.
    zw::guarded([this] {
        m_form->Printer->print(m_form->Richedit->snapshot(), 0, 0, paperFont(), Qt::black, {});
    });
    run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue(), QStringLiteral("-E"),
                                    QStringLiteral("-v"), QStringLiteral("file://") + queuePdf(),
                                    QStringLiteral("-m"), qEnvironmentVariable("ZW_CUPS_PPD")});
    QCOMPARE(script.names(), QStringList{QStringLiteral("ErrorBox")});
    QCOMPARE(script.seen.first().text, QStringLiteral("Ausgewählter Drucker ist ungültig."));
    QVERIFY(!m_form->Printer->isPrinting());
}

// A queue that refuses jobs: the user hears of it, and nothing hangs.
void TstPrinting::rejectingQueue()
{
    m_form->Richedit->setText(QStringLiteral("Abgewiesen"));
    run(QStringLiteral("cupsreject"), {queue()});
    ModalScript script(
        {acceptPrintDialog(), [](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); }});
    m_form->Drucken->trigger();
    waitForJob();
    // Opened again before the checks, so a failed one does not leave the queue closed to the
    // following tests.
    run(QStringLiteral("cupsaccept"), {queue()});
    QCOMPARE(script.names(),
             (QStringList{QStringLiteral("PrintDialog"), QStringLiteral("ErrorBox")}));
    QCOMPARE(script.seen.last().text, QStringLiteral("Ausgewählter Drucker ist ungültig."));
    QVERIFY(!QFile::exists(queuePdf()));
}

// Run after the print system was stopped: no printer is listed, nothing
// hangs, and a job is refused: the printer object no longer knows the queue
// it was given, so it has no printer at all.
void TstPrinting::stoppedPrintSystem()
{
    QVERIFY(m_form->noPrinterInstalled());
    QCOMPARE(m_form->FontDialog->device(), zw::FontDialog::Device::Screen);
    QVERIFY(!m_form->Drucken->isEnabled());
    {
        ModalScript script;
        m_form->DruckenClick();
        QCOMPARE(script.names(), QStringList{});
    }
    // The order differs from vanishedQueue: here the queue is already unknown when its name is
    // set. That is why the message below speaks of a missing default printer and not of an invalid
    // one.
    m_form->Printer->printer()->setPrinterName(queue());
    ModalScript script({[](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); }});
    zw::guarded([this] {
        m_form->Printer->print(m_form->Richedit->snapshot(), 0, 0, paperFont(), Qt::black, {});
    });
    QCOMPARE(script.names(), QStringList{QStringLiteral("ErrorBox")});
    QCOMPARE(script.seen.first().text,
             QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt."));
}

QTEST_MAIN(TstPrinting)
#include "tst_printing.moc"
