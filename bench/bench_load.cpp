// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, editing, finding, copying and saving large files through the real
// main window.
//
// Without arguments the program writes the test files into a temporary
// folder and runs each measurement in a fresh child process (peak RSS is per
// process, and no measurement inherits caches from another), then prints the
// medians next to their goals. The child modes:
//   bench_load --measure <what> <file> --chars <n>   one measurement; one RESULT line
//   bench_load --codec <file>                        read, decode, encode, write alone
//   bench_load --generate <dir>                      only write the files, for profiling
// Figures only: nothing here fails on a slow machine.

#include "BenchSupport.h"

#include "desktop/Application.h"
#include "dialogs/FileDialog.h"
#include "editor/TextForm.h"
#include "files/TextFile.h"
#include "files/TextFileCodec.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace {

// Measures how the editor copes with large generated texts, with one executable acting as both
// parent and child. The parent generates the files, notes each one's decoded length and starts
// itself again per measurement; in the child a Session loads the file, performs one kind of step
// and prints key=value figures after RESULT. The parent parses that line into Figures, reduces the
// runs to medians and sets them against rows(). The two sides are tied together only by strings:
// the names in measurements() and the keys Session records. Within a child, all paint times and
// step times come from one shared clock, and a settling wait between painted steps keeps late
// paints of one out of the next.
constexpr qint64 MiB = 1024 * 1024;

// ---------------------------------------------------------------- test files

// What a file is made of: lines of words, or nothing but line breaks.
enum class Fill
{
    // Random lines drawn from words(), or a single long line when singleLine is set.
    Words,
    // Every byte is a line break, so the text has as many breaks as the file has bytes.
    OnlyLf,
    // The LF has to come first: CR followed by LF would read as one CRLF break, while LF followed
    // by CR stays two, which keeps one decoded character per byte.
    LfThenCr, // one LF, then CRs: two forms, the second the file's usual one
};

// The recipe for one test file. The flags combine freely in the word case; a Fill other than Words
// ignores both cp1252Crlf and singleLine.
struct FileKind
{
    // Becomes the file name without its extension and the first column of the summary, so it has
    // to be unique within a run.
    QString name;
    // The size to reach, not the exact result: files of words end with a whole word or line and
    // may run slightly over it.
    qint64 bytes;
    // Selects the one-byte encoding and CRLF breaks together; otherwise the file is UTF-8 with LF.
    bool cp1252Crlf;
    bool singleLine;
    Fill fill = Fill::Words;
};

// What generate() really wrote. The counts are gathered while writing, so a child can check its
// load against them without the parent reading the file back.
struct GeneratedFile
{
    FileKind kind;
    QString path;
    // The size on disk, by which the summary divides memory figures to get its "x" ratios.
    qint64 bytes = 0;
    // Handed to the child as --chars, where load() and copy() compare it with the text they got.
    // "Größe" plus CRLF adds 6 here, though it takes 9 bytes in UTF-8.
    qint64 chars = 0; // UTF-16 units after decoding, line breaks as one
    qint64 lines = 0;
};

// The vocabulary of the generated text. Each word must be encodable in Latin-1, since the
// Windows-1252 files are written with toLatin1(). No word may contain "q" or "xyz" either, because
// the find measurement relies on "qxyz" and "exyz" not occurring. Changing the order or number of
// words changes the text a given seed produces.
const QStringList &words()
{
    static const QStringList list = {
        QStringLiteral("der"),         QStringLiteral("die"),
        QStringLiteral("das"),         QStringLiteral("und"),
        QStringLiteral("ist"),         QStringLiteral("nicht"),
        QStringLiteral("mit"),         QStringLiteral("auf"),
        QStringLiteral("für"),         QStringLiteral("über"),
        QStringLiteral("eine"),        QStringLiteral("Zeile"),
        QStringLiteral("Text"),        QStringLiteral("Datei"),
        QStringLiteral("Fenster"),     QStringLiteral("Straße"),
        QStringLiteral("Größe"),       QStringLiteral("schön"),
        QStringLiteral("Müller"),      QStringLiteral("Bäume"),
        QStringLiteral("Übung"),       QStringLiteral("Öl"),
        QStringLiteral("weiß"),        QStringLiteral("Fußgänger"),
        QStringLiteral("Mädchen"),     QStringLiteral("Käse"),
        QStringLiteral("Brücke"),      QStringLiteral("hören"),
        QStringLiteral("natürlich"),   QStringLiteral("Gemüse"),
        QStringLiteral("Rechnung"),    QStringLiteral("Bestellung"),
        QStringLiteral("2024"),        QStringLiteral("Nummer"),
        QStringLiteral("wird"),        QStringLiteral("werden"),
        QStringLiteral("sich"),        QStringLiteral("noch"),
        QStringLiteral("auch"),        QStringLiteral("bei"),
        QStringLiteral("nach"),        QStringLiteral("vor"),
        QStringLiteral("Einstellung"), QStringLiteral("Konfiguration"),
        QStringLiteral("Zeichen"),     QStringLiteral("Kodierung"),
        QStringLiteral("Speicher"),    QStringLiteral("a"),
        QStringLiteral("in"),          QStringLiteral("zu"),
        QStringLiteral("von"),         QStringLiteral("Tür"),
        QStringLiteral("grün"),        QStringLiteral("heißt"),
        QStringLiteral("Schlüssel"),   QStringLiteral("Änderung"),
        QStringLiteral("Überblick"),   QStringLiteral("Protokoll"),
        QStringLiteral("Server"),      QStringLiteral("12:34:56"),
    };
    return list;
}

