// Opening, typing into and saving large files through the real main window.
//
// Without arguments the program writes the test files into a temporary
// folder and measures each file in a fresh child process (peak RSS is per
// process), then prints the medians. The child modes:
//   bench_load --one <file> --chars <n>   open, type, save; one RESULT line
//   bench_load --codec <file>             read, decode, encode, write alone
//   bench_load --generate <dir>           only write the files, for profiling
// Figures only: nothing here fails on a slow machine.

#include "BenchSupport.h"

#include "editor/TextForm.h"
#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/TextArea.h"
#include "platform/TextFileCodec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// ---------------------------------------------------------------- test files

struct FileKind
{
    QString name;
    qint64 bytes;
    bool cp1252Crlf;
    bool singleLine;
};

struct GeneratedFile
{
    FileKind kind;
    QString path;
    qint64 bytes = 0;
    qint64 chars = 0; // UTF-16 units after decoding, line breaks as one
    qint64 lines = 0;
};

const QStringList &words()
{
    static const QStringList list = {
        QStringLiteral("der"),       QStringLiteral("die"),        QStringLiteral("das"),
        QStringLiteral("und"),       QStringLiteral("ist"),        QStringLiteral("nicht"),
        QStringLiteral("mit"),       QStringLiteral("auf"),        QStringLiteral("für"),
        QStringLiteral("über"),      QStringLiteral("eine"),       QStringLiteral("Zeile"),
        QStringLiteral("Text"),      QStringLiteral("Datei"),      QStringLiteral("Fenster"),
        QStringLiteral("Straße"),    QStringLiteral("Größe"),      QStringLiteral("schön"),
        QStringLiteral("Müller"),    QStringLiteral("Bäume"),      QStringLiteral("Übung"),
        QStringLiteral("Öl"),        QStringLiteral("weiß"),       QStringLiteral("Fußgänger"),
        QStringLiteral("Mädchen"),   QStringLiteral("Käse"),       QStringLiteral("Brücke"),
        QStringLiteral("hören"),     QStringLiteral("natürlich"),  QStringLiteral("Gemüse"),
        QStringLiteral("Rechnung"),  QStringLiteral("Bestellung"), QStringLiteral("2024"),
        QStringLiteral("Nummer"),    QStringLiteral("wird"),       QStringLiteral("werden"),
        QStringLiteral("sich"),      QStringLiteral("noch"),       QStringLiteral("auch"),
        QStringLiteral("bei"),       QStringLiteral("nach"),       QStringLiteral("vor"),
        QStringLiteral("Einstellung"), QStringLiteral("Konfiguration"), QStringLiteral("Zeichen"),
        QStringLiteral("Kodierung"), QStringLiteral("Speicher"),   QStringLiteral("a"),
        QStringLiteral("in"),        QStringLiteral("zu"),         QStringLiteral("von"),
        QStringLiteral("Tür"),       QStringLiteral("grün"),       QStringLiteral("heißt"),
        QStringLiteral("Schlüssel"), QStringLiteral("Änderung"),   QStringLiteral("Überblick"),
        QStringLiteral("Protokoll"), QStringLiteral("Server"),     QStringLiteral("12:34:56"),
    };
    return list;
}

// Lines of 20-120 characters made of words, LF or (as Windows-1252) CRLF.
GeneratedFile generate(const FileKind &kind, const QString &dir, quint32 seed)
{
    GeneratedFile out;
    out.kind = kind;
    out.path = dir + QLatin1Char('/') + kind.name + QStringLiteral(".txt");
    QFile file(out.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(out.path));

    std::mt19937 rng(seed);
    const QStringList &w = words();
    std::uniform_int_distribution<int> pickWord(0, int(w.size()) - 1);
    std::uniform_int_distribution<int> lineLength(20, 120);
    std::uniform_int_distribution<int> percent(0, 99);
    const QByteArray lineBreak = kind.cp1252Crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    QByteArray buffer;
    buffer.reserve(2 * MiB);
    QString line;
    while (out.bytes < kind.bytes) {
        line.clear();
        if (kind.singleLine) {
            // One line: words until the size is reached, no break at all.
            while (out.bytes + buffer.size() < kind.bytes && buffer.size() < MiB) {
                const QString word = w[pickWord(rng)] + QLatin1Char(' ');
                const QByteArray encoded = kind.cp1252Crlf ? word.toLatin1() : word.toUtf8();
                buffer += encoded;
                out.chars += word.size();
            }
        } else {
            const int target = lineLength(rng);
            while (line.size() < target) {
                if (!line.isEmpty())
                    line += percent(rng) < 8 ? QStringLiteral(", ") : QStringLiteral(" ");
                line += w[pickWord(rng)];
            }
            line.truncate(target);
            if (percent(rng) < 30)
                line.back() = QLatin1Char('.');
            buffer += kind.cp1252Crlf ? line.toLatin1() : line.toUtf8();
            buffer += lineBreak;
            out.chars += line.size() + 1;
            ++out.lines;
        }
        if (buffer.size() >= MiB || out.bytes + buffer.size() >= kind.bytes) {
            file.write(buffer);
            out.bytes += buffer.size();
            buffer.clear();
        }
    }
    if (kind.singleLine)
        out.lines = 1;
    file.close();
    return out;
}

