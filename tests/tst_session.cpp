// SPDX-License-Identifier: GPL-3.0-or-later
// The session commands against a login manager and session managers played
// by python3-dbusmock on private buses this test starts, and the answer to
// the end of the session through the real window and prompt.
#include "TestSupport.h"

#include "dialogs/FileDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/MenuItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qsessionmanager_p.h>
#include <QtGui/qpa/qplatformsessionmanager.h>

using namespace testing;
using Step = ModalScript::Step;

namespace {

// Debian's own Python, which has the mock whatever else is first on PATH.
const QString Python = QStringLiteral("/usr/bin/python3");
const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginInterface = QStringLiteral("org.freedesktop.login1.Manager");

// A process of the test, stopped by its pid when it goes.
class Service
{
public:
    // Covers a test that leaves early through a failed check: the child does not outlive its
    // owner.
    ~Service() { stop(); }
    QProcess process;

    // Asks first and kills after 2 seconds without an exit, then waits up to 2 more. A process
    // that never started or has already ended is passed over, so calling it again from the
    // destructor does no harm.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

// Returns the address the daemon prints, or an empty string if it did not start or stayed silent
// for 5 seconds. The caller owns the process and must keep it for as long as the bus is needed.
QString startBus(Service &bus, const QString &socket)
{
    // With --nofork the daemon stays the direct child, so stopping this process stops the bus.
    // --print-address=1 writes the address to standard output, where readLine below picks it up.
    bus.process.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--address=unix:path=") + socket,
                       QStringLiteral("--print-address=1")});
    if (!bus.process.waitForStarted(5000) || !bus.process.waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(bus.process.readLine()).trimmed();
}

// The address is part of the connection's name, which keeps the system and session buses apart. Qt
// returns the existing connection for a name it already knows, so repeated calls do not pile up
// connections.
QDBusConnection probe(const QString &address)
{
    return QDBusConnection::connectToBus(address, QStringLiteral("test:") + address);
}

// Polls every 50 milliseconds for up to 15 seconds, since the Python process needs time to start
// and claim its name. isConnected is asked first because there is no bus interface to query
// without a connection.
bool waitForName(const QString &address, const QString &name)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        QDBusConnection bus = probe(address);
        if (bus.isConnected() && bus.interface()->isServiceRegistered(name))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Replaces or adds a method of a running mock; `code` sets `ret`.
bool addMethod(const QString &address, const QString &service, const QString &path,
               const QString &interface, const QString &name, const QString &inSignature,
               const QString &outSignature, const QString &code)
{
    // AddMethod belongs to the mock's own control interface, which sits on the same object path as
    // the interface being played.
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
    // The order is fixed by AddMethod: interface, method, input signature, output signature,
    // Python code.
    message << interface << name << inSignature << outSignature << code;
    // Blocks until the mock has answered, so the method is in place when this returns true. An
    // error reply or 5 seconds without an answer gives false.
    return probe(address).call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// Reads the whole log afresh on each call, which lets QTRY_VERIFY poll it while the mock is still
// writing. A log that cannot be opened yet counts as no calls.
QStringList loggedCalls(const QString &log)
{
    QFile file(log);
    QStringList calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // Each line: a time stamp, the method, its arguments.
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Cuts at the first blank alone, so arguments stay with the method: "12.5 PowerOff True"
        // gives "PowerOff True". The empty piece after the last line break has no blank and is
        // dropped.
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            calls.append(QString::fromUtf8(line.mid(blank + 1)));
    }
    return calls;
}

// Stands in for the desktop's session manager behind Qt's session
// management: grants the prompt or not, and records a refusal.
class ScriptedSessionManager : public QPlatformSessionManager
{
public:
    ScriptedSessionManager() : QPlatformSessionManager(QString(), QString()) {}
    // False plays a session manager that gives no leave to show a prompt.
    bool interaction = true;
    // A count rather than a flag, so a test also notices a second refusal.
    int cancelled = 0;
    bool allowsInteraction() override { return interaction; }
    void cancel() override { ++cancelled; }
};

// Qt exports no type information for its private classes, which the
// sanitizer's check of this cast would need.
class SessionManagerSwap
{
public:
    // Puts the scripted manager in place of the platform's for the lifetime of this object. It
    // takes no ownership: the scripted manager must be declared before the swap so that it
    // outlives it.
    __attribute__((no_sanitize("vptr"))) explicit SessionManagerSwap(
        QPlatformSessionManager *scripted)
    {
        QSessionManager *manager = QGuiApplicationPrivate::instance()->session_manager;
        m_d = reinterpret_cast<QSessionManagerPrivate *>(QObjectPrivate::get(manager));
        // Keeps the old pointer while setting the new one; the destructor needs it.
        m_previous = std::exchange(m_d->platformSessionManager, scripted);
    }
    __attribute__((no_sanitize("vptr"))) ~SessionManagerSwap()
    {
        // Put back before the scripted object dies, since Qt's session manager would otherwise
        // keep, and later delete, a pointer to an object on the test's stack.
        m_d->platformSessionManager = m_previous;
    }

private:
    // Borrowed from Qt's session manager, which lives as long as the application.
    QSessionManagerPrivate *m_d;
    QPlatformSessionManager *m_previous;
};

// Finds the button by object name inside whatever modal is up, and does nothing if there is none.
// The name is copied, as the step runs after this function has returned.
Step press(const QString &buttonName)
{
    return [buttonName](QWidget *modal) {
        if (auto *button = modal->findChild<QPushButton *>(buttonName))
            button->click();
    };
}

} // namespace