// Lines of 30-150 characters made of words, LF or (as Windows-1252) CRLF.
GeneratedFile generate(const FileKind &kind, const QString &dir, quint32 seed)
{
    // The same kind and seed give the same text from the same build, so files from --generate
    // match those of a full run with the same options.
    GeneratedFile out;
    out.kind = kind;
    out.path = dir + QLatin1Char('/') + kind.name + QStringLiteral(".txt");
    QFile file(out.path);
    // Nothing can be measured without the file, so failure to create it ends the program at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(out.path));
    if (kind.fill != Fill::Words) {
        // One block of the repeated break is shared by all pieces; first() takes as much of it as
        // is still missing, so a size that is no multiple of 1 MiB is still hit exactly.
        const QByteArray block(MiB, kind.fill == Fill::OnlyLf ? '\n' : '\r');
        for (qint64 at = 0; at < kind.bytes; at += block.size()) {
            QByteArray piece = block.first(std::min<qint64>(block.size(), kind.bytes - at));
            // Only the first byte of the file is forced to LF. That changes nothing for OnlyLf and
            // gives LfThenCr its single odd break.
            if (at == 0)
                piece[0] = '\n';
            file.write(piece);
        }
        out.bytes = out.chars = kind.bytes;
        // N breaks separate N + 1 lines, the last of them empty: 1 MiB of LF makes 1048577 lines.
        out.lines = kind.bytes + 1;
        return out;
    }

    std::mt19937 rng(seed);
    const QStringList &w = words();
    std::uniform_int_distribution<int> pickWord(0, int(w.size()) - 1);
    std::uniform_int_distribution<int> lineLength(30, 150);
    std::uniform_int_distribution<int> percent(0, 99);
    const QByteArray lineBreak =
        kind.cp1252Crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    // Collects about 1 MiB before each write, so that generating does not cost one write per line.
    // Its bytes are not part of out.bytes until they are flushed, so size checks have to add the
    // two.
    QByteArray buffer;
    buffer.reserve(2 * MiB);
    QString line;
    while (out.bytes < kind.bytes) {
        line.clear();
        if (kind.singleLine) {
            // One line: words until the size is reached, no break at all.
            while (out.bytes + buffer.size() < kind.bytes && buffer.size() < MiB) {
                const QString word = w[pickWord(rng)] + QLatin1Char(' ');
                // toLatin1() serves for Windows-1252 because the two encodings agree on ASCII and
                // on the umlauts and ß used in words().
                const QByteArray encoded = kind.cp1252Crlf ? word.toLatin1() : word.toUtf8();
                buffer += encoded;
                // Counts UTF-16 units, not bytes: "für " adds 4 characters but 5 bytes of UTF-8.
                out.chars += word.size();
            }
        } else {
            // Counted in UTF-16 units before encoding and without the break, so a line may take
            // more bytes than this.
            const int target = lineLength(rng);
            while (line.size() < target) {
                if (!line.isEmpty())
                    line += percent(rng) < 8 ? QStringLiteral(", ") : QStringLiteral(" ");
                line += w[pickWord(rng)];
            }
            // The last word usually overshoots, so the line is cut to the drawn length: with a
            // target of 40 and words reaching 43, 3 units go, possibly in the middle of a word.
            line.truncate(target);
            if (percent(rng) < 30)
                line.back() = QLatin1Char('.');
            // Encoding the finished line as a whole, after the cut, means no multi-byte character
            // is ever split.
            buffer += kind.cp1252Crlf ? line.toLatin1() : line.toUtf8();
            buffer += lineBreak;
            // The break counts as one character even when it is CRLF, since that is how the
            // decoded text holds it: a line of 40 adds 41.
            out.chars += line.size() + 1;
            ++out.lines;
        }
        // The second condition flushes the remainder once the size is reached. In the one-line
        // case it also ends the outer loop: there the inner loop adds nothing more at that point,
        // and out.bytes would stay below the target for good.
        if (buffer.size() >= MiB || out.bytes + buffer.size() >= kind.bytes) {
            file.write(buffer);
            out.bytes += buffer.size();
            buffer.clear();
        }
    }
    if (kind.singleLine)
        out.lines = 1;
    // Closed before returning, so that everything is on disk when a child process opens the path.
    file.close();
    return out;
}

// ---------------------------------------------------------- child: --measure

using Figures = std::map<QString, double>;

// The clock delivers nanoseconds and all figures are reported in milliseconds: 1500000 becomes
// 1.5.
double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Times the end of every paint of the text area's viewport: the filter runs
// the paint itself, so the time includes it.
class PaintProbe : public QObject
{
public:
    // Keeps a reference to the clock, which therefore has to outlive the probe. Session declares
    // its clock first, so it is destroyed after the probe.
    PaintProbe(QWidget *viewport, const QElapsedTimer &clock) : m_clock(clock)
    {
        viewport->installEventFilter(this);
    }

    // End times in paint order, on the clock of the owner. Callers remember the size before a
    // step; the entry at that index is then the first paint to finish afterwards.
    std::vector<qint64> ends;
    // Called after the time has been stored, so a condition that looks at `ends` already sees the
    // new paint. waitUntil() sets it only while it waits.
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // sendEvent() below passes through this filter again; the flag lets that inner delivery go
        // on to the widget. Without it the filter would call itself without end.
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        ends.push_back(m_clock.nsecsElapsed());
        if (onPaint)
            onPaint();
        // The viewport has already handled the paint, so the event is swallowed here; passing it
        // on would paint a second time.
        return true;
    }

private:
    const QElapsedTimer &m_clock;
    bool m_inside = false;
};

// Runs the event loop until `done` holds, checking at least every millisecond
// and after every paint. False on timeout.
bool waitUntil(PaintProbe &probe, const std::function<bool()> &done, int timeoutMs)
{
    // A condition that already holds returns at once, without running the event loop.
    if (done())
        return true;
    // `loop` is the context object of both the connection and the single-shot timer, so a timeout
    // that has not fired by the time this returns is dropped with it.
    QEventLoop loop;
    QTimer poll;
    // A coarse timer may be off by several percent and be merged with others; the precise type
    // keeps the polling close to its one millisecond.
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    probe.onPaint = [&] {
        if (done())
            loop.quit();
    };
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // The callback holds references to locals of this function and has to be gone before they are.
    probe.onPaint = nullptr;
    // Asked once more rather than remembering who ended the loop, so a condition that came true
    // just at the timeout still counts.
    return done();
}

// The measured steps: what a user does, then the time until the viewport's
// next paint has finished.
struct Session
{
    // The member order matters: the probe is destroyed before the clock it refers to and before
    // the form whose viewport it filters.
    TTextForm form;
    zw::TextArea *area = nullptr;
    QElapsedTimer clock;
    std::unique_ptr<PaintProbe> probe;
    // Accumulated by the edit hook; a step that wants its own share sets it to zero first, as
    // keystroke() does.
    qint64 journalNs = 0;
    // Whatever is stored here goes into the RESULT line under its key. Keys may only hold letters,
    // digits and underscores, as the parent's pattern reads no others.
    Figures out;
    // Cleared by the first failed check and never set again. It is reported as ok=0 while the
    // process still exits normally, so the figures taken so far reach the parent.
    bool ok = true;