// ------------------------------------------------------------ child: --one

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Times the end of every paint of the text area's viewport: the filter runs
// the paint itself, so the time includes it.
class PaintProbe : public QObject
{
public:
    PaintProbe(QWidget *viewport, const QElapsedTimer &clock, std::function<bool()> hasContent)
        : m_clock(clock), m_hasContent(std::move(hasContent))
    {
        viewport->installEventFilter(this);
    }

    int paints = 0;
    qint64 lastPaintEnd = -1;
    qint64 firstContentPaint = -1;
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        ++paints;
        lastPaintEnd = m_clock.nsecsElapsed();
        if (firstContentPaint < 0 && m_hasContent())
            firstContentPaint = lastPaintEnd;
        if (onPaint)
            onPaint();
        return true;
    }

private:
    const QElapsedTimer &m_clock;
    std::function<bool()> m_hasContent;
    bool m_inside = false;
};

// A load that hands the text over in the background may announce it; when
// neither the window nor the text area has such a query, the character
// count alone decides.
template <typename T>
bool stillLoading(const T *object)
{
    if constexpr (requires { object->isLoading(); })
        return object->isLoading();
    else
        return false;
}

// Runs the event loop until `done` holds, checking at least every millisecond
// and after every paint. False on timeout.
bool waitUntil(PaintProbe &probe, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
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
    probe.onPaint = nullptr;
    return done();
}