// The two buses last for the whole run, while the mocks, their logs and the settings file belong
// to one row. A test starts the mocks it needs before it builds or clicks anything that may call
// them.
class TstSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionRule_data();
    void sessionRule();
    void loginManagerCalls_data();
    void loginManagerCalls();
    void askOwnPromptBeforeLoginManager_data();
    void askOwnPromptBeforeLoginManager();
    void sessionManagerAsksInstead_data();
    void sessionManagerAsksInstead();
    void sessionEndAsksTheCloseQuery_data();
    void sessionEndAsksTheCloseQuery();
    // Last: it runs and ends the application's own event loop.
    void sessionEndStopsWithoutFormClose();

private:
    void startLoginManager(const QString &canPowerOff = QStringLiteral("yes"));
    void startSessionManager(const QString &service, const QString &path, const QString &interface,
                             const QStringList &methods, const QString &inSignature);
    // A named document with an edit in it.
    std::unique_ptr<TTextForm> modifiedForm();
    // The log lies in the row's own directory, so calls from earlier rows cannot appear in it.
    QStringList loginCalls() const { return loggedCalls(m_dir->filePath("login.log")); }
    QStringList sessionCalls() const { return loggedCalls(m_dir->filePath("session.log")); }

    // Holds the sockets of both buses. It is apart from m_dir, which is renewed for each row, and
    // stands before the services so that they are stopped before the directory goes.
    QTemporaryDir m_buses;
    Service m_systemBus, m_sessionBus;
    QString m_systemAddress, m_sessionAddress;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Service> m_login, m_sessionManager;
};

// Runs once before the other tests. It checks the mock first, so that a missing package is
// reported by name and not as a 15 second wait in each test that needs it.
void TstSession::initTestCase()
{
    QProcess check;
    check.start(Python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    QVERIFY2(check.waitForFinished(10000) && check.exitCode() == 0,
             "python3-dbusmock is missing: scripts/setup-deps.sh installs it");
    QVERIFY(m_buses.isValid());
    // startBus returns once the bus has printed its address, so both addresses can be handed on
    // below without further waiting.
    m_systemAddress = startBus(m_systemBus, m_buses.filePath("system"));
    m_sessionAddress = startBus(m_sessionBus, m_buses.filePath("session"));
    QVERIFY2(!m_systemAddress.isEmpty() && !m_sessionAddress.isEmpty(), "dbus-daemon failed");
    // Before anything in the program touches a bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemAddress.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress.toUtf8());
}

// A new settings path for each row, set before any window is built, so a setting changed in one
// test does not reach the next.
void TstSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("ZEILENWERK_REGISTRY", m_dir->filePath("registry.reg").toUtf8());
}

