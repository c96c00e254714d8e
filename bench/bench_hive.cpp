// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file when it holds much besides our key: parsing and writing
// it alone, and a start and a store of the real main window over it.
//
// Without arguments the program writes the hives into a temporary folder and
// runs each measurement in a fresh child process (so no run finds the file
// already parsed by another, and peak RSS is per run), then prints a table.
// The child modes:
//   bench_hive --parse <file>    parse and write alone; one RESULT line
//   bench_hive --window <file>   the window's start, a store, the close; one RESULT line
//   bench_hive --timeout <s>     all of them, each child stopped after <s> seconds
// The start's count of parses shows as its time beyond a start over our key
// alone, over one parse's.
// Figures only: nothing here fails on a slow machine.

#include "BenchSupport.h"

#include "desktop/Application.h"
#include "editor/TextForm.h"
#include "settings/RegistryHive.h"
#include "widgets/MenuItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A child that takes longer than this is reported as such and stopped
// (bench_hive --timeout <seconds> sets it).
int childTimeoutMs = 300 * 1000;

const QByteArray Header = "Windows Registry Editor Version 5.00\n";
const QByteArray SettingsKey = "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n"
                               "\"Bold\"=dword:00000000\n\"Font\"=\"MS Sans Serif\"\n"
                               "\"FontColor\"=dword:00000000\n\"FontSize\"=dword:00000008\n"
                               "\"InitialDir\"=\"/home\"\n\"Italic\"=dword:00000000\n"
                               "\"StatusBar\"=dword:00000001\n\"StrikeOut\"=dword:00000000\n"
                               "\"ToolBar\"=dword:00000001\n\"Underline\"=dword:00000000\n"
                               "\"WordWrap\"=dword:00000000\n\"ReadOnly\"=dword:00000000\n";

// Each piece as the writer lays it out, so that a store changes only our key.
void otherKey(QByteArray &out, qint64 n)
{
    out += '\n';
    if (n % 100 == 0)
        out += "; Gruppe " + QByteArray::number(n / 100) + '\n';
    out +=
        "[HKEY_CURRENT_USER\\Andere\\Programm " + QByteArray::number(n) + "]\n\"Wert\"=\"etwas\"\n";
}

void otherValue(QByteArray &out, qint64 n)
{
    if (n == 0)
        out += "\n[HKEY_CURRENT_USER\\Viele Werte]\n";
    out += "\"Wert " + QByteArray::number(n) +
           "\"=dword:" + QByteArray::number(n % 4096, 16).rightJustified(8, '0') + '\n';
}

void nothing(QByteArray &, qint64) {}

struct Shape
{
    const char *name;
    // Appends the n-th piece of other content.
    void (*piece)(QByteArray &out, qint64 n);
    qint64 pieces; // 0: as many as fit under the size limit
};

const Shape Shapes[] = {
    {"our key alone", nothing, 1},
    {"10,000 other keys", otherKey, 10000},
    {"16 MiB of other keys", otherKey, 0},
    {"16 MiB of values in one key", otherValue, 0},
    {"16 MiB of hex in one value", nullptr, 0},
};

// One binary value as large as fits, laid out by the writer itself.
QByteArray hexValue(qint64 room)
{
    zw::Hive hive;
    hive.header.clear();
    QByteArray data(room / 3, '\x5a');
    for (;;) {
        hive.ensureKey(QStringLiteral("HKEY_CURRENT_USER\\Daten"))
            .setValue(QStringLiteral("Block"), zw::RegType::Binary, data);
        const QByteArray text = zw::writeHive(hive).mid(1); // without the header's line break
        if (text.size() <= room)
            return text;
        data.truncate(data.size() - (text.size() - room) / 3 - 1);
    }
}

