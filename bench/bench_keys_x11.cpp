// SPDX-License-Identifier: GPL-3.0-or-later
// Keystroke to screen and idle CPU of the editor on a real X server, next to
// a bare QPlainTextEdit program (ref_plaintextedit) in the same run.
//
// Run it through run_bench_x11.sh, which starts a private Xvfb and session
// bus: this program moves the windows it starts and types into them.
//
// Each key is a press and release through XTEST; then the window's damage
// (XDamage, raw rectangles) is read until nothing has changed for a while.
// The figure is the time from the key to the last change that is neither
// the blinking caret nor the clock panel, the clock being whatever keeps
// changing in the idle window on its own. Idle CPU is the run time of all
// the process's threads over a quiet stretch with the window focused.
// Every figure is the median over the runs of each run's median, each run
// with fresh processes. Figures only: nothing here fails on a slow machine.
//
// The open part times a fresh start, with a 1 MB file and without, from the
// process's start to the last change of the screen (the root window's
// damage) before it has been still for a while; the difference is what
// the file costs.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegion>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
// The line the middle of the large file starts with, found by each program.
const QString Mark = QStringLiteral("qqmitteqq");
// Both programs draw a caret one or two pixels wide; Qt repaints a little
// around it.
constexpr int CaretMaxWidth = 12;
constexpr int CaretMaxHeight = 64;
// The editor's caret blinks for 10 s after the last input, then rests.
constexpr int RestAfterMs = 12000;