// The mocks write their logs into the directory, so they are stopped before it is removed.
// Resetting them also frees their names on the buses, so a row that wants no login manager finds
// none.
void TstSession::cleanup()
{
    m_login.reset();
    m_sessionManager.reset();
    m_dir.reset();
}

// Starts the mock from its logind template on the private system bus and waits until its name is
// registered. Being void, it reports a failure through QVERIFY.
void TstSession::startLoginManager(const QString &canPowerOff)
{
    m_login = std::make_unique<Service>();
    // A copy of this process's environment with the bus address set, so the mock joins the private
    // bus and not the machine's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemAddress);
    m_login->process.setProcessEnvironment(env);
    // Python errors of the mock then appear in the test's own output; standard output is still
    // captured.
    m_login->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The template takes its parameters as JSON: canPowerOff "na" becomes {"CanPowerOff": "na"}.
    // With -l each call is written to the log that loginCalls reads.
    m_login->process.start(Python, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                    QStringLiteral("--system"), QStringLiteral("-t"),
                                    QStringLiteral("logind"), QStringLiteral("-p"),
                                    QStringLiteral("{\"CanPowerOff\": \"%1\"}").arg(canPowerOff),
                                    QStringLiteral("-l"), m_dir->filePath("login.log")});
    QVERIFY(waitForName(m_systemAddress, LoginService));
}

// Without a template the mock starts as a bare object with the given name, path and interface; its
// methods are added one by one afterwards. The caller's signature applies to all of them.
void TstSession::startSessionManager(const QString &service, const QString &path,
                                     const QString &interface, const QStringList &methods,
                                     const QString &inSignature)
{
    m_sessionManager = std::make_unique<Service>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    m_sessionManager->process.setProcessEnvironment(env);
    m_sessionManager->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sessionManager->process.start(Python, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                             QStringLiteral("-l"), m_dir->filePath("session.log"),
                                             service, path, interface});
    QVERIFY(waitForName(m_sessionAddress, service));
    // Possible only once the name is registered. Empty output signature and code make methods that
    // return nothing, and their calls still reach the log.
    for (const QString &method : methods)
        QVERIFY(addMethod(m_sessionAddress, service, path, interface, method, inSignature, {}, {}));
}

// Leaves "Brief" on disk and "Brief!" in the window, so the file's content later tells whether the
// text was saved. Returns null if any step fails, which callers check before using the window.
std::unique_ptr<TTextForm> TstSession::modifiedForm()
{
    const QString file = m_dir->filePath("brief.txt");
    QFile out(file);
    // The five bytes of "Brief"; a short write counts as a failure.
    if (!out.open(QIODevice::WriteOnly) || out.write("Brief") != 5)
        return nullptr;
    // Closed and so flushed before the window reads the file.
    out.close();
    std::unique_ptr<TTextForm> form;
    if (!testing::openForm(form, testing::Shown::Exposed, {}, {file}))
        return nullptr;
    // Caret at the end, so the key typed next gives "Brief!" and not "!Brief".
    form->Richedit->setSelection(form->Richedit->length(), 0);
    // Typed as a user would, so the text counts as modified by the editor's own means.
    QTest::keyClicks(form->Richedit, QStringLiteral("!"));
    return form->Richedit->isModified() ? std::move(form) : nullptr;
}

void TstSession::sessionRule_data()
{
    QTest::addColumn<QString>("loginManager");
    QTest::addColumn<bool>("offered");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("challenge") << "challenge" << true;
    QTest::newRow("no") << "no" << true;
    QTest::newRow("na") << "na" << false;
    // An empty name means that no mock is started, so nobody owns the service on the bus.
    QTest::newRow("no login manager") << "" << false;
    QTest::newRow("answers an error") << "error" << false;
    QTest::newRow("answers too late") << "slow" << false;
}