// Our key comes last, behind everything a lookup may have to pass.
QByteArray makeHive(const Shape &shape)
{
    const qint64 room = zw::Hive::MaxBytes - Header.size() - SettingsKey.size();
    if (!shape.piece)
        return Header + hexValue(room) + SettingsKey;
    QByteArray others;
    others.reserve(zw::Hive::MaxBytes);
    for (qint64 n = 0; shape.pieces ? n < shape.pieces : true; ++n) {
        const qsizetype before = others.size();
        shape.piece(others, n);
        if (others.size() > room) {
            others.truncate(before);
            break;
        }
    }
    return Header + others + SettingsKey;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

int runParse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    std::vector<double> parses, writes;
    std::optional<zw::Hive> hive;
    for (int i = 0; i < 3; ++i) {
        hive.reset();
        QElapsedTimer timer;
        timer.start();
        hive = zw::parseHive(bytes);
        parses.push_back(msSince(timer));
        if (!hive)
            return 1;
    }
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray written = zw::writeHive(*hive);
        writes.push_back(msSince(timer));
        if (written != bytes)
            std::fprintf(stderr, "writing changed the file\n");
    }
    std::printf("RESULT %.1f %.1f %ld\n", median(parses), median(writes), bench::peakRssKiB());
    return 0;
}

int runWindow(int argc, char *argv[], const QString &path)
{
    qputenv("ZEILENWERK_REGISTRY", QFile::encodeName(path));
    QApplication app(argc, argv);
    zw::setUpApplication(app);
    QElapsedTimer timer;
    timer.start();
    auto form = std::make_unique<TTextForm>();
    const double start = msSince(timer);
    timer.restart();
    form->SavePrefs->click();
    const double store = msSince(timer);
    timer.restart();
    form->FormClose();
    form.reset();
    const double close = msSince(timer);
    std::printf("RESULT %.1f %.1f %.1f %ld\n", start, store, close, bench::peakRssKiB());
    return 0;
}

// The child's RESULT figures; empty when it failed or ran out of time.
QStringList runChild(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(childTimeoutMs)) {
        child.kill();
        child.waitForFinished();
        return {QStringLiteral("timeout")};
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("RESULT "))
            return QString::fromLatin1(line.mid(7)).split(u' ');
    return {};
}

int runAll()
{
    QTemporaryDir dir;
    double baseStartMs = 0;
    std::printf("%-30s %9s %9s %9s | %9s %9s %9s %9s %9s\n", "hive", "size", "parse ms", "write ms",
                "start ms", "parses", "store ms", "close ms", "peak MiB");
    for (const Shape &shape : Shapes) {
        const QByteArray bytes = makeHive(shape);
        const QString path = dir.filePath(QStringLiteral("registry.reg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return 1;
        file.close();
        const QStringList parse = runChild({QStringLiteral("--parse"), path});
        const QStringList window = runChild({QStringLiteral("--window"), path});
        const auto field = [](const QStringList &fields, int i) {
            return i < fields.size() ? fields[i].toUtf8() : QByteArray("-");
        };
        // The window's own start is what the start takes over our key alone.
        const double parseMs = field(parse, 0).toDouble();
        const double startMs = field(window, 0).toDouble();
        if (&shape == &Shapes[0])
            baseStartMs = startMs;
        const QByteArray parses =
            &shape != &Shapes[0] && parse.size() == 3 && window.size() == 4 && parseMs > 0
                ? QByteArray::number(std::max(0.0, startMs - baseStartMs) / parseMs, 'f', 1)
                : QByteArray("-");
        const auto mib = [](const QByteArray &kib) {
            return kib == "-" || kib == "timeout" ? kib : QByteArray::number(kib.toLong() / 1024);
        };
        std::printf("%-30s %8.1fM %9s %9s | %9s %9s %9s %9s %9s\n", shape.name,
                    double(bytes.size()) / (1024 * 1024), field(parse, 0).constData(),
                    field(parse, 1).constData(), field(window, 0).constData(), parses.constData(),
                    field(window, 1).constData(), field(window, 2).constData(),
                    mib(field(window, 3)).constData());
        std::fflush(stdout);
    }
    std::printf("parses: the start's time beyond its time over our key alone, over one parse's\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const auto home = bench::isolateEnvironment();
    if (argc == 3 && qstrcmp(argv[1], "--parse") == 0)
        return runParse(QFile::decodeName(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv, QFile::decodeName(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--timeout") == 0)
        childTimeoutMs = std::max(1, atoi(argv[2])) * 1000;
    QCoreApplication app(argc, argv);
    return runAll();
}