    // Brings up a visible window and hooks into its text area before anything is measured. A
    // window that is not exposed or active in time is only reported, since the checks of the steps
    // themselves decide about failure.
    Session()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            std::fprintf(stderr, "window not exposed\n");
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form, 2000))
            std::fprintf(stderr, "window not active\n");
        area = form.Richedit;
        clock.start();
        // Needs the running clock and the viewport, hence only after the form is up.
        probe = std::make_unique<PaintProbe>(area->viewport(), clock);
        // What the journal of unsaved edits costs: the time spent in the text
        // area's edit hook, which writes it.
        area->onEdit = [this, journal = area->onEdit](int position, int removed,
                                                      QStringView inserted) {
            const qint64 start = clock.nsecsElapsed();
            journal(position, removed, inserted);
            journalNs += clock.nsecsElapsed() - start;
        };
        settle();
    }

    // Lets what the last step left queued run, caret blinks included.
    static void settle() { QTest::qWait(200); }

    void fail(const char *what)
    {
        std::fprintf(stderr, "%s\n", what);
        ok = false;
    }

    // Runs `action`; records how long it took and how long until the end of
    // the next paint, as <name>_call_ms and <name>_ms.
    void timeToPaint(const QString &name, const std::function<void()> &action)
    {
        // The index the next paint will get: with 7 paints recorded so far, the step is over when
        // ends[7] exists.
        const std::size_t before = probe->ends.size();
        const qint64 start = clock.nsecsElapsed();
        action();
        out[name + QStringLiteral("_call_ms")] = ms(clock.nsecsElapsed() - start);
        // Waits up to two minutes. On a timeout no <name>_ms is recorded, and the summary shows
        // "-" for it. A paint that happens inside `action` counts too, so <name>_ms can be smaller
        // than <name>_call_ms.
        if (waitUntil(
                *probe, [&] { return probe->ends.size() > before; }, 120000))
            out[name + QStringLiteral("_ms")] = ms(probe->ends[before] - start);
        else
            fail("no paint after the step");
    }

    // Loads the file and records times and memory around it. It has to run before the other steps,
    // which expect the whole text in the area.
    void load(const QString &path, qint64 expectedChars)
    {
        out[QStringLiteral("base_kib")] = double(bench::currentRssKiB());
        const std::size_t before = probe->ends.size();
        const qint64 start = clock.nsecsElapsed();
        const bool accepted = form.loadFile(path);
        const qint64 returnedAt = clock.nsecsElapsed();
        // The text counts as ready for typing only if the load was accepted and the length matches
        // what the generator counted; -1 marks that it was not.
        const qint64 typeableAt = accepted && area->length() == expectedChars ? returnedAt : -1;
        // The load paints the empty area while it reads; the first paint
        // after it returned shows the text.
        const auto paintedAt = [&]() -> qint64 {
            for (std::size_t i = before; i < probe->ends.size(); ++i)
                if (probe->ends[i] >= returnedAt)
                    return probe->ends[i];
            return -1;
        };
        // Waits up to five minutes, but not at all after a refused load, where no paint with text
        // is to be expected.
        if (accepted)
            waitUntil(
                *probe, [&] { return paintedAt() >= 0; }, 300000);
        if (typeableAt < 0 || paintedAt() < 0)
            fail("load not complete");
        out[QStringLiteral("return_ms")] = ms(returnedAt - start);
        // After a failure paintedAt() is -1 and the difference negative. The parent's pattern
        // accepts a minus sign, and the summary prints "-" for negative times.
        out[QStringLiteral("paint_ms")] = ms(paintedAt() - start);
        // Open means both painted and ready for typing, so the later of the two counts: a return
        // after 300 ms and a paint after 320 ms give 320.
        out[QStringLiteral("open_ms")] = ms(std::max(paintedAt(), typeableAt) - start);
        out[QStringLiteral("loaded_kib")] = double(bench::currentRssKiB());
        // Peak memory only ever rises, so it is read before later steps can add to it;
        // runMeasure() reads it again for the whole run.
        out[QStringLiteral("load_peak_kib")] = double(bench::peakRssKiB());
        form.MarkUnmodified();
        settle();
        out[QStringLiteral("settled_kib")] = double(bench::currentRssKiB());
    }

    // Puts the caret at `position` and scrolls there.
    void placeCaret(int position)
    {
        // Selecting zero characters places the caret without marking anything, so a following
        // keystroke inserts instead of replacing. The wait for the paint and the settling keep the
        // scrolling out of the next figure.
        timeToPaint(QStringLiteral("place"), [&] {
            area->setSelection(position, 0);
            area->scrollToSelection();
        });
        settle();
    }

    // Also used untimed in effect, to prepare the "-wrap" measurements; the figure is recorded all
    // the same but has no row in the summary.
    void setWrap(const QString &name, bool wrap)
    {
        timeToPaint(name, [&] { area->setWordWrap(wrap); });
        if (area->wordWrap() != wrap)
            fail("word wrap not switched");
        settle();
    }

    // Types one "x" at the caret and checks that it arrived there. Expects an empty selection, as
    // replacing one would not make the text exactly one longer.
    void keystroke(const QString &name)
    {
        const int length = area->length();
        const int caret = area->caretPosition();
        // Reset so that only the edits of this keystroke count, not those of the load or of
        // earlier steps.
        journalNs = 0;
        timeToPaint(name, [&] { QTest::keyClick(area, 'x'); });
        out[name + QStringLiteral("_journal_ms")] = ms(journalNs);
        // Checks the place as well as the length: the new character has to stand where the caret
        // was before the key.
        if (area->length() != length + 1 || area->textRange(caret, 1) != QStringLiteral("x"))
            fail("keystroke not in the text");
        settle();
    }

    void ctrlEnd()
    {
        timeToPaint(QStringLiteral("ctrl_end"),
                    [&] { QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier); });
        if (area->caretPosition() != area->length())
            fail("Ctrl+End did not reach the end");
    }

    // Times a search from the start that must come back empty, so that no early match shortens it.
    // "q" occurs nowhere in the generated words while "e" is frequent, so the two needles differ
    // in how often their first letter turns up.
    void find(const QString &name, const QString &needle)
    {
        const qint64 start = clock.nsecsElapsed();
        const int at = area->find(needle, 0);
        out[name + QStringLiteral("_ms")] = ms(clock.nsecsElapsed() - start);
        if (at != -1)
            fail("the needle was found");
    }

    // Saves under another name beside the test file, since later runs and measurements load the
    // same file again and need it as generated.
    void save(const QString &path, qint64 expectedBytes)
    {
        const QString savePath = path + QStringLiteral(".saved");
        form.OpenDialog->setFileName(savePath);
        // A failed save is only printed here. No save_ms is recorded then, and the check of size
        // and modified state below marks the run as failed.
        try {
            const qint64 start = clock.nsecsElapsed();
            form.SpeichernClick();
            out[QStringLiteral("save_ms")] = ms(clock.nsecsElapsed() - start);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "save failed: %s\n", e.what());
        }
        if (area->isModified() || QFileInfo(savePath).size() != expectedBytes)
            fail("save did not complete");
        // Removed even after a failure, so that copies of a large file do not pile up on the disk
        // over the runs.
        QFile::remove(savePath);
    }

    // Selects and copies everything, then reads the clipboard back in two formats. Only the plain
    // text is compared by length; the UTF-8 bytes are just required not to be empty, as their
    // number differs from the character count.
    void copy(qint64 expectedChars)
    {
        timeToPaint(QStringLiteral("copy"), [&] {
            form.AllesauswaehlenClick();
            form.KopierenClick();
        });
        settle();
        // Another reader: what a paste elsewhere gets.
        qint64 start = clock.nsecsElapsed();
        const QString text = QGuiApplication::clipboard()->mimeData()->text();
        out[QStringLiteral("read_text_ms")] = ms(clock.nsecsElapsed() - start);
        if (text.size() != expectedChars)
            fail("the clipboard does not hold the whole text");
        start = clock.nsecsElapsed();
        const QByteArray utf8 = QGuiApplication::clipboard()->mimeData()->data(
            QStringLiteral("text/plain;charset=utf-8"));
        out[QStringLiteral("read_utf8_ms")] = ms(clock.nsecsElapsed() - start);
        if (utf8.isEmpty())
            fail("the clipboard has no UTF-8 text");
    }

    // Another owner's text on the clipboard: an xclip process where there is
    // a real X server and xclip, else a QMimeData in this process.
    std::unique_ptr<QProcess> foreignClipboard(const QString &text)
    {
        if (QGuiApplication::platformName() == QStringLiteral("xcb") &&
            !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
            auto xclip = std::make_unique<QProcess>();
            xclip->start(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                          QStringLiteral("-i"), QStringLiteral("-quiet")});
            // The text reaches xclip through a pipe that the event loop feeds, which is why the
            // wait below uses qWait() and not a plain sleep. Closing the channel tells xclip that
            // its input is complete.
            xclip->waitForStarted();
            xclip->write(text.toUtf8());
            xclip->closeWriteChannel();
            // Until the change has been announced and the new owner answers.
            QDeadlineTimer deadline(60000);
            const auto offered = [] {
                const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
                return mime && mime->hasFormat(QStringLiteral("text/plain"));
            };
            while (!offered() && !deadline.hasExpired())
                QTest::qWait(20);
            QTest::qWait(100);
            // Notes which way was taken, as figures from a real second process and from this one
            // are not comparable. It appears in the RESULT line only.
            out[QStringLiteral("clip_xclip")] = 1;
            // An X11 selection is served by its owner, so the caller has to keep the process alive
            // as long as the text is needed; destroying the QProcess ends it.
            return xclip;
        }
        auto *mime = new QMimeData;
        mime->setText(text);
        // The clipboard takes ownership of the QMimeData, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        out[QStringLiteral("clip_xclip")] = 0;
        return nullptr;
    }

    void paste(qint64 chars)
    {
        // The repeated line has 18 UTF-16 units including CRLF. 10 MiB / 18 gives 582542 repeats,
        // 10485756 units in all.
        const QString text =
            QString(QStringLiteral("Eingefügt, Zeile\r\n")).repeated(10 * MiB / 18);
        // Held until the end of the function although it is not used again, because the paste
        // below asks this process for the text.
        auto owner = foreignClipboard(text);
        placeCaret(area->length());
        const int length = area->length();
        timeToPaint(QStringLiteral("paste"), [&] { form.EinfuegenClick(); });
        // Each CRLF becomes a single break in the text area, so one unit per line is taken off:
        // 582542 lines of 17 make the text 9903214 longer.
        if (area->length() != length + text.size() - text.count(QLatin1Char('\r')))
            fail("the paste is not complete");
        settle();
        keystroke(QStringLiteral("key"));
        Q_UNUSED(chars)
    }

    // Times two changes to the look of the whole text. The first expects bold to be off at the
    // start, since the check after the click demands that it is on.
    void format()
    {
        timeToPaint(QStringLiteral("style"), [&] { form.FettClick(); });
        settle();
        if (!area->textFont().bold())
            fail("bold not set");
        // What the font command assigns on OK.
        QFont font = area->textFont();
        font.setFamily(QStringLiteral("DejaVu Serif"));
        font.setPointSize(14);
        // Font and colour are set in one step, so a single figure covers both.
        timeToPaint(QStringLiteral("font"), [&] {
            area->setTextFont(font);
            area->setTextColorValue(0x00800000);
        });
        settle();
    }

    // Times the form's clipboard check while another owner holds 50 MiB of text. The first call
    // after the change is timed apart, so that its cost does not blur the average of the repeated
    // ones.
    void clipboardCheck()
    {
        auto owner = foreignClipboard(QString(50 * MiB, QLatin1Char('z')));
        qint64 start = clock.nsecsElapsed();
        form.CheckClpTimer();
        out[QStringLiteral("clip_first_ms")] = ms(clock.nsecsElapsed() - start);
        if (!form.Einfuegen->isEnabled())
            fail("the check did not see the text");
        // One check may be too short to time well, so 200 are timed together and divided: 10 ms in
        // all is reported as 0.05 ms per tick.
        constexpr int ticks = 200;
        start = clock.nsecsElapsed();
        for (int i = 0; i < ticks; ++i)
            form.CheckClpTimer();
        out[QStringLiteral("clip_tick_ms")] = ms(clock.nsecsElapsed() - start) / ticks;
        // Null when the text was put on the clipboard by this process, as then there is nothing to
        // stop.
        if (owner) {
            owner->kill();
            owner->waitForFinished();
        }
    }
};