void TstSession::sessionRule()
{
    QFETCH(QString, loginManager);
    QFETCH(bool, offered);
    if (!loginManager.isEmpty())
        startLoginManager(loginManager == QLatin1String("na") ? loginManager : "yes");
    // Both cases start from a working mock and then replace its CanPowerOff method: one raises a
    // D-Bus error, the other answers after 4 seconds.
    if (loginManager == QLatin1String("error") || loginManager == QLatin1String("slow")) {
        const QString code = loginManager == QLatin1String("error")
                                 ? QStringLiteral("raise dbus.exceptions.DBusException('kaputt', "
                                                  "name='org.freedesktop.DBus.Error.Failed')")
                                 : QStringLiteral("import time\ntime.sleep(4)\nret = 'yes'");
        // Has to be done before the window is built, because building it is what asks the login
        // manager.
        QVERIFY(addMethod(m_systemAddress, LoginService, LoginPath, LoginInterface,
                          QStringLiteral("CanPowerOff"), {}, QStringLiteral("s"), code));
    }

    QElapsedTimer clock;
    clock.start();
    // Built directly, so that the clock covers the constructor alone. The limit of 2.5 seconds
    // lies below the 4 seconds of the slow mock: a start-up that waited for the full answer would
    // fail here.
    TTextForm form;
    // A silent login manager costs the start-up a second at most.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(form.N6->isVisible(), offered);
    QCOMPARE(form.Windowsbeenden->isVisible(), offered);
    QCOMPARE(form.Windowsneustarten->isVisible(), offered);
    // Proves that the question was really put, also where the answer was an error or came too
    // late. The mock writes from another process, hence the polling.
    if (!loginManager.isEmpty())
        QTRY_VERIFY(loginCalls().contains(QStringLiteral("CanPowerOff")));
    // Hidden, "Beenden" ends the file menu.
    const QList<QAction *> items = form.Datei->menu()->actions();
    // Ends as the last visible entry. A separator left showing at the end would be caught too,
    // since separators are actions as well.
    QAction *last = nullptr;
    for (QAction *item : items) {
        if (item->isVisible())
            last = item;
    }
    QCOMPARE(last->objectName(),
             offered ? QStringLiteral("Windowsneustarten") : QStringLiteral("Beenden"));
}

void TstSession::loginManagerCalls_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("call");
    // The argument is login1's interactive flag, which lets the login manager ask for
    // authorization.
    QTest::newRow("Windows beenden") << "Windowsbeenden"
                                     << "PowerOff True";
    QTest::newRow("Windows neustarten") << "Windowsneustarten"
                                        << "Reboot True";
}

// Unmodified, nothing is asked: the login manager is called at once.
void TstSession::loginManagerCalls()
{
    QFETCH(QString, item);
    QFETCH(QString, call);
    startLoginManager();
    std::unique_ptr<TTextForm> form;
    QVERIFY(testing::openForm(form, testing::Shown::Exposed));
    // No answers are given: a prompt that came up by mistake would be recorded in seen and fail
    // the check below.
    ModalScript script;
    form->findChild<zw::MenuItem *>(item)->click();
    QTRY_VERIFY(loginCalls().contains(call));
    // One call in all, neither repeated nor joined by the other command. The anchor keeps out
    // CanPowerOff, which contains the same word.
    QCOMPARE(loginCalls().filter(QRegularExpression("^(PowerOff|Reboot)")), QStringList{call});
    QVERIFY(script.seen.isEmpty());
    QVERIFY(form->isVisible());
}

// The answers differ in two ways: "Ja" alone writes the edit to disk, and "Abbrechen" alone keeps
// the login manager from being called.
void TstSession::askOwnPromptBeforeLoginManager_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("Ja") << "Ja" << true << QByteArray("Brief!");
    QTest::newRow("Nein") << "Nein" << true << QByteArray("Brief");
    QTest::newRow("Abbrechen") << "Abbrechen" << false << QByteArray("Brief");
}

