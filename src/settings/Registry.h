// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RegistryHive.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace zw {

// The hive file: $ZEILENWERK_REGISTRY, else $XDG_CONFIG_HOME (or ~/.config)
// /zeilenwerk/registry.reg.
QString registryPath();

// A registry accessor over the hive file, one per operation. Opening a key
// reports failure only by its result; reads and writes throw PlatformError
// with the value's name.
//
// Every write is a read-modify-write of the whole file under flock() on
// "<hive>.lock", written to a temporary file beside it and renamed over it,
// so running copies never tear the file and each write wins value by value.
// A file that cannot be read, is not a regular file (a FIFO, a device) or
// does not parse opens no key and is never written.
class Registry
{
public:
    static inline const QString LocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
    static inline const QString CurrentUser = QStringLiteral("HKEY_CURRENT_USER");

    explicit Registry(QString hivePath = registryPath());
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    void setRootKey(const QString &root);
    // Off: every write reaches the disk (fsync) before it returns.
    void setLazyWrite(bool lazy) { m_lazyWrite = lazy; }
    bool lazyWrite() const { return m_lazyWrite; }

    // A path beginning with "\" is taken from the root, any other from the
    // current key, or from the root when none is open.
    bool openKey(const QString &path, bool create);
    bool keyExists(const QString &path) const;
    // openKey(path, true), except that a key it creates gets `values`, in
    // their order, in the same write: another copy sees the key whole or not
    // at all. A key that exists by then, made by another copy, is opened as
    // it is. A failure leaves the current key and raises for the first value,
    // as writing it would.
    struct NamedValue
    {
        QString name;
        std::variant<qint32, QString> value;
    };
    void createKey(const QString &path, const QList<NamedValue> &values);
    void closeKey();
    // The current key's full path; empty when none is open.
    QString currentPath() const { return m_current.value_or(QString()); }

    // Missing, empty or no current key: "". Another type: "Ungültiger Datentyp für '%s'".
    QString readString(const QString &name) const;
    // Missing, longer than 4 bytes or no current key: "Konnte Daten für '%s' nicht
    // holen"; another type than REG_DWORD: "Ungültiger Datentyp für '%s'".
    qint32 readInteger(const QString &name) const;
    // Any failure: "Konnte Daten für '%s' nicht setzen".
    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, qint32 value);

private:
    std::optional<QString> resolve(const QString &path) const;
    // The file as it is now; nullopt when it cannot be read or does not parse.
    std::optional<Hive> load() const;
    bool mayWrite() const;
    bool exists(const Hive &hive, const QString &full) const;
    // Under the lock: reads the file again, applies `change`, replaces the
    // file unless `change` returns false.
    bool modify(const std::function<bool(Hive &)> &change);
    void writeValue(const QString &name, quint32 type, const QByteArray &data);
    const HiveValue *findValue(const QString &name) const;

    QString m_path;
    QString m_root = CurrentUser;
    bool m_lazyWrite = true;
    std::optional<QString> m_current;
    std::optional<Hive> m_snapshot;
};

} // namespace zw
