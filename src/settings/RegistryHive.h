// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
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

} // namespace zw

// Moved as bytes when a hive's lists grow.
Q_DECLARE_TYPEINFO(zw::HiveValue, Q_RELOCATABLE_TYPE);

namespace zw {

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

} // namespace zw

Q_DECLARE_TYPEINFO(zw::HiveKey, Q_RELOCATABLE_TYPE);

namespace zw {

namespace detail {

// Places (indexes into a list) by hash, in one flat table with no
// allocation per entry, as a start reads hundreds of thousands of them.
// Callers confirm a hit, as different names may share a hash. Copies share
// the table until one of them adds to it, so a hive is cheap to copy.
class HashIndex
{
public:
    // The place for `hash` that `matches`; nullptr when none does.
    template <typename F> const qsizetype *find(size_t hash, F matches) const
    {
        return m_table ? m_table->find(hash, matches) : nullptr;
    }
    // As find(), but adds `place` when none matches.
    template <typename F> const qsizetype *findOrInsert(size_t hash, F matches, qsizetype place)
    {
        if (!m_table || m_table.use_count() > 1) {
            if (const qsizetype *found = find(hash, matches))
                return found;
            m_table = m_table ? std::make_shared<Table>(*m_table) : std::make_shared<Table>();
        }
        return m_table->findOrInsert(hash, matches, place);
    }
    void insert(size_t hash, qsizetype place)
    {
        findOrInsert(
            hash, [](qsizetype) { return false; }, place);
    }

private:
    struct Slot
    {
        size_t hash = 0;
        qsizetype place = -1; // -1: free
    };
    struct Table
    {
        std::vector<Slot> cells; // a power of two long
        size_t used = 0;

        size_t mask() const { return cells.size() - 1; }
        template <typename F> const qsizetype *find(size_t hash, F matches) const
        {
            if (cells.empty())
                return nullptr;
            for (size_t i = hash & mask(); cells[i].place >= 0; i = (i + 1) & mask())
                if (cells[i].hash == hash && matches(cells[i].place))
                    return &cells[i].place;
            return nullptr;
        }
        template <typename F> const qsizetype *findOrInsert(size_t hash, F matches, qsizetype place)
        {
            // At most half full, so that runs of taken cells stay short.
            if ((used + 1) * 2 > cells.size())
                grow();
            size_t i = hash & mask();
            for (; cells[i].place >= 0; i = (i + 1) & mask())
                if (cells[i].hash == hash && matches(cells[i].place))
                    return &cells[i].place;
            cells[i] = {hash, place};
            ++used;
            return nullptr;
        }
        void grow()
        {
            std::vector<Slot> old(std::max<size_t>(64, cells.size() * 2));
            old.swap(cells);
            for (const Slot &slot : old) {
                if (slot.place < 0)
                    continue;
                size_t i = slot.hash & mask();
                while (cells[i].place >= 0)
                    i = (i + 1) & mask();
                cells[i] = slot;
            }
        }
    };

    std::shared_ptr<Table> m_table;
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
    detail::HashIndex m_index;   // a section's place in m_keys
    detail::HashIndex m_parents; // a path above a section: one such section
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