// The names accepted by --only and run by default. Parts of a name carry meaning in runMeasure():
// the ending "-wrap" switches wrapping on first, and "key-" and "ctrl-end" choose the step. A new
// name needs a branch there and rows in rows(). "codec" is absent because runAll() adds it along
// with "open".
const QStringList &measurements()
{
    static const QStringList list = {
        QStringLiteral("open"),         QStringLiteral("key-middle"),
        QStringLiteral("key-end"),      QStringLiteral("key-middle-wrap"),
        QStringLiteral("key-end-wrap"), QStringLiteral("wrap"),
        QStringLiteral("ctrl-end"),     QStringLiteral("ctrl-end-wrap"),
        QStringLiteral("find"),         QStringLiteral("copy"),
        QStringLiteral("paste"),        QStringLiteral("format"),
        QStringLiteral("clipcheck"),
    };
    return list;
}

// The handler that was active before quietPlatformWarning(), which passes everything else on to
// it. Set in main() before the QApplication exists, so that warnings from its start are covered.
QtMessageHandler standardHandler = nullptr;

// The offscreen platform warns of every window it cannot size by hints.
void quietPlatformWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        standardHandler(type, context, message);
}

// Runs one named measurement in a fresh Session. Returns 1 only for an unknown name; failed checks
// are reported as ok=0 with exit code 0, so the parent still gets the figures.
int runMeasure(const QString &what, const QString &path, qint64 chars)
{
    Session s;
    s.load(path, chars);
    // Taken before any edit, so "middle" and "end" refer to the text as loaded.
    const int length = s.area->length();
    // Plain "wrap" does not match because of the hyphen, so that measurement starts unwrapped and
    // does its own switching.
    const bool wrapped = what.endsWith(QStringLiteral("-wrap"));
    if (wrapped)
        s.setWrap(QStringLiteral("wrap_on"), true);

    if (what == QStringLiteral("open")) {
        // The first keystroke starts the journal, the next one adds to it.
        s.keystroke(QStringLiteral("key"));
        s.keystroke(QStringLiteral("key_next"));
        // Each of the two keystrokes added an "x", which is one byte in UTF-8 and in Windows-1252
        // alike, so the saved file must be exactly 2 bytes larger.
        s.save(path, QFileInfo(path).size() + 2);
    } else if (what.startsWith(QStringLiteral("key-"))) {
        s.placeCaret(what.startsWith(QStringLiteral("key-middle")) ? length / 2 : length);
        s.keystroke(QStringLiteral("key"));
        s.keystroke(QStringLiteral("key_next"));
    } else if (what == QStringLiteral("wrap")) {
        // Each switch is undone by the next, so both pairs start from the unwrapped state: first
        // with the view at the top, then with the caret halfway through.
        s.setWrap(QStringLiteral("on_top"), true);
        s.setWrap(QStringLiteral("off_top"), false);
        s.placeCaret(length / 2);
        s.setWrap(QStringLiteral("on_middle"), true);
        s.setWrap(QStringLiteral("off_middle"), false);
    } else if (what.startsWith(QStringLiteral("ctrl-end"))) {
        s.ctrlEnd();
    } else if (what == QStringLiteral("find")) {
        s.find(QStringLiteral("find_rare"), QStringLiteral("qxyz"));
        s.find(QStringLiteral("find_common"), QStringLiteral("exyz"));
    } else if (what == QStringLiteral("copy")) {
        s.copy(chars);
    } else if (what == QStringLiteral("paste")) {
        s.paste(chars);
    } else if (what == QStringLiteral("format")) {
        s.format();
    } else if (what == QStringLiteral("clipcheck")) {
        s.clipboardCheck();
    } else {
        std::fprintf(stderr, "unknown measurement %s\n", qPrintable(what));
        return 1;
    }
    s.out[QStringLiteral("peak_kib")] = double(bench::peakRssKiB());
    s.out[QStringLiteral("ok")] = s.ok;

    QString line = QStringLiteral("RESULT");
    // Fixed notation with three decimals and no exponent, which is the only number form the
    // parent's pattern reads in full.
    for (const auto &[key, value] : s.out)
        line += QLatin1Char(' ') + key + QLatin1Char('=') + QString::number(value, 'f', 3);
    std::printf("%s\n", qPrintable(line));
    // Pushes the line into the pipe to the parent, where stdout is buffered in blocks.
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------- child: --codec

int runCodec(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = file.readAll();
    file.close();
    const qint64 readNs = clock.nsecsElapsed();

    clock.restart();
    // The buffer is moved into the decoder and must not be used afterwards; the second load
    // therefore reads the file again.
    zw::DecodedText decoded = zw::TextFileCodec::decode(std::move(bytes));
    const qint64 decodeNs = clock.nsecsElapsed();

    clock.restart();
    // Encodes in the format that decoding detected, the same one writeFile() is given below.
    const zw::EncodedText encoded = zw::TextFileCodec::encode(decoded.text, decoded.format);
    const qint64 encodeNs = clock.nsecsElapsed();

    // The path a load takes: read in pieces, decoded on every core.
    clock.restart();
    const zw::DecodedText loaded = zw::TextFile::readFile(path);
    const qint64 loadNs = clock.nsecsElapsed();

    const QString out = path + QStringLiteral(".codec");
    clock.restart();
    zw::TextFile::writeFile(out, decoded.text, decoded.format);
    const qint64 writeNs = clock.nsecsElapsed();
    QFile::remove(out);

    // read_decode_ms is the sum of two separately timed steps: 30 ms of reading and 50 ms of
    // decoding give 80. The run is ok if encoding gave bytes and both ways of loading agree on the
    // length.
    std::printf(
        "RESULT read_ms=%.3f decode_ms=%.3f read_decode_ms=%.3f read_file_ms=%.3f encode_ms=%.3f "
        "write_file_ms=%.3f ok=%d\n",
        ms(readNs), ms(decodeNs), ms(readNs + decodeNs), ms(loadNs), ms(encodeNs), ms(writeNs),
        int(encoded.bytes.size() > 0 && loaded.length() == decoded.length()));
    std::fflush(stdout);
    return 0;
}

// ------------------------------------------------------------------- parent

std::optional<Figures> runChild(const QStringList &args)
{
    QProcess child;
    // Error messages of the child go straight to the terminal, while its standard output is
    // captured for parsing.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    // -1 waits without a limit, since loading on a slow machine may take longer than Qt's default
    // of 30 seconds.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const int at = output.indexOf(QStringLiteral("RESULT "));
    if (at < 0)
        return std::nullopt;
    Figures figures;
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(-?[0-9.]+)"));
    // Keeps only the RESULT line itself, so output before or after it cannot add figures.
    const QString line = output.mid(at).section(QLatin1Char('\n'), 0, 0);
    for (auto it = pair.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        figures[m.captured(1)] = m.captured(2).toDouble();
    }
    return figures;
}

// Takes a copy because it sorts. {3, 1, 2} gives 2 and {1, 2, 3, 4} gives 2.5; no values give -1,
// which the printing functions show as "-".
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reduces several runs to one set, key by key; a key missing from some runs gets the median of
// those that have it. "ok" takes the minimum instead: of 1, 1, 0 the median would be 1 and hide
// the failed run.
Figures medians(const std::vector<Figures> &runs)
{
    std::map<QString, std::vector<double>> all;
    for (const Figures &f : runs)
        for (const auto &[key, value] : f)
            all[key].push_back(value);
    Figures out;
    for (const auto &[key, values] : all)
        out[key] = key == QLatin1String("ok") ? *std::min_element(values.begin(), values.end())
                                              : median(values);
    // A run that failed counts as failed.
    if (!runs.empty() && all[QStringLiteral("ok")].size() < runs.size())
        out[QStringLiteral("ok")] = 0;
    return out;
}

// -1 stands for a missing figure. Real times and sizes are not negative, so callers can test for <
// 0.
double get(const Figures &f, const char *key)
{
    const auto it = f.find(QLatin1String(key));
    return it == f.end() ? -1.0 : it->second;
}

// Chooses the precision by size: 0.5 gives "0.50 ms", 42.4 gives "42 ms" and 1500 gives "1.50 s".
QString msText(double v)
{
    if (v < 0)
        return QStringLiteral("-");
    if (v >= 1000)
        return QString::number(v / 1000, 'f', 2) + QStringLiteral(" s");
    if (v >= 10)
        return QString::number(v, 'f', 0) + QStringLiteral(" ms");
    return QString::number(v, 'f', 2) + QStringLiteral(" ms");
}

QString mibText(double kib)
{
    if (kib < 0)
        return QStringLiteral("-");
    return QString::number(kib / 1024, 'f', 0) + QStringLiteral(" MiB");
}

// Lists the files to generate. The order matters beyond printing: callers number the seeds along
// it, so an added kind changes the random text of those after it.
std::vector<FileKind> fileKinds(const std::vector<int> &sizesMiB, bool cp1252, bool longLine,
                                bool breaks)
{
    std::vector<FileKind> kinds;
    for (int size : sizesMiB) {
        kinds.push_back({QStringLiteral("utf8-lf-%1MiB").arg(size), size * MiB, false, false});
        if (cp1252)
            kinds.push_back(
                {QStringLiteral("cp1252-crlf-%1MiB").arg(size), size * MiB, true, false});
        if (breaks) {
            kinds.push_back({QStringLiteral("only-lf-%1MiB").arg(size), size * MiB, false, false,
                             Fill::OnlyLf});
            kinds.push_back({QStringLiteral("lf-then-cr-%1MiB").arg(size), size * MiB, false, false,
                             Fill::LfThenCr});
        }
    }
    // One file of fixed size, independent of the size list, so that "--sizes 0" leaves just this
    // one.
    if (longLine)
        kinds.push_back({QStringLiteral("utf8-one-line-5MiB"), 5 * MiB, false, true});
    return kinds;
}

// The counterpart of the argument handling in main(), which takes the two entries after --measure
// as name and path. Both the real child runs and the commands printed by --generate are built
// here.
QStringList measureArgs(const QString &what, const GeneratedFile &f)
{
    return {QStringLiteral("--measure"), what, f.path, QStringLiteral("--chars"),
            QString::number(f.chars)};
}

// Leaves the files in `dir` and prints how to measure them, e.g. under a
// profiler.
int generateOnly(const QString &dir, const std::vector<FileKind> &kinds)
{
    if (!QDir().mkpath(dir))
        return 1;
    quint32 seed = 1;
    for (const FileKind &kind : kinds) {
        // The absolute path makes the printed command work from any directory.
        const GeneratedFile f = generate(kind, QDir(dir).absolutePath(), seed++);
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationFilePath()),
                    qPrintable(measureArgs(QStringLiteral("<what>"), f).join(QLatin1Char(' '))));
    }
    std::printf("<what>: %s\n", qPrintable(measurements().join(QStringLiteral(", "))));
    return 0;
}