// No session manager would ask this program, so it asks its own question first.
void TstSession::askOwnPromptBeforeLoginManager()
{
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, onDisk);
    startLoginManager();
    std::unique_ptr<TTextForm> form = modifiedForm();
    QVERIFY(form);
    ModalScript script({press(answer)});
    // Does not return before the prompt is answered, so the names and the file can be checked at
    // once. The call to the login manager shows up in a log written elsewhere and is polled for.
    form->Windowsbeenden->click();
    QCOMPARE(script.names(), QStringList{QStringLiteral("ConfirmBox")});
    QCOMPARE(readBytes(m_dir->filePath("brief.txt")), onDisk);
    if (asked) {
        QTRY_VERIFY(loginCalls().contains(QStringLiteral("PowerOff True")));
    } else {
        // A call that must not come cannot be polled for, so a late one gets 300 milliseconds to
        // arrive.
        QTest::qWait(300);
        QVERIFY(!loginCalls().contains(QStringLiteral("PowerOff True")));
        // Cancelling must leave the edit unsaved in the window, not drop it.
        QVERIFY(form->Richedit->isModified());
    }
}

void TstSession::sessionManagerAsksInstead_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QString>("inSignature");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("call");
    // The same two commands have different method names on each desktop, so a row names the
    // methods to add as well as the one expected.
    const QStringList gnome{"Shutdown", "Reboot"};
    const QStringList kde{"logoutAndShutdown", "logoutAndReboot"};
    const QStringList xfce{"Shutdown", "Restart"};
    // These methods take no arguments, so the log line is the bare name.
    QTest::newRow("GNOME, shut down") << "org.gnome.SessionManager"
                                      << "/org/gnome/SessionManager"
                                      << "org.gnome.SessionManager" << gnome << ""
                                      << "Windowsbeenden"
                                      << "Shutdown";
    QTest::newRow("GNOME, restart") << "org.gnome.SessionManager"
                                    << "/org/gnome/SessionManager"
                                    << "org.gnome.SessionManager" << gnome << ""
                                    << "Windowsneustarten"
                                    << "Reboot";
    QTest::newRow("KDE, shut down") << "org.kde.Shutdown"
                                    << "/Shutdown"
                                    << "org.kde.Shutdown" << kde << ""
                                    << "Windowsbeenden"
                                    << "logoutAndShutdown";
    // The interface is spelled with one more dot than the service, and the methods take a boolean:
    // signature "b" makes the log line "Restart True".
    QTest::newRow("Xfce, restart") << "org.xfce.SessionManager"
                                   << "/org/xfce/SessionManager"
                                   << "org.xfce.Session.Manager" << xfce << "b"
                                   << "Windowsneustarten"
                                   << "Restart True";
}

// The session manager asks every program itself, this one through the
// session's end; the program neither asks nor calls the login manager.
void TstSession::sessionManagerAsksInstead()
{
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QStringList, methods);
    QFETCH(QString, inSignature);
    QFETCH(QString, item);
    QFETCH(QString, call);
    // Runs alongside the session manager on purpose: the finding that it was not called means
    // something only if it could have been.
    startLoginManager();
    startSessionManager(service, path, interface, methods, inSignature);
    std::unique_ptr<TTextForm> form = modifiedForm();
    QVERIFY(form);
    ModalScript script;
    form->findChild<zw::MenuItem *>(item)->click();
    // Waited for first; by the time this call is logged, the click has been handled and the
    // absence checks below have something to rule out.
    QTRY_VERIFY(sessionCalls().contains(call));
    QVERIFY(script.seen.isEmpty());
    // The question CanPowerOff may well be in the log, so just the two commands are looked for.
    QVERIFY(loginCalls().filter(QRegularExpression("^(PowerOff|Reboot)")).isEmpty());
    QVERIFY(form->Richedit->isModified());
}