int runOne(const QString &path, qint64 expectedChars)
{
    TTextForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::fprintf(stderr, "window not exposed\n");
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form, 2000))
        std::fprintf(stderr, "window not active\n");
    QTest::qWait(200);

    zw::TextArea *area = form.Richedit;
    // The load swaps in a document of its own: always ask the area for its current one.
    const auto doc = [area] { return area->document(); };
    const long baseRss = bench::currentRssKiB();

    QElapsedTimer clock;
    clock.start();
    PaintProbe probe(area->viewport(), clock, [doc] { return doc()->characterCount() > 1; });

    // characterCount() counts the final block's separator too.
    qint64 typeableAt = -1;
    bool returned = false;
    const auto typeable = [&] {
        if (typeableAt < 0 && returned && doc()->characterCount() == expectedChars + 1 &&
            !stillLoading(&form) && !stillLoading(area))
            typeableAt = clock.nsecsElapsed();
        return typeableAt >= 0;
    };

    clock.restart();
    // The load may report a cancelled or failed load; the older form returns nothing.
    bool accepted = true;
    if constexpr (std::is_same_v<decltype(form.loadFile(path)), bool>)
        accepted = form.loadFile(path);
    else
        form.loadFile(path);
    const qint64 returnedAt = clock.nsecsElapsed();
    returned = true;
    const bool loaded = accepted &&
                        waitUntil(probe, [&] { return typeable() && probe.firstContentPaint >= 0; }, 300000);
    if (!loaded)
        std::fprintf(stderr, "load not complete: %d of %lld characters, painted %d\n",
                     doc()->characterCount(), qlonglong(expectedChars + 1), probe.firstContentPaint >= 0);
    form.MarkUnmodified();
    const long loadedRss = bench::currentRssKiB();
    const long loadPeak = bench::peakRssKiB();

    // Let anything the load left queued run before the keystroke.
    QTest::qWait(300);

    const int paintsBefore = probe.paints;
    const qint64 keyStart = clock.nsecsElapsed();
    QTest::keyClick(area, 'x');
    const qint64 keyHandled = clock.nsecsElapsed() - keyStart;
    waitUntil(probe, [&] { return probe.paints > paintsBefore; }, 120000);
    const qint64 keyPainted = probe.paints > paintsBefore ? probe.lastPaintEnd - keyStart : -1;
    const bool typed = doc()->characterCount() == expectedChars + 2 && area->isModified();
    if (!typed)
        std::fprintf(stderr, "keystroke not in the document\n");

    const QString savePath = path + QStringLiteral(".saved");
    form.OpenDialog->setFileName(savePath);
    qint64 saveNs = -1;
    try {
        const qint64 saveStart = clock.nsecsElapsed();
        form.SpeichernClick();
        saveNs = clock.nsecsElapsed() - saveStart;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
    }
    const bool saved = saveNs >= 0 && !area->isModified() && QFileInfo(savePath).size() > 0;
    if (!saved)
        std::fprintf(stderr, "save did not complete\n");
    QFile::remove(savePath);

    std::printf("RESULT return_ms=%.3f typeable_ms=%.3f paint_ms=%.3f key_ms=%.3f key_handled_ms=%.3f "
                "save_ms=%.3f peak_kib=%ld load_peak_kib=%ld base_kib=%ld loaded_kib=%ld ok=%d\n",
                ms(returnedAt), typeableAt >= 0 ? ms(typeableAt) : -1.0,
                probe.firstContentPaint >= 0 ? ms(probe.firstContentPaint) : -1.0,
                keyPainted >= 0 ? ms(keyPainted) : -1.0, ms(keyHandled), saveNs >= 0 ? ms(saveNs) : -1.0,
                bench::peakRssKiB(), loadPeak, baseRss, loadedRss, int(loaded && typed && saved));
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
    zw::DecodedText decoded = zw::TextFileCodec::decode(std::move(bytes));
    const qint64 decodeNs = clock.nsecsElapsed();

    clock.restart();
    const zw::EncodedText encoded = zw::TextFileCodec::encode(decoded.text, decoded.format);
    const qint64 encodeNs = clock.nsecsElapsed();

    const QString out = path + QStringLiteral(".codec");
    clock.restart();
    zw::TextFileCodec::writeFile(out, decoded.text, decoded.format);
    const qint64 writeNs = clock.nsecsElapsed();
    QFile::remove(out);

    std::printf("RESULT read_ms=%.3f decode_ms=%.3f encode_ms=%.3f write_ms=%.3f ok=%d\n", ms(readNs),
                ms(decodeNs), ms(encodeNs), ms(writeNs), int(encoded.bytes.size() > 0));
    std::fflush(stdout);
    return 0;
}

// ------------------------------------------------------------------- parent

using Figures = std::map<QString, double>;

std::optional<Figures> runChild(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const int at = output.indexOf(QStringLiteral("RESULT "));
    if (at < 0)
        return std::nullopt;
    Figures figures;
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(-?[0-9.]+)"));
    const QString line = output.mid(at).section(QLatin1Char('\n'), 0, 0);
    for (auto it = pair.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        figures[m.captured(1)] = m.captured(2).toDouble();
    }
    return figures;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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
    return out;
}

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

void printRow(const QStringList &cells, const std::vector<int> &widths)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i == 0)
            line += cells[i].leftJustified(widths[i]);
        else
            line += QLatin1String("  ") + cells[i].rightJustified(widths[i]);
    }
    std::printf("%s\n", qPrintable(line));
}

std::vector<FileKind> fileKinds(const std::vector<int> &sizesMiB, bool cp1252, bool longLine)
{
    std::vector<FileKind> kinds;
    for (int size : sizesMiB) {
        kinds.push_back({QStringLiteral("utf8-lf-%1MiB").arg(size), size * MiB, false, false});
        if (cp1252)
            kinds.push_back({QStringLiteral("cp1252-crlf-%1MiB").arg(size), size * MiB, true, false});
    }
    if (longLine)
        kinds.push_back({QStringLiteral("utf8-one-line-5MiB"), 5 * MiB, false, true});
    return kinds;
}

// Leaves the files in `dir` and prints how to measure one of them, e.g.
// under a profiler.
int generateOnly(const QString &dir, const std::vector<FileKind> &kinds)
{
    if (!QDir().mkpath(dir))
        return 1;
    quint32 seed = 1;
    for (const FileKind &kind : kinds) {
        const GeneratedFile f = generate(kind, QDir(dir).absolutePath(), seed++);
        std::printf("%s --one %s --chars %lld\n", qPrintable(QCoreApplication::applicationFilePath()),
                    qPrintable(f.path), qlonglong(f.chars));
    }
    return 0;
}