// How a figure is printed and what its goal is compared with: milliseconds as they are, KiB as a
// multiple of the file size, or KiB as plain MiB.
enum class Unit
{
    Ms,
    FileRatio,
    MiB
};

// One line of the summary: a figure of one measurement, and its goal.
struct Row
{
    // A name from measurements() or "codec"; the row is skipped when that measurement was not run.
    const char *measurement;
    const char *label;
    // Must match a key recorded by Session or runCodec(); any other string prints as "-".
    const char *key;
    Unit unit;
    // In the unit of the row, so for FileRatio a multiple of the file size. It applies to all
    // files except the one-line file, which uses goalLongLine.
    double goalMultiLine; // < 0: none
    double goalLongLine;
    // A second figure shown in brackets, e.g. how long the call alone took.
    const char *extraKey = nullptr;
    const char *extraLabel = nullptr;
};

// The summary in printing order. Labels that start with spaces are details of a row above them.
// One measurement may fill several rows, and its rows need not stand together.
const std::vector<Row> &rows()
{
    static const std::vector<Row> list = {
        {"open", "open -> painted and typeable", "open_ms", Unit::Ms, 400, 200, "return_ms",
         "loadFile"},
        {"open", "  first paint with text", "paint_ms", Unit::Ms, -1, -1},
        {"codec", "  read + decode alone, no window", "read_decode_ms", Unit::Ms, -1, -1},
        {"codec", "  readFile() alone, no window", "read_file_ms", Unit::Ms, -1, -1},
        {"open", "peak RSS during the load", "load_peak_kib", Unit::FileRatio, 3, -1},
        {"open", "resident right after the load", "loaded_kib", Unit::FileRatio, 2.2, -1},
        {"open", "  resident 0.2 s later", "settled_kib", Unit::FileRatio, -1, -1},
        {"open", "  idle window before the load", "base_kib", Unit::MiB, -1, -1},
        {"open", "keystroke at the start", "key_ms", Unit::Ms, 5, 5, "key_call_ms", "call"},
        {"open", "  its journal, which it starts", "key_journal_ms", Unit::Ms, 1, 1},
        {"open", "  the next keystroke's journal", "key_next_journal_ms", Unit::Ms, 1, 1,
         "key_next_ms", "keystroke"},
        {"key-middle", "keystroke in the middle", "key_ms", Unit::Ms, 5, 5, "key_call_ms", "call"},
        {"key-middle", "  its journal, which it starts", "key_journal_ms", Unit::Ms, 1, 1},
        {"key-middle", "  the next keystroke's journal", "key_next_journal_ms", Unit::Ms, 1, 1,
         "key_next_ms", "keystroke"},
        {"key-end", "keystroke at the end", "key_ms", Unit::Ms, 5, 5, "key_call_ms", "call"},
        {"key-end", "  its journal, which it starts", "key_journal_ms", Unit::Ms, 1, 1},
        {"key-end", "  the next keystroke's journal", "key_next_journal_ms", Unit::Ms, 1, 1,
         "key_next_ms", "keystroke"},
        {"key-middle-wrap", "keystroke in the middle, wrapped", "key_ms", Unit::Ms, 5, 5,
         "key_call_ms", "call"},
        {"key-end-wrap", "keystroke at the end, wrapped", "key_ms", Unit::Ms, 5, 5, "key_call_ms",
         "call"},
        {"wrap", "word wrap on, view at the top", "on_top_ms", Unit::Ms, 50, 50, "on_top_call_ms",
         "call"},
        {"wrap", "word wrap off, view at the top", "off_top_ms", Unit::Ms, 50, 50,
         "off_top_call_ms", "call"},
        {"wrap", "word wrap on, caret in the middle", "on_middle_ms", Unit::Ms, 50, 50,
         "on_middle_call_ms", "call"},
        {"wrap", "word wrap off, caret in the middle", "off_middle_ms", Unit::Ms, 50, 50,
         "off_middle_call_ms", "call"},
        {"ctrl-end", "Ctrl+End", "ctrl_end_ms", Unit::Ms, 50, 50, "ctrl_end_call_ms", "call"},
        {"ctrl-end-wrap", "Ctrl+End, wrapped", "ctrl_end_ms", Unit::Ms, 50, 50, "ctrl_end_call_ms",
         "call"},
        {"find", "find, no match: \"qxyz\"", "find_rare_ms", Unit::Ms, 100, 100},
        {"find", "find, no match: \"exyz\"", "find_common_ms", Unit::Ms, 100, 100},
        {"open", "save after two keystrokes", "save_ms", Unit::Ms, 500, 500},
        {"codec", "  writeFile() of the text alone, no window", "write_file_ms", Unit::Ms, -1, -1},
        {"copy", "select all + copy", "copy_call_ms", Unit::Ms, 500, 500, "copy_ms", "painted"},
        {"copy", "another reader gets the text()", "read_text_ms", Unit::Ms, 500, 500},
        {"copy", "  the same as UTF-8 bytes", "read_utf8_ms", Unit::Ms, -1, -1},
        {"paste", "paste of 10 MB at the end", "paste_ms", Unit::Ms, 300, 300, "paste_call_ms",
         "call"},
        {"paste", "keystroke after it", "key_ms", Unit::Ms, 5, 5, "key_call_ms", "call"},
        {"format", "bold on, to the next painted screen", "style_ms", Unit::Ms, 50, 50,
         "style_call_ms", "call"},
        {"format", "face, size and colour, to the next paint", "font_ms", Unit::Ms, 50, 50,
         "font_call_ms", "call"},
        {"clipcheck", "clipboard check, 50 MB elsewhere, per tick", "clip_tick_ms", Unit::Ms, 1, 1},
        {"clipcheck", "  the first check after the change", "clip_first_ms", Unit::Ms, -1, -1},
        {"open", "peak RSS of the run (load, key, save)", "peak_kib", Unit::FileRatio, -1, -1},
    };
    return list;
}