void TstSession::sessionEndAsksTheCloseQuery_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("interaction");
    QTest::addColumn<QString>("answer"); // "" when no prompt may come
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("unmodified") << false << true << "" << true << QByteArray("Brief");
    QTest::newRow("Ja") << true << true << "Ja" << true << QByteArray("Brief!");
    QTest::newRow("Nein") << true << true << "Nein" << true << QByteArray("Brief");
    QTest::newRow("Abbrechen") << true << true << "Abbrechen" << false << QByteArray("Brief");
    // Without leave to ask, unsaved text keeps the session going.
    QTest::newRow("no prompt allowed") << true << false << "" << false << QByteArray("Brief");
}

void TstSession::sessionEndAsksTheCloseQuery()
{
    QFETCH(bool, modified);
    QFETCH(bool, interaction);
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    QFETCH(QByteArray, onDisk);
    std::unique_ptr<TTextForm> form = modifiedForm();
    QVERIFY(form);
    // The window still shows "Brief!" but no longer counts as modified. The file must therefore
    // read "Brief" at the end, which shows that nothing was saved without being asked.
    if (!modified) {
        form->MarkUnmodified();
        QFile::remove(m_dir->filePath("brief.txt"));
        QFile out(m_dir->filePath("brief.txt"));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write("Brief") == 5);
    }
    // The order of these locals matters: they go in reverse, so the swap puts Qt's own manager
    // back before the scripted one is destroyed.
    ScriptedSessionManager scripted;
    scripted.interaction = interaction;
    SessionManagerSwap swap(&scripted);
    ModalScript script(answer.isEmpty() ? QList<Step>{} : QList<Step>{press(answer)});
    // Runs Qt's handling of a session end directly. It returns after the prompt, if any, has been
    // answered, so the results can be read at once.
    QGuiApplicationPrivate::instance()->commitData();
    // Also covers the rows without a prompt: there the list must be empty, even though the script
    // would have noted one.
    QCOMPARE(script.names(), answer.isEmpty() ? QStringList{} : QStringList{"ConfirmBox"});
    // Refusing must happen exactly once; agreeing must leave the manager untouched.
    QCOMPARE(scripted.cancelled, ends ? 0 : 1);
    QCOMPARE(readBytes(m_dir->filePath("brief.txt")), onDisk);
    // Asking is not closing: the window stays until the session really ends.
    QVERIFY(form->isVisible());
}

// Goes one step beyond the tests above: after the session end has been agreed to, the application
// must leave its event loop with code 0 while the window stays open.
void TstSession::sessionEndStopsWithoutFormClose()
{
    std::unique_ptr<TTextForm> form = modifiedForm();
    QVERIFY(form);
    // A setting changed since the start: a store would write it.
    form->ZeilenumbruchClick();
    const QString hive = m_dir->filePath("registry.reg");
    // Taken after the setting was changed but before the session ends, so any later write to the
    // file shows as a difference.
    const QByteArray stored = readBytes(hive);
    ScriptedSessionManager scripted;
    SessionManagerSwap swap(&scripted);
    // Agrees to the end without saving. One answer is scripted, and a second prompt during the
    // quit would add a second name to the list checked below.
    ModalScript script({press(QStringLiteral("Nein"))});
    QGuiApplicationPrivate::instance()->commitData();
    QCOMPARE(scripted.cancelled, 0);

    // The session manager's last word reaches Qt as a quit request, as the
    // X11 session management delivers it.
    QTimer::singleShot(0, qApp, [] {
        // Sent from a timer of zero length, so that it arrives inside exec, which has not started
        // yet at this point.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    });
    // A watchdog: if the quit request does not end the loop, this does after 5 seconds, with code
    // 1, so the test fails and does not hang.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // Not closed: neither asked again nor through FormClose, so no settings written.
    QCOMPARE(script.names(), QStringList{QStringLiteral("ConfirmBox")});
    QVERIFY(form->isVisible());
    // Rules out that the comparison below holds merely because both reads came back empty.
    QVERIFY(!stored.isEmpty());
    QCOMPARE(readBytes(hive), stored);
}

QTEST_MAIN(TstSession)
#include "tst_session.moc"