int runAll(int runs, const std::vector<FileKind> &kinds)
{
    QTemporaryDir dir;

    std::printf("Zeilenwerk load benchmark: Qt %s, platform %s, median of %d runs, each run a fresh process\n",
                qVersion(), qgetenv("QT_QPA_PLATFORM").constData(), runs);
    std::printf("writing test files to %s ...\n", qPrintable(dir.path()));
    std::fflush(stdout);
    std::vector<GeneratedFile> files;
    quint32 seed = 1;
    for (const FileKind &kind : kinds)
        files.push_back(generate(kind, dir.path(), seed++));

    std::vector<std::vector<Figures>> loadRuns(files.size()), codecRuns(files.size());
    // Runs interleave the files so that drift of the machine spreads evenly.
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < files.size(); ++i) {
            std::printf("  run %d/%d  %s\n", run + 1, runs, qPrintable(files[i].kind.name));
            std::fflush(stdout);
            if (auto f = runChild({QStringLiteral("--one"), files[i].path, QStringLiteral("--chars"),
                                   QString::number(files[i].chars)}))
                loadRuns[i].push_back(*f);
            if (auto f = runChild({QStringLiteral("--codec"), files[i].path}))
                codecRuns[i].push_back(*f);
        }
    }

    std::printf("\n");
    const std::vector<int> widths = {19, 9, 7, 9, 10, 10, 8, 16, 9, 9, 8, 8, 6, 3};
    printRow({QStringLiteral("file"), QStringLiteral("size"), QStringLiteral("lines"),
              QStringLiteral("->painted"), QStringLiteral("->typeable"), QStringLiteral("loadFile()"),
              QStringLiteral("read+dec"), QStringLiteral("peak RSS"), QStringLiteral("peak@load"),
              QStringLiteral("RSS@load"), QStringLiteral("idle RSS"), QStringLiteral("key"),
              QStringLiteral("save"), QStringLiteral("ok")},
             widths);
    std::vector<Figures> summary(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const Figures m = medians(loadRuns[i]);
        const Figures c = medians(codecRuns[i]);
        summary[i] = m;
        const auto get = [](const Figures &f, const char *key) {
            const auto it = f.find(QLatin1String(key));
            return it == f.end() ? -1.0 : it->second;
        };
        const double fileKiB = double(files[i].bytes) / 1024;
        const double peak = get(m, "peak_kib");
        const QString peakText = peak < 0 ? QStringLiteral("-")
                                          : mibText(peak) + QStringLiteral(" (") +
                                                QString::number(peak / fileKiB, 'f', 1) + QStringLiteral("x)");
        const double readDecode =
            get(c, "read_ms") < 0 ? -1 : get(c, "read_ms") + get(c, "decode_ms");
        printRow({files[i].kind.name, QString::number(double(files[i].bytes) / MiB, 'f', 1) + QStringLiteral(" MiB"),
                  QString::number(files[i].lines), msText(get(m, "paint_ms")), msText(get(m, "typeable_ms")),
                  msText(get(m, "return_ms")), msText(readDecode), peakText, mibText(get(m, "load_peak_kib")),
                  mibText(get(m, "loaded_kib")), mibText(get(m, "base_kib")), msText(get(m, "key_ms")),
                  msText(get(m, "save_ms")),
                  m.empty() ? QStringLiteral("no") : get(m, "ok") > 0 ? QStringLiteral("yes") : QStringLiteral("no")},
                 widths);
    }

    std::printf("\ncolumns: ->painted = loadFile() called until the first finished paint of the text area that\n"
                "shows text; ->typeable = until loadFile() has returned and the document holds the whole text;\n"
                "loadFile() = until it returned; read+dec = reading the bytes and decoding them alone (separate\n"
                "process, no widget); peak RSS = getrusage ru_maxrss of the process at the end, x = times the file\n"
                "size; peak@load = the same right after the load, before typing and saving; RSS@load = resident\n"
                "set right after the load; idle RSS = resident set of the shown, empty window before the load;\n"
                "key = one keystroke at the start of the text until its repaint has finished; save =\n"
                "SpeichernClick() after that keystroke.\n"
                "The page cache is warm: the files were just written.\n");

    std::printf("\ncodec alone (median): ");
    for (size_t i = 0; i < files.size(); ++i) {
        const Figures c = medians(codecRuns[i]);
        const auto get = [&](const char *key) {
            const auto it = c.find(QLatin1String(key));
            return it == c.end() ? -1.0 : it->second;
        };
        std::printf("%s%s read %s, decode %s, encode %s, writeFile %s", i ? "\n                      " : "",
                    qPrintable(files[i].kind.name), qPrintable(msText(get("read_ms"))),
                    qPrintable(msText(get("decode_ms"))), qPrintable(msText(get("encode_ms"))),
                    qPrintable(msText(get("write_ms"))));
    }
    std::printf("\n\ngoals:\n");
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].kind.singleLine)
            continue;
        const Figures &m = summary[i];
        const auto get = [&](const char *key) {
            const auto it = m.find(QLatin1String(key));
            return it == m.end() ? -1.0 : it->second;
        };
        const auto line = [&](const char *what, const QString &value, const char *goal, bool met) {
            std::printf("  %-20s %-9s %-14s %-10s %s\n", qPrintable(files[i].kind.name), what, qPrintable(value),
                        goal, met ? "met" : "missed");
        };
        const int sizeMiB = int(files[i].kind.bytes / MiB);
        if (sizeMiB == 100) {
            line("typeable", msText(get("typeable_ms")), "<= 2.5 s",
                 get("typeable_ms") >= 0 && get("typeable_ms") <= 2500);
            const double ratio = get("peak_kib") / (double(files[i].bytes) / 1024);
            line("peak RSS", QString::number(ratio, 'f', 2) + QStringLiteral("x size"), "<= 6x size",
                 get("peak_kib") >= 0 && ratio <= 6);
            line("save", msText(get("save_ms")), "<= 1 s", get("save_ms") >= 0 && get("save_ms") <= 1000);
        } else if (sizeMiB == 10) {
            line("typeable", msText(get("typeable_ms")), "<= 0.3 s",
                 get("typeable_ms") >= 0 && get("typeable_ms") <= 300);
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].kind.singleLine)
            continue;
        const auto it = summary[i].find(QStringLiteral("key_ms"));
        std::printf("  %-20s keystroke %s (no goal: one very long line is a known limit of QPlainTextEdit)\n",
                    qPrintable(files[i].kind.name), qPrintable(msText(it == summary[i].end() ? -1 : it->second)));
    }
    return 0;
}