// Prints every row for each file. Expects results[i] to belong to files[i], as runAll() builds
// them.
void printSummary(const std::vector<GeneratedFile> &files,
                  const std::vector<std::map<QString, Figures>> &results)
{
    std::printf("\n%-19s %-42s %-27s %-10s %s\n", "file", "measurement", "figure (median)", "goal",
                "");
    for (size_t i = 0; i < files.size(); ++i) {
        const GeneratedFile &file = files[i];
        const double fileKiB = double(file.bytes) / 1024;
        for (const Row &row : rows()) {
            const auto found = results[i].find(QLatin1String(row.measurement));
            if (found == results[i].end())
                continue;
            const Figures &m = found->second;
            const double v = get(m, row.key);
            // Only the one-line file uses the second goal; a negative goal leaves both the goal
            // and the verdict empty.
            const double goal = file.kind.singleLine ? row.goalLongLine : row.goalMultiLine;
            QString figure;
            QString goalText = QStringLiteral("-");
            double compared = v;
            switch (row.unit) {
            case Unit::Ms:
                figure = msText(v);
                if (goal >= 0)
                    goalText = QStringLiteral("<= ") + msText(goal);
                break;
            case Unit::FileRatio:
                // Both sizes are in KiB: a 100 MiB file is 102400 KiB, so a peak of 256000 KiB
                // shows as 2.50x and meets a goal of 3. A missing figure stays -1 instead of
                // becoming a small negative ratio.
                compared = v < 0 ? -1 : v / fileKiB;
                figure = v < 0 ? QStringLiteral("-")
                               : QString::number(compared, 'f', 2) + QStringLiteral("x (") +
                                     mibText(v) + QLatin1Char(')');
                if (goal >= 0)
                    goalText =
                        QStringLiteral("<= ") + QString::number(goal, 'f', 1) + QStringLiteral("x");
                break;
            case Unit::MiB:
                figure = mibText(v);
                break;
            }
            if (row.extraKey && get(m, row.extraKey) >= 0)
                figure += QStringLiteral(" (") + QString::fromLatin1(row.extraLabel) +
                          QLatin1Char(' ') + msText(get(m, row.extraKey)) + QLatin1Char(')');
            const char *verdict = "";
            // A failure outranks the goal: when any run of the measurement failed, none of its
            // rows is called met, even if the median looks good.
            if (m.empty() || get(m, "ok") <= 0)
                verdict = "FAILED RUN";
            else if (goal >= 0)
                verdict = compared >= 0 && compared <= goal ? "met" : "missed";
            std::printf("%-19s %-42s %-27s %-10s %s\n", qPrintable(file.kind.name), row.label,
                        qPrintable(figure), qPrintable(goalText), verdict);
        }
        std::printf("\n");
    }
    std::printf(
        "Times run from the step to the end of the text area's next paint; \"call\" is the step\n"
        "alone. The keystroke is one 'x' sent to the text area; its journal is the time spent\n"
        "writing it to the journal of unsaved edits (the first one also makes the file).\n"
        "\"wrapped\": word wrap switched on first. x = times the file size. The goals are set\n"
        "for 100 MB of text and a 5 MB line.\n"
        "The page cache is warm: the files were just written. Failed runs are reported above.\n");
}