struct Options
{
    QString editor = QStringLiteral(ZW_EDITOR_BINARY);
    QString reference = QStringLiteral(ZW_REFERENCE_BINARY);
    int runs = 3;
    int keys = 30;
    int idleSeconds = 60;
    int quietMs = 80;
    int maxResponseMs = 10000;
    bool keysPart = true;
    bool idlePart = true;
    bool openPart = true;
    bool verbose = false;
};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr qint64 msNs(qint64 ms)
{
    return ms * 1000 * 1000;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------- test files

const std::vector<QByteArray> &words()
{
    static const std::vector<QByteArray> list = {
        "der",   "die",    "das",     "und",    "ist",   "nicht",  "mit",     "auf",
        "eine",  "Zeile",  "Text",    "Datei",  "Wort",  "Satz",   "lang",    "kurz",
        "Tag",   "Nacht",  "Fenster", "Editor", "immer", "wieder", "schnell", "langsam",
        "Taste", "Schirm", "Bild",    "Seite",  "oben",  "unten",  "links",   "rechts",
    };
    return list;
}

// Words up to about `length` bytes, as prose has them.
QByteArray prose(std::mt19937 &rng, qint64 length)
{
    std::uniform_int_distribution<std::size_t> pick(0, words().size() - 1);
    QByteArray text;
    text.reserve(length + 16);
    while (text.size() < length) {
        if (!text.isEmpty())
            text += ' ';
        text += words()[pick(rng)];
    }
    return text;
}

// Lines of 20 to 100 bytes; the line at the middle starts with the mark.
bool writeLines(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> lineLength(20, 100);
    bool marked = false;
    QByteArray chunk;
    qint64 written = 0;
    while (written < bytes) {
        QByteArray line = prose(rng, lineLength(rng));
        if (!marked && written >= bytes / 2) {
            line = Mark.toLatin1() + ' ' + line;
            marked = true;
        }
        line += '\n';
        chunk += line;
        written += line.size();
        if (chunk.size() > MiB) {
            file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && file.flush();
}

bool writeOneLine(const QString &path, qint64 bytes)
{
    QFile file(path);
    std::mt19937 rng(5);
    return file.open(QIODevice::WriteOnly) && file.write(prose(rng, bytes)) >= bytes &&
           file.flush();
}

// ---------------------------------------------------------------- X server

struct DamageEvent
{
    Window window = 0;
    QRect rect;
    qint64 at = 0;
};

// The one connection to the private server: keys in, damage out.
class Server
{
public:
    bool open(QString &error)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            error =
                QStringLiteral("cannot open the display %1").arg(qEnvironmentVariable("DISPLAY"));
            return false;
        }
        // Windows vanish as their programs stop; nothing here needs to hear of it.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        int major = 0, minor = 0, event = 0, err = 0;
        if (!XTestQueryExtension(m_display, &event, &err, &major, &minor)) {
            error = QStringLiteral("the server has no XTEST");
            return false;
        }
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &err)) {
            error = QStringLiteral("the server has no DAMAGE");
            return false;
        }
        XDamageQueryVersion(m_display, &major, &minor);
        return true;
    }

    ~Server()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    Display *display() const { return m_display; }

    // The shown top-level windows of the process, largest first.
    std::vector<Window> windowsOf(qint64 pid)
    {
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return {};
        std::vector<std::pair<long, Window>> found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) != Success ||
                !data)
                continue;
            const long windowPid = items == 1 && format == 32 ? *(long *)data : 0;
            XFree(data);
            if (windowPid == pid)
                found.emplace_back(long(attributes.width) * attributes.height, children[i]);
        }
        if (children)
            XFree(children);
        std::sort(found.begin(), found.end(), std::greater<>());
        std::vector<Window> windows;
        for (const auto &[area, window] : found)
            windows.push_back(window);
        return windows;
    }

    // None: no window has the keyboard, so no caret blinks.
    void setFocus(Window window)
    {
        if (window != None)
            XRaiseWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToNone, CurrentTime);
        XFlush(m_display);
    }

    QRect geometry(Window window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return {};
        return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
    }

    // The next damage of any watched window, or none by the deadline.
    std::optional<DamageEvent> nextDamage(qint64 deadlineNs)
    {
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != m_damageEvent + XDamageNotify)
                    continue;
                const auto &notify = reinterpret_cast<const XDamageNotifyEvent &>(event);
                return DamageEvent{
                    notify.drawable,
                    QRect(notify.area.x, notify.area.y, notify.area.width, notify.area.height),
                    nowNs()};
            }
            const qint64 left = deadlineNs - nowNs();
            if (left <= 0)
                return std::nullopt;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            const timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
            ppoll(&fd, 1, &wait, nullptr);
        }
    }

    // Every change of the screen, whichever window it is in.
    Damage watchScreen()
    {
        const Damage damage =
            XDamageCreate(m_display, DefaultRootWindow(m_display), XDamageReportRawRectangles);
        XFlush(m_display);
        return damage;
    }

    // Reads and drops the damage until the deadline, so the queue stays short.
    void drain(qint64 deadlineNs = 0)
    {
        while (nextDamage(deadlineNs)) {
        }
    }

    void tap(KeySym sym, bool control = false)
    {
        const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode key = XKeysymToKeycode(m_display, sym);
        if (control)
            XTestFakeKeyEvent(m_display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(m_display, ctrl, False, CurrentTime);
        XFlush(m_display);
    }

    // Lower-case letters only: no shift needed on any layout.
    void type(const QString &text)
    {
        for (QChar c : text)
            tap(XStringToKeysym(QString(c).toLatin1().constData()));
    }

private:
    Display *m_display = nullptr;
    int m_damageEvent = 0;
};