std::vector<int> parseSizes(const QString &text)
{
    std::vector<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int n = part.toInt(); n > 0)
            sizes.push_back(n);
    return sizes;
}

void usage()
{
    std::printf("bench_load [--runs N] [--sizes 10,100] [--no-cp1252] [--no-long-line] [--generate DIR]\n"
                "  --runs N       runs per file, the median is printed (default 3)\n"
                "  --sizes LIST   file sizes in MiB (default 10,100)\n"
                "  --no-cp1252    skip the Windows-1252 CRLF variants\n"
                "  --no-long-line skip the file that is one 5 MiB line\n"
                "  --generate DIR only write the files into DIR and print the command that\n"
                "                 measures each one (for running under a profiler)\n");
}

} // namespace

int main(int argc, char *argv[])
{
    const auto home = bench::isolateEnvironment();

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto value = [&](const QString &name) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };

    if (args.contains(QStringLiteral("--one"))) {
        QApplication app(argc, argv);
        zw::setUpApplication(app);
        try {
            return runOne(value(QStringLiteral("--one")), value(QStringLiteral("--chars")).toLongLong());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "open failed: %s\n", e.what());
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

    QCoreApplication app(argc, argv);
    const int runs = args.contains(QStringLiteral("--runs")) ? std::max(1, value(QStringLiteral("--runs")).toInt()) : 3;
    std::vector<int> sizes = parseSizes(value(QStringLiteral("--sizes")));
    if (sizes.empty())
        sizes = {10, 100};
    const std::vector<FileKind> kinds = fileKinds(sizes, !args.contains(QStringLiteral("--no-cp1252")),
                                                  !args.contains(QStringLiteral("--no-long-line")));
    if (args.contains(QStringLiteral("--generate")))
        return generateOnly(value(QStringLiteral("--generate")), kinds);
    return runAll(runs, kinds);
}