// Generates the files, runs every chosen measurement `runs` times in child processes and prints
// the summary. Returns 0 even when children fail, since failures show up in the table.
int runAll(int runs, const std::vector<FileKind> &kinds, const QStringList &only)
{
    // Deletes the test files when the function returns, so it has to live until the last child has
    // finished.
    QTemporaryDir dir;

    std::printf(
        "Zeilenwerk load benchmark: Qt %s, platform %s, median of %d runs, each a fresh process\n",
        qVersion(), qgetenv("QT_QPA_PLATFORM").constData(), runs);
    std::printf("writing test files to %s ...\n", qPrintable(dir.path()));
    std::fflush(stdout);
    std::vector<GeneratedFile> files;
    quint32 seed = 1;
    for (const FileKind &kind : kinds) {
        files.push_back(generate(kind, dir.path(), seed++));
        std::printf("  %s: %lld bytes, %lld lines, %lld characters\n", qPrintable(kind.name),
                    qlonglong(files.back().bytes), qlonglong(files.back().lines),
                    qlonglong(files.back().chars));
    }

    QStringList chosen = only.isEmpty() ? measurements() : only;
    // The codec figures explain the open and save rows, so they come with "open" and are not
    // offered as a choice of their own.
    if (only.isEmpty() || only.contains(QStringLiteral("open")))
        chosen << QStringLiteral("codec");
    std::vector<std::map<QString, std::vector<Figures>>> all(files.size());
    // Runs interleave files and measurements so that drift of the machine
    // spreads evenly.
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < files.size(); ++i) {
            std::printf("  run %d/%d  %s:", run + 1, runs, qPrintable(files[i].kind.name));
            for (const QString &what : chosen) {
                std::printf(" %s", qPrintable(what));
                std::fflush(stdout);
                const QStringList args = what == QStringLiteral("codec")
                                             ? QStringList{QStringLiteral("--codec"), files[i].path}
                                             : measureArgs(what, files[i]);
                // One entry per run, even for a failed one: the empty set pushed below keeps the
                // number of runs right, so that the evaluation can tell that one is missing.
                std::vector<Figures> &into = all[i][what];
                if (auto f = runChild(args))
                    into.push_back(*f);
                else
                    into.push_back({});
            }
            std::printf("\n");
        }
    }

    std::vector<std::map<QString, Figures>> results(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        for (const auto &[what, list] : all[i]) {
            std::vector<Figures> done;
            for (const Figures &f : list)
                if (!f.empty())
                    done.push_back(f);
            Figures m = medians(done);
            // Medians come from the runs that delivered figures, but a single missing one marks
            // the measurement as failed: with 2 of 3 runs the figures are printed next to "FAILED
            // RUN". With none left, `m` holds just ok=0.
            if (done.size() < list.size())
                m[QStringLiteral("ok")] = 0;
            results[i][what] = m;
        }
    }
    printSummary(files, results);
    return 0;
}

