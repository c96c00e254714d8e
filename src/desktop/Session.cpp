// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace zw::Session {

namespace {

constexpr int answerTimeoutMs = 1000;

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginInterface = QStringLiteral("org.freedesktop.login1.Manager");

struct SessionManager
{
    const char *service;
    const char *path;
    const char *interface;
    const char *powerOff;
    const char *reboot;
    // Xfce's methods take whether programs may save first.
    bool allowSaveArgument;
};

constexpr SessionManager sessionManagers[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     "Shutdown", "Reboot", false},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logoutAndShutdown", "logoutAndReboot",
     false},
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Shutdown",
     "Restart", true},
};

// The bus named by the environment now, not the one libdbus saw first, so a
// bus that appears or changes later is still found; one connection per address.
QDBusConnection bus(QDBusConnection::BusType type)
{
    const char *variable =
        type == QDBusConnection::SystemBus ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
    QString address = qEnvironmentVariable(variable);
    if (address.isEmpty()) {
        if (type == QDBusConnection::SessionBus)
            return QDBusConnection::sessionBus();
        address = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");
    }
    return QDBusConnection::connectToBus(address, QStringLiteral("zeilenwerk:") + address);
}

QDBusMessage loginCall(const QString &method)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(LoginService, LoginPath, LoginInterface, method);
    // Starting a service is not ours to do, and it could take long.
    message.setAutoStartService(false);
    return message;
}

bool hasOwner(const QDBusConnection &connection, const QString &name)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    const QDBusReply<bool> reply = connection.call(ask, QDBus::Block, answerTimeoutMs);
    return reply.isValid() && reply.value();
}

} // namespace

bool canPowerOff()
{
    const QDBusConnection system = bus(QDBusConnection::SystemBus);
    if (!system.isConnected())
        return false;
    const QDBusReply<QString> reply =
        system.call(loginCall(QStringLiteral("CanPowerOff")), QDBus::Block, answerTimeoutMs);
    return reply.isValid() && reply.value() != QLatin1String("na");
}

bool askSessionManager(End end)
{
    const QDBusConnection session = bus(QDBusConnection::SessionBus);
    if (!session.isConnected())
        return false;
    for (const SessionManager &manager : sessionManagers) {
        const QString service = QString::fromLatin1(manager.service);
        if (!hasOwner(session, service))
            continue;
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(manager.path), QString::fromLatin1(manager.interface),
            QString::fromLatin1(end == End::PowerOff ? manager.powerOff : manager.reboot));
        if (manager.allowSaveArgument)
            message << true;
        // Not waited for: the session manager asks this program too, and must get its answer.
        session.send(message);
        return true;
    }
    return false;
}

void askLoginManager(End end)
{
    const QDBusConnection system = bus(QDBusConnection::SystemBus);
    if (!system.isConnected())
        return;
    QDBusMessage message =
        loginCall(end == End::PowerOff ? QStringLiteral("PowerOff") : QStringLiteral("Reboot"));
    // Interactive: the login manager may ask the user for a password itself.
    message << true;
    system.send(message);
}

} // namespace zw::Session
