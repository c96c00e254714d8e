#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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

namespace detail {

// Places by hash, with no allocation per entry (as QMultiHash has): each
// hash leads to its newest entry, each entry to the one before it with the
// same hash. Callers confirm a hit, as hashes may collide.
template <typename T> class HashChains
{
public:
    void insert(size_t hash, T value)
    {
        qsizetype &head = m_heads[hash];
        m_entries.push_back({std::move(value), head});
        head = qsizetype(m_entries.size());
    }
    // The newest entry for `hash` that `matches`; nullptr when none does.
    template <typename F> const T *find(size_t hash, F matches) const
    {
        for (qsizetype e = m_heads.value(hash); e; e = m_entries[e - 1].next)
            if (matches(m_entries[e - 1].value))
                return &m_entries[e - 1].value;
        return nullptr;
    }

private:
    struct Entry
    {
        T value;
        qsizetype next; // 1-based; 0 ends the chain
    };
    QHash<size_t, qsizetype> m_heads; // 1-based, as `next`
    std::vector<Entry> m_entries;
};

} // namespace detail

// The text form of registry exports, kept with the BOM and line breaks it
// was read with. Key paths and value names compare case-insensitively, as
// in the registry: code point by code point, case-folded.
//
// Files that hold thousands of other programs' keys are read in one pass:
// keys are found through an index of their folded paths, never by a scan.
struct Hive
{
    static inline const QString DefaultHeader =
        QStringLiteral("Windows Registry Editor Version 5.00");
    // Larger files are not settings; they are refused rather than read.
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

    QString header = DefaultHeader;
    bool bom = false;
    bool crlf = false;
    QStringList trailingComments;

    // In the file's order. A key's path is fixed once it is there.
    const QList<HiveKey> &keys() const { return m_keys; }
    HiveKey *findKey(const QString &path);
    const HiveKey *findKey(const QString &path) const;
    // A key exists when it has its own section or stands above one that does.
    bool hasKey(const QString &path) const;
    HiveKey &ensureKey(const QString &path);

    friend bool operator==(const Hive &a, const Hive &b)
    {
        return a.header == b.header && a.bom == b.bom && a.crlf == b.crlf && a.m_keys == b.m_keys &&
               a.trailingComments == b.trailingComments;
    }

private:
    friend class HiveParser;
    qsizetype keyIndex(QStringView path) const; // -1 when there is no such section
    qsizetype ensureKeyIndex(const QString &path);

    QList<HiveKey> m_keys;
    // By the hash of the folded path, so that a lookup copies nothing; a hit
    // is confirmed by comparing the names.
    detail::HashChains<qsizetype> m_index;   // a section's place in m_keys
    detail::HashChains<qsizetype> m_parents; // a path above a section: one such section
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
