// SPDX-License-Identifier: GPL-3.0-or-later
// CPU use of the shown, idle main window. The clock wakes once a second and
// repaints its panel, the clipboard check runs every 2001 ms, and the caret
// blinks for ten seconds after the last input; that is the load to expect.
// Figures only: nothing here fails on a slow machine.

#include "BenchSupport.h"

#include "desktop/Application.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <map>
#include <sys/resource.h>

namespace {

// Counts events by type and receiver class, to show what wakes the program.
class EventCounter : public QObject
{
public:
    std::map<std::pair<int, QString>, long> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        ++counts[{int(event->type()), QString::fromLatin1(watched->metaObject()->className())}];
        return false;
    }
};

void usage()
{
    std::printf("bench_idle [--seconds N] [--settle S] [--events] [--no-blink] [--edited]\n"
                "  --seconds N  idle time measured (default 60)\n"
                "  --settle S   seconds after showing the window before measuring (default 2)\n"
                "  --events     also count the events delivered (adds a little load itself)\n"
                "  --no-blink   a steady text cursor, to see what the blinking costs\n"
                "  --edited     a key typed before the settling, so the journal of unsaved\n"
                "               edits is open while the window idles\n");
}

} // namespace

int main(int argc, char *argv[])
{
    const auto home = bench::isolateEnvironment();

    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        usage();
        return 0;
    }
    const auto number = [&](const QString &name, double fallback) {
        const int at = args.indexOf(name);
        bool ok = false;
        const double v = at >= 0 && at + 1 < args.size() ? args[at + 1].toDouble(&ok) : fallback;
        return ok && v > 0 ? v : fallback;
    };
    const double seconds = number(QStringLiteral("--seconds"), 60);
    const double settle = number(QStringLiteral("--settle"), 2);
    const bool countEvents = args.contains(QStringLiteral("--events"));
    // Tells the cursor's share from the clock's.
    const bool noBlink = args.contains(QStringLiteral("--no-blink"));
    const bool edited = args.contains(QStringLiteral("--edited"));
    if (noBlink)
        QApplication::setCursorFlashTime(0);

    zw::setUpApplication(app);
    TTextForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::fprintf(stderr, "window not exposed\n");
    // As in use: the window active, the text area focused, its cursor blinking.
    form.activateWindow();
    const bool active = QTest::qWaitForWindowActive(&form, 2000);
    if (!active)
        std::fprintf(stderr, "window not active\n");
    if (edited)
        QTest::keyClick(form.Richedit, 'x');
    // Start-up work (fonts, first layout, first paints) is not idling.
    QTest::qWait(int(settle * 1000));

    EventCounter counter;
    if (countEvents)
        app.installEventFilter(&counter);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double cpuBefore = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();

    // A coarse timer may fire up to 5 % early. The figures are taken in the
    // tick itself: closing the window afterwards is not idling.
    double wallSeconds = 0;
    double cpu = 0;
    rusage after{};
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &app, [&] {
        wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        cpu = bench::processCpuSeconds() - cpuBefore;
        getrusage(RUSAGE_SELF, &after);
        if (countEvents)
            app.removeEventFilter(&counter);
        // Quitting closes the window, which would ask about the typed key.
        if (edited)
            form.MarkUnmodified();
        QCoreApplication::quit();
    });
    app.exec();

    const auto secs = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    const double user = secs(after.ru_utime) - secs(before.ru_utime);
    const double sys = secs(after.ru_stime) - secs(before.ru_stime);
    const long switches = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw);
    const double percent = 100.0 * cpu / wallSeconds;

    std::printf(
        "Zeilenwerk idle benchmark: Qt %s, platform %s, shown window, %.0f s settle%s%s%s\n",
        qVersion(), qgetenv("QT_QPA_PLATFORM").constData(), settle, active ? ", active" : "",
        noBlink ? ", cursor not blinking" : "", edited ? ", a key typed (journal open)" : "");
    std::printf("  wall time            %8.2f s\n", wallSeconds);
    std::printf("  CPU time             %8.1f ms  (user %.1f ms, sys %.1f ms)\n", cpu * 1000,
                user * 1000, sys * 1000);
    std::printf("  CPU / wall           %8.3f %%   goal <= 0.05 %%  %s\n", percent,
                percent <= 0.05 ? "met" : "missed");
    std::printf("  context switches     %8.1f /s\n", double(switches) / wallSeconds);
    std::printf("  peak RSS             %8.1f MiB\n", double(after.ru_maxrss) / 1024);
    if (countEvents) {
        std::printf("  events per second (type, receiver):\n");
        for (const auto &[key, n] : counter.counts)
            std::printf("    %6.2f  type %-4d %s\n", double(n) / wallSeconds, key.first,
                        qPrintable(key.second));
    }
    return 0;
}