// Drops whatever is not a positive number, as toInt() gives 0 for text it cannot read:
// "10,x,0,100" becomes 10 and 100.
std::vector<int> parseSizes(const QString &text)
{
    std::vector<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int n = part.toInt(); n > 0)
            sizes.push_back(n);
    return sizes;
}

// Also printed when --only names an unknown measurement. The list of names comes from
// measurements(), so it stays in step with what is accepted.
void usage()
{
    std::printf("bench_load [--runs N] [--sizes 10,100] [--cp1252] [--breaks] [--no-long-line]\n"
                "           [--only LIST] [--generate DIR]\n"
                "  --runs N       runs per measurement, the median is printed (default 3)\n"
                "  --sizes LIST   sizes in MiB of the files of many lines (default 100; 0: none)\n"
                "  --cp1252       also files in Windows-1252 with CRLF line breaks\n"
                "  --breaks       also files of nothing but line breaks: LF only, and one\n"
                "                 LF then CRs (two forms); e.g. with --only open for the\n"
                "                 peak RSS of the load\n"
                "  --no-long-line skip the file that is one 5 MiB line\n"
                "  --only LIST    only these measurements: %s\n"
                "  --generate DIR only write the files into DIR and print the command that\n"
                "                 measures each one (for running under a profiler)\n",
                qPrintable(measurements().join(QLatin1Char(','))));
}

} // namespace

// Parent and children share this entry point; the child modes are checked first and return before
// the options of the parent are looked at.
int main(int argc, char *argv[])
{
    // Called before any application object exists and kept until main() returns. Children pass
    // through here too, so each sets up its own.
    const auto home = bench::isolateEnvironment();

    // Copied before QApplication is created, which removes the options it knows from argv.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Returns the argument `skip` places after the option, or an empty string when the option or
    // that argument is missing. For "--measure open f.txt" skip 1 gives "open" and skip 2 gives
    // "f.txt".
    const auto value = [&](const QString &name, int skip = 1) {
        const int at = args.indexOf(name);
        return at >= 0 && at + skip < args.size() ? args[at + skip] : QString();
    };

    if (args.contains(QStringLiteral("--measure"))) {
        standardHandler = qInstallMessageHandler(quietPlatformWarning);
        // Only this mode needs a GUI application; the parent gets by with QCoreApplication and the
        // codec mode with none.
        QApplication app(argc, argv);
        zw::setUpApplication(app);
        try {
            return runMeasure(value(QStringLiteral("--measure")),
                              value(QStringLiteral("--measure"), 2),
                              value(QStringLiteral("--chars")).toLongLong());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "measurement failed: %s\n", e.what());
            return 1;
        }
    }
    if (args.contains(QStringLiteral("--codec"))) {
        try {
            return runCodec(value(QStringLiteral("--codec")));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "codec failed: %s\n", e.what());
            return 1;
        }
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        usage();
        return 0;
    }

    // Needed by the parent for applicationFilePath(), from which it starts its children.
    QCoreApplication app(argc, argv);
    // At least one run: "--runs 0" and a value that is no number both end up as 1.
    const int runs = args.contains(QStringLiteral("--runs"))
                         ? std::max(1, value(QStringLiteral("--runs")).toInt())
                         : 3;
    std::vector<int> sizes = {100};
    if (args.contains(QStringLiteral("--sizes")))
        sizes = parseSizes(value(QStringLiteral("--sizes")));
    QStringList only;
    for (const QString &what :
         value(QStringLiteral("--only")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // An unknown name stops the program with exit code 2 before any file is written, rather
        // than failing in each child after a long load.
        if (!measurements().contains(what)) {
            usage();
            return 2;
        }
        only << what;
    }
    const std::vector<FileKind> kinds = fileKinds(sizes, args.contains(QStringLiteral("--cp1252")),
                                                  !args.contains(QStringLiteral("--no-long-line")),
                                                  args.contains(QStringLiteral("--breaks")));
    if (args.contains(QStringLiteral("--generate")))
        return generateOnly(value(QStringLiteral("--generate")), kinds);
    return runAll(runs, kinds, only);
}