// Run time of all the process's threads, in seconds; /proc/<pid>/stat's
// clock ticks as a fallback.
double cpuSeconds(qint64 pid)
{
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    double total = 0;
    bool any = false;
    for (const QString &task : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(dir + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        total += file.readAll().split(' ').value(0).toDouble() / 1e9;
        any = true;
    }
    if (any)
        return total;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15, the 12th and 13th after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// ---------------------------------------------------------------- the programs

enum class Kind
{
    Editor,
    Reference
};

struct KeyFigure
{
    double ms = 0;
    qint64 area = 0;
    QRect bounds;
};

// Home, settings, caches and runtime folder of its own under `home`.
QProcessEnvironment privateEnvironment(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/home"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("ZEILENWERK_REGISTRY"), home + QStringLiteral("/registry"));
    // No print system and no login manager answer, whatever the machine has.
    env.insert(QStringLiteral("CUPS_SERVER"), home + QStringLiteral("/no-print-system.sock"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home + QStringLiteral("/no-system-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    return env;
}

// One started program and its window.
class Client
{
public:
    Client(Server &server, Kind kind, QString label)
        : m_server(server), m_kind(kind), m_label(std::move(label))
    {
    }
    ~Client() { stop(); }

    Kind kind() const { return m_kind; }
    const QString &label() const { return m_label; }
    Window window() const { return m_window; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    QRect geometry() const { return m_server.geometry(m_window); }

    bool start(const QString &program, const QStringList &args, const QString &home, QString &error)
    {
        const QProcessEnvironment env = privateEnvironment(home);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        // Gone with the benchmark, however it ends.
        m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process->setStandardOutputFile(home + QStringLiteral("/output.log"));
        m_process->setStandardErrorFile(home + QStringLiteral("/output.log"), QIODevice::Append);
        m_process->start(program, args);
        if (!m_process->waitForStarted(10000)) {
            error = QStringLiteral("%1 did not start: %2").arg(program, m_process->errorString());
            return false;
        }
        const qint64 deadline = nowNs() + msNs(120000);
        for (;;) {
            const std::vector<Window> windows = m_server.windowsOf(m_process->processId());
            if (!windows.empty()) {
                m_window = windows.front();
                break;
            }
            if (m_process->state() != QProcess::Running || nowNs() > deadline) {
                error = QStringLiteral("%1 showed no window; its output is in %2/output.log")
                            .arg(program, home);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_damage = XDamageCreate(m_server.display(), m_window, XDamageReportRawRectangles);
        XFlush(m_server.display());
        return true;
    }

    void stop()
    {
        if (!m_process)
            return;
        if (m_damage)
            XDamageDestroy(m_server.display(), m_damage);
        m_damage = 0;
        m_window = 0;
        XFlush(m_server.display());
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    void place(const QRect &rect)
    {
        XMoveResizeWindow(m_server.display(), m_window, rect.x(), rect.y(), rect.width(),
                          rect.height());
        XFlush(m_server.display());
    }

    bool ignored(const QRect &rect) const
    {
        const bool caret = rect.width() <= CaretMaxWidth && rect.height() <= CaretMaxHeight;
        return caret || m_ticker.contains(rect);
    }

    // Waits until the window has not changed for `quietMs`; false when it
    // keeps changing past `maxMs`.
    bool settle(int quietMs, int maxMs = 60000)
    {
        const qint64 end = nowNs() + msNs(maxMs);
        qint64 last = nowNs();
        for (;;) {
            const auto event = m_server.nextDamage(std::min(last + msNs(quietMs), end));
            if (!event)
                return nowNs() >= last + msNs(quietMs);
            if (event->window == m_window && !ignored(event->rect))
                last = event->at;
        }
    }

    // Shown is not done: a large file may still be laid out after the first
    // paint. At rest means hardly any CPU for half a second; the screen may
    // still change, as a clock does.
    bool waitUntilIdle(int maxMs = 180000)
    {
        const qint64 end = nowNs() + msNs(maxMs);
        while (nowNs() < end) {
            const double before = cpuSeconds(pid());
            m_server.drain(nowNs() + msNs(500));
            if (cpuSeconds(pid()) - before < 0.01)
                return true;
        }
        return false;
    }

    // What changes in the idle window with no input is its clock.
    QRect learnTicker(int ms)
    {
        m_ticker = QRect();
        QRect seen;
        const qint64 end = nowNs() + msNs(ms);
        while (const auto event = m_server.nextDamage(end)) {
            if (event->window == m_window && !ignored(event->rect))
                seen |= event->rect;
        }
        m_ticker = seen;
        return seen;
    }

    void focus()
    {
        Display *d = m_server.display();
        m_server.setFocus(m_window);
        // The pointer rests in the text, away from bars that show hints.
        const QRect g = geometry();
        XTestFakeMotionEvent(d, DefaultScreen(d), g.center().x(), g.center().y(), CurrentTime);
        XFlush(d);
        rest();
    }

    // Done with what it was doing, on screen too. A focused window may never
    // be idle: QPlainTextEdit lays out a long line again for every blink.
    bool rest()
    {
        waitUntilIdle(3000);
        return settle(300);
    }

    std::optional<KeyFigure> measureKey(KeySym sym, const Options &options)
    {
        m_server.drain();
        const qint64 start = nowNs();
        m_server.tap(sym);
        const qint64 cap = start + msNs(options.maxResponseMs);
        qint64 last = 0;
        QRegion changed;
        for (;;) {
            const qint64 deadline = last ? std::min(last + msNs(options.quietMs), cap) : cap;
            const auto event = m_server.nextDamage(deadline);
            if (!event)
                break;
            if (event->window != m_window || ignored(event->rect))
                continue;
            last = event->at;
            changed += event->rect;
        }
        if (!last)
            return std::nullopt;
        KeyFigure figure;
        figure.ms = double(last - start) / 1e6;
        for (const QRect &r : changed)
            figure.area += qint64(r.width()) * r.height();
        figure.bounds = changed.boundingRect();
        return figure;
    }

private:
    Server &m_server;
    Kind m_kind;
    QString m_label;
    std::unique_ptr<QProcess> m_process;
    Window m_window = 0;
    Damage m_damage = 0;
    QRect m_ticker;
};

// ---------------------------------------------------------------- the runs

enum class Where
{
    Start,
    Middle,
    End
};

struct Scenario
{
    QString label;
    QString file; // empty: a new, empty document
    Where where = Where::Start;
    // The keys typed in turn: a letter and its removal, or a page down and up.
    KeySym forth = XK_x;
    KeySym back = XK_BackSpace;
};

// One figure for both programs, one value per run.
struct Row
{
    QString label;
    std::array<std::vector<double>, 2> runs;
};

class Bench
{
public:
    Bench(Server &server, Options options) : m_server(server), m_options(std::move(options)) {}

    bool prepare()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        m_lines = m_dir.filePath(QStringLiteral("lines-10mb.txt"));
        m_line = m_dir.filePath(QStringLiteral("line-5mb.txt"));
        m_small = m_dir.filePath(QStringLiteral("lines-1mb.txt"));
        if (!writeLines(m_lines, 10 * MiB) || !writeOneLine(m_line, 5 * MiB) ||
            !writeLines(m_small, MiB))
            return fail(QStringLiteral("cannot write the test files into %1").arg(m_dir.path()));
        return true;
    }

    bool run()
    {
        const std::vector<Scenario> keyScenarios = {
            {QStringLiteral("10 MB, start"), m_lines, Where::Start},
            {QStringLiteral("10 MB, middle"), m_lines, Where::Middle},
            {QStringLiteral("10 MB, end"), m_lines, Where::End},
            {QStringLiteral("5 MB line"), m_line, Where::Start},
            // The whole view moves: what a large repaint costs.
            {QStringLiteral("10 MB, page down/up"), m_lines, Where::Start, XK_Page_Down,
             XK_Page_Up},
        };
        const std::vector<Scenario> idleScenarios = {
            {QStringLiteral("empty document"), QString(), Where::Start},
            {QStringLiteral("caret in a 5 MB line"), m_line, Where::Start},
        };
        for (int run = 0; run < m_options.runs; ++run) {
            std::fprintf(stderr, "run %d of %d\n", run + 1, m_options.runs);
            if (m_options.keysPart && !runKeys(keyScenarios, run))
                return false;
            if (m_options.idlePart && !runIdle(idleScenarios, run))
                return false;
            if (m_options.openPart && !runOpen(run))
                return false;
        }
        return true;
    }

    void print() const
    {
        std::printf("\nbench_keys_x11: Zeilenwerk and the QPlainTextEdit reference, median of %d "
                    "run(s); ratio = Zeilenwerk / reference\n",
                    m_options.runs);
        const QByteArray keys =
            QStringLiteral("key to screen (ms), median of %1 keys").arg(m_options.keys).toUtf8();
        printRows(keys, m_keyRows, 2);
        printRows("damage per key (px²)", m_areaRows, 0);
        const QByteArray idle =
            QStringLiteral("idle CPU (% of a core) over %1 s").arg(m_options.idleSeconds).toUtf8();
        printRows(idle, m_idleRows, 3);
        if (m_options.idleSeconds * 1000 > RestAfterMs) {
            const QByteArray rest = QStringLiteral("idle CPU (%) from %1 s on, the caret at rest")
                                        .arg(RestAfterMs / 1000)
                                        .toUtf8();
            printRows(rest, m_restRows, 3);
        }
        printRows("start to a still screen (ms); the file's cost = with it - empty", m_openRows, 1);
    }

    const QString &error() const { return m_error; }

private:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    QString freshHome() { return m_dir.filePath(QStringLiteral("home-%1").arg(++m_homes)); }

    // Both programs on the same file, side by side, the reference as large as
    // the editor's own window.
    bool startPair(const QString &file, std::array<std::unique_ptr<Client>, 2> &pair)
    {
        pair[0] = std::make_unique<Client>(m_server, Kind::Editor, QStringLiteral("Zeilenwerk"));
        pair[1] = std::make_unique<Client>(m_server, Kind::Reference, QStringLiteral("reference"));
        const QStringList fileArgs = file.isEmpty() ? QStringList() : QStringList{file};
        QString error;
        if (!pair[0]->start(m_options.editor, fileArgs, freshHome(), error) ||
            !pair[1]->start(m_options.reference,
                            QStringList{QStringLiteral("--mark"), Mark} + fileArgs, freshHome(),
                            error))
            return fail(error);
        const QRect editor = pair[0]->geometry();
        pair[0]->place(QRect(QPoint(10, 10), editor.size()));
        pair[1]->place(QRect(QPoint(editor.width() + 30, 10), editor.size()));
        // Unfocused and done loading, only a clock changes on its own.
        m_server.setFocus(None);
        for (auto &client : pair) {
            if (!client->waitUntilIdle())
                return fail(client->label() + QStringLiteral(" does not come to rest"));
        }
        for (auto &client : pair) {
            const QRect ticker = client->learnTicker(2200);
            if (m_options.verbose && !ticker.isNull())
                std::fprintf(stderr, "  %s: ignoring the changes at %dx%d+%d+%d\n",
                             qPrintable(client->label()), ticker.width(), ticker.height(),
                             ticker.x(), ticker.y());
            // A clock is a small panel; more would hide what a key changes.
            const QSize size = client->geometry().size();
            if (qint64(ticker.width()) * ticker.height() >
                qint64(size.width()) * size.height() / 10)
                return fail(client->label() + QStringLiteral(" keeps changing while idle"));
        }
        return true;
    }

    // A second window of the client's, as a dialog it has just opened.
    Window waitForDialog(const Client &client)
    {
        const qint64 end = nowNs() + msNs(10000);
        while (nowNs() < end) {
            for (Window window : m_server.windowsOf(client.pid())) {
                if (window != client.window())
                    return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    bool placeCaret(Client &client, Where where)
    {
        client.focus();
        switch (where) {
        case Where::Start:
            m_server.tap(XK_Home, true);
            break;
        case Where::End:
            m_server.tap(XK_End, true);
            break;
        case Where::Middle:
            if (client.kind() == Kind::Reference) {
                m_server.tap(XK_F3);
            } else {
                // The editor's own find dialog, then back to the text. With no
                // window manager, the dialog gets the focus from us.
                m_server.tap(XK_f, true);
                const Window dialog = waitForDialog(client);
                if (!dialog)
                    return fail(QStringLiteral("the find dialog did not show"));
                m_server.setFocus(dialog);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                m_server.type(Mark);
                m_server.tap(XK_Return);
                client.rest();
                m_server.tap(XK_Escape);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                client.focus();
            }
            m_server.tap(XK_Home);
            break;
        }
        if (!client.rest())
            return fail(client.label() + QStringLiteral(" does not come to rest"));
        return true;
    }

    bool measureKeys(Client &client, const Scenario &scenario)
    {
        if (!placeCaret(client, scenario.where))
            return false;
        // A letter and its removal, so the text stays the same; the first pair
        // pays for the modified marker and is not counted.
        std::vector<double> ms, area;
        int unchanged = 0;
        for (int i = -2; i < m_options.keys; ++i) {
            const KeySym sym = (i % 2 == 0) ? scenario.forth : scenario.back;
            const auto figure = client.measureKey(sym, m_options);
            if (i < 0)
                continue;
            if (!figure) {
                ++unchanged;
                continue;
            }
            ms.push_back(figure->ms);
            area.push_back(double(figure->area));
            if (m_options.verbose)
                std::fprintf(stderr, "    %s %s: %.2f ms, %lld px² in %dx%d+%d+%d\n",
                             qPrintable(client.label()), XKeysymToString(sym), figure->ms,
                             figure->area, figure->bounds.width(), figure->bounds.height(),
                             figure->bounds.x(), figure->bounds.y());
        }
        const int index = client.kind() == Kind::Editor ? 0 : 1;
        row(m_keyRows, scenario.label).runs[index].push_back(median(ms));
        row(m_areaRows, scenario.label).runs[index].push_back(median(area));
        std::fprintf(stderr, "  %-16s %-10s %8.2f ms %10.0f px²%s\n", qPrintable(scenario.label),
                     qPrintable(client.label()), median(ms), median(area),
                     unchanged
                         ? qPrintable(QStringLiteral(" (%1 keys changed nothing)").arg(unchanged))
                         : "");
        return true;
    }

    bool runKeys(const std::vector<Scenario> &scenarios, int run)
    {
        std::array<std::unique_ptr<Client>, 2> pair;
        QString open;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            const Scenario &scenario = scenarios[i];
            if (!pair[0] || scenario.file != open) {
                pair = {};
                if (!startPair(scenario.file, pair))
                    return false;
                open = scenario.file;
            }
            // Who goes first changes from one position and run to the next.
            const bool editorFirst = (run + int(i)) % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                Client &client = *pair[editorFirst ? k : 1 - k];
                if (!measureKeys(client, scenario))
                    return false;
            }
        }
        return true;
    }

    bool runIdle(const std::vector<Scenario> &scenarios, int run)
    {
        for (const Scenario &scenario : scenarios) {
            std::array<std::unique_ptr<Client>, 2> pair;
            if (!startPair(scenario.file, pair))
                return false;
            const bool editorFirst = run % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                Client &client = *pair[editorFirst ? k : 1 - k];
                client.focus();
                client.settle(1000, 30000);
                const double before = cpuSeconds(client.pid());
                const qint64 start = nowNs();
                const qint64 end = start + msNs(qint64(m_options.idleSeconds) * 1000);
                // The whole span, and its part after the caret has come to
                // rest (it blinks for 10 s after the last input).
                const qint64 restStart = start + msNs(RestAfterMs);
                double atRest = before;
                if (restStart < end) {
                    m_server.drain(restStart);
                    atRest = cpuSeconds(client.pid());
                }
                m_server.drain(end);
                const qint64 stop = nowNs();
                const double after = cpuSeconds(client.pid());
                const double percent = (after - before) / (double(stop - start) / 1e9) * 100;
                const int index = client.kind() == Kind::Editor ? 0 : 1;
                row(m_idleRows, scenario.label).runs[index].push_back(percent);
                if (restStart < end) {
                    const double restPercent =
                        (after - atRest) / (double(stop - restStart) / 1e9) * 100;
                    row(m_restRows, scenario.label).runs[index].push_back(restPercent);
                }
                std::fprintf(stderr, "  idle, %-20s %-10s %8.3f %%\n", qPrintable(scenario.label),
                             qPrintable(client.label()), percent);
            }
        }
        return true;
    }

    // From the start of the process to the last change on the screen that is
    // not a caret, once nothing has changed for `quietMs`; the clock's next
    // tick is a second away.
    std::optional<double> timeToStillScreen(const QString &program, const QStringList &args)
    {
        constexpr int quietMs = 300;
        const QString home = freshHome();
        const Damage damage = m_server.watchScreen();
        m_server.drain();
        QProcess process;
        process.setProcessEnvironment(privateEnvironment(home));
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.setStandardOutputFile(home + QStringLiteral("/output.log"));
        process.setStandardErrorFile(home + QStringLiteral("/output.log"), QIODevice::Append);
        const qint64 start = nowNs();
        process.start(program, args);
        qint64 last = 0;
        const qint64 end = start + msNs(30000);
        for (;;) {
            const qint64 quietEnd = last ? last + msNs(quietMs) : end;
            const auto event = m_server.nextDamage(std::min(quietEnd, end));
            if (!event)
                break;
            const bool caret =
                event->rect.width() <= CaretMaxWidth && event->rect.height() <= CaretMaxHeight;
            if (!caret)
                last = event->at;
        }
        XDamageDestroy(m_server.display(), damage);
        XFlush(m_server.display());
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (!last)
            return std::nullopt;
        return double(last - start) / 1e6;
    }

    bool runOpen(int run)
    {
        const std::vector<Scenario> scenarios = {
            {QStringLiteral("empty"), QString(), Where::Start},
            {QStringLiteral("1 MB file"), m_small, Where::Start},
        };
        std::array<double, 2> empty{};
        for (const Scenario &scenario : scenarios) {
            // Who goes first changes from one run to the next.
            for (int k = 0; k < 2; ++k) {
                const int index = run % 2 == 0 ? k : 1 - k;
                const QString &program = index == 0 ? m_options.editor : m_options.reference;
                const QStringList args =
                    scenario.file.isEmpty() ? QStringList() : QStringList{scenario.file};
                const std::optional<double> ms = timeToStillScreen(program, args);
                if (!ms)
                    return fail(program + QStringLiteral(" changed nothing on the screen"));
                row(m_openRows, scenario.label).runs[index].push_back(*ms);
                if (scenario.file.isEmpty())
                    empty[index] = *ms;
                else
                    row(m_openRows, QStringLiteral("1 MB file, net"))
                        .runs[index]
                        .push_back(*ms - empty[index]);
                std::fprintf(stderr, "  open, %-10s %-10s %8.1f ms\n", qPrintable(scenario.label),
                             index == 0 ? "Zeilenwerk" : "reference", *ms);
            }
        }
        return true;
    }

    static Row &row(std::vector<Row> &rows, const QString &label)
    {
        for (Row &r : rows) {
            if (r.label == label)
                return r;
        }
        rows.push_back(Row{label, {}});
        return rows.back();
    }

    static void printRows(const QByteArray &title, const std::vector<Row> &rows, int decimals)
    {
        if (rows.empty())
            return;
        std::printf("\n%s\n%-24s %10s %10s %8s   each run: Zeilenwerk | reference\n",
                    title.constData(), "", "Zeilenwerk", "reference", "ratio");
        for (const Row &r : rows) {
            const double editor = median(r.runs[0]);
            const double reference = median(r.runs[1]);
            std::printf("  %-22s %10.*f %10.*f", qPrintable(r.label), decimals, editor, decimals,
                        reference);
            if (reference > 0)
                std::printf(" %8.3g  ", editor / reference);
            else
                std::printf(" %8s  ", "-");
            for (std::size_t k = 0; k < 2; ++k) {
                if (k)
                    std::printf(" |");
                for (double v : r.runs[k])
                    std::printf(" %.*f", decimals, v);
            }
            std::printf("\n");
        }
    }

    Server &m_server;
    Options m_options;
    QTemporaryDir m_dir;
    QString m_lines;
    QString m_line;
    QString m_small;
    int m_homes = 0;
    QString m_error;
    std::vector<Row> m_keyRows;
    std::vector<Row> m_areaRows;
    std::vector<Row> m_idleRows;
    std::vector<Row> m_restRows;
    std::vector<Row> m_openRows;
};

const char *const Usage =
    "usage: run_bench_x11.sh bench_keys_x11 [options]\n"
    "  --runs N            runs, each with fresh processes (3)\n"
    "  --keys N            keys measured per position and run (30)\n"
    "  --idle-seconds S    length of each idle measurement (60)\n"
    "  --quiet-ms Q        a key's screen change is over after Q ms without one (80)\n"
    "  --max-response-ms M a key that changes nothing within M ms counts as none (10000)\n"
    "  --only keys|idle|open   one part alone\n"
    "  --editor PATH, --reference PATH   the programs to start\n"
    "  --verbose           every key's time and damaged rectangle\n";

bool parse(const QStringList &args, Options &options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        auto number = [&](int &target) {
            bool ok = false;
            target = args[++i].toInt(&ok);
            return ok && target > 0;
        };
        if (a == QLatin1String("--runs") && hasValue) {
            if (!number(options.runs))
                return false;
        } else if (a == QLatin1String("--keys") && hasValue) {
            if (!number(options.keys))
                return false;
        } else if (a == QLatin1String("--idle-seconds") && hasValue) {
            if (!number(options.idleSeconds))
                return false;
        } else if (a == QLatin1String("--quiet-ms") && hasValue) {
            if (!number(options.quietMs))
                return false;
        } else if (a == QLatin1String("--max-response-ms") && hasValue) {
            if (!number(options.maxResponseMs))
                return false;
        } else if (a == QLatin1String("--only") && hasValue) {
            const QString part = args[++i];
            if (part != QLatin1String("keys") && part != QLatin1String("idle") &&
                part != QLatin1String("open"))
                return false;
            options.keysPart = part == QLatin1String("keys");
            options.idlePart = part == QLatin1String("idle");
            options.openPart = part == QLatin1String("open");
        } else if (a == QLatin1String("--editor") && hasValue) {
            options.editor = args[++i];
        } else if (a == QLatin1String("--reference") && hasValue) {
            options.reference = args[++i];
        } else if (a == QLatin1String("--verbose")) {
            options.verbose = true;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Options options;
    if (args.contains(QLatin1String("--help")) || !parse(args, options)) {
        std::fputs(Usage, args.contains(QLatin1String("--help")) ? stdout : stderr);
        return args.contains(QLatin1String("--help")) ? 0 : 2;
    }
    // It types into whatever has the focus: never on someone's desktop.
    if (qEnvironmentVariable("ZW_BENCH_PRIVATE_DISPLAY") != QLatin1String("1")) {
        std::fputs("bench_keys_x11: run it through bench/run_bench_x11.sh, which starts a "
                   "private X server\n",
                   stderr);
        return 2;
    }
    Server server;
    QString error;
    if (!server.open(error)) {
        std::fprintf(stderr, "bench_keys_x11: %s\n", qPrintable(error));
        return 1;
    }
    Bench bench(server, options);
    if (!bench.prepare() || !bench.run()) {
        std::fprintf(stderr, "bench_keys_x11: %s\n", qPrintable(bench.error()));
        return 1;
    }
    bench.print();
    return 0;
}
