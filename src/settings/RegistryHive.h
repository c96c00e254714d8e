#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zw {

// Value types as the registry numbers them.
namespace RegType {
inline constexpr quint32 None = 0;
inline constexpr quint32 Sz = 1;
inline constexpr quint32 ExpandSz = 2;
inline constexpr quint32 Binary = 3;
inline constexpr quint32 Dword = 4;
} // namespace RegType

// Comments (";" lines) travel with the key or value below them, so a user's
// notes survive our rewrites.
struct HiveValue
{
    QString name; // empty: the key's default value, "@" in the file
    quint32 type = RegType::None;
    QByteArray data; // strings as UTF-16LE, as the registry keeps them
    QStringList comments;

    friend bool operator==(const HiveValue &, const HiveValue &) = default;
};

struct HiveKey
{
    QString path; // full path from the root, "HKEY_LOCAL_MACHINE\Software\Zeilwerk"
    QStringList comments;
    QList<HiveValue> values;

    HiveValue *findValue(const QString &name);
    const HiveValue *findValue(const QString &name) const;
    void setValue(const QString &name, quint32 type, const QByteArray &data);

    friend bool operator==(const HiveKey &, const HiveKey &) = default;
};

// The text form of registry exports, kept with the BOM and line breaks it
// was read with. Key paths and value names compare case-insensitively, as
// in the registry.
struct Hive
{
    static inline const QString DefaultHeader =
        QStringLiteral("Windows Registry Editor Version 5.00");
    // Larger files are not settings; they are refused rather than read.
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

    QString header = DefaultHeader;
    bool bom = false;
    bool crlf = false;
    QList<HiveKey> keys;
    QStringList trailingComments;

    HiveKey *findKey(const QString &path);
    const HiveKey *findKey(const QString &path) const;
    // A key exists when it has its own section or stands above one that does.
    bool hasKey(const QString &path) const;
    HiveKey &ensureKey(const QString &path);

    friend bool operator==(const Hive &, const Hive &) = default;
};

// Where parsing stopped and why, for tests and the fuzz target.
struct HiveError
{
    int line = 0; // 1-based; 0 for the file as a whole
    QString reason;
};

// nullopt when the bytes are not a hive: anything it does not understand,
// so that a file we could not read whole is never written back.
std::optional<Hive> parseHive(const QByteArray &bytes, HiveError *error = nullptr);
QByteArray writeHive(const Hive &hive);

// The string a REG_SZ or REG_EXPAND_SZ holds: up to its length or its first zero.
QString hiveString(const QByteArray &data);
QByteArray hiveStringData(const QString &text);

} // namespace zw
