// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryHive.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtEndian>

#include <cstring>

namespace zw {

namespace {

// Turns the text of a registry export into a Hive and back, keeping key order, comments, the byte
// order mark and the line ending. parseHive() checks the bytes as a whole, cuts the decoded text
// into line views and gives them to a HiveParser, which builds the keys through ensureKeyIndex().
// writeHive() goes the other way, through one growing Utf8Out buffer. In between, string values
// are held as little-endian UTF-16 bytes, converted by hiveStringData() and hiveString().
// sameName() compares names and foldedHash() hashes them; both rest on nextFolded(), and must keep
// doing so, or an index would miss a name that a scan finds.
const QString Regedit4 = QStringLiteral("REGEDIT4");

// The code point at text[i], case-folded; moves i past it.
char32_t nextFolded(QStringView text, qsizetype &i)
{
    char32_t c = text[i++].unicode();
    // ASCII is folded by hand, which spares most characters the Unicode table lookup.
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
    // A pair is joined before folding, so letters outside the BMP fold too. Half a pair stays as
    // it is and equals only itself.
    if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
        c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
    return QChar::toCaseFolded(c);
}

// Folds both names in step, one code point at a time, without building folded copies. They are the
// same only if both run out together, so "Soft" does not match "Software".
bool sameName(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (nextFolded(a, i) != nextFolded(b, j))
            return false;
    return i == a.size() && j == b.size();
}

// path lies below parent: sameName() on parent's length, then a backslash.
bool isBelow(QStringView path, QStringView parent)
{
    qsizetype i = 0, j = 0;
    while (i < path.size() && j < parent.size())
        if (nextFolded(path, i) != nextFolded(parent, j))
            return false;
    // The backslash keeps siblings with a common start apart: "A\Bc" is not below "A\B", but
    // "A\B\c" is. A path is not below itself.
    return j == parent.size() && i < path.size() && path[i] == u'\\';
}

// What the indexes key on: equal for names that sameName() calls the same.
size_t foldedHash(QStringView text, size_t seed = 0)
{
    // Names of up to 256 units are folded on the stack, without an allocation.
    QVarLengthArray<char16_t, 256> units;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = nextFolded(text, i);
        if (QChar::requiresSurrogates(c)) {
            units.append(QChar::highSurrogate(c));
            units.append(QChar::lowSurrogate(c));
        } else {
            units.append(char16_t(c));
        }
    }
    return qHash(QStringView(units.data(), units.size()), seed);
}

// Only blanks and tabs: Unicode spaces inside a name or a string are data.
QStringView trimmed(QStringView line)
{
    qsizetype begin = 0, end = line.size();
    while (begin < end && (line[begin] == u' ' || line[begin] == u'\t'))
        ++begin;
    while (end > begin && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.sliced(begin, end - begin);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// 1 to 8 hex digits.
std::optional<quint32> parseHex32(QStringView digits)
{
    // The limit of eight digits is also what keeps the shift below from losing bits.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 1 << 4 | 15 = 31.
        value = value << 4 | quint32(d);
    }
    return value;
}

// A quoted string with \\ and \" escaped, starting at text[pos] == '"'.
// Leaves pos after the closing quote.
std::optional<QString> parseQuoted(QStringView text, qsizetype &pos)
{
    // Most names and strings have no escape: one copy, no growing.
    const qsizetype close = text.indexOf(u'"', pos + 1);
    // In "a\"b" the first quote found is the escaped one, but the backslash before it sends the
    // string to the loop below. So does a missing closing quote, and the loop then fails.
    if (close > pos && !text.sliced(pos + 1, close - pos - 1).contains(u'\\')) {
        const qsizetype begin = pos + 1;
        pos = close + 1;
        return text.sliced(begin, close - begin).toString();
    }
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            // A backslash may escape only itself or a quote. Anything else, or a backslash at the
            // very end, makes the whole string invalid rather than being kept as text.
            if (pos + 1 >= text.size() || (text[pos + 1] != u'\\' && text[pos + 1] != u'"'))
                return std::nullopt;
            ++pos;
        }
        out.append(text[pos]);
    }
    return std::nullopt;
}

std::optional<QByteArray> parseHexBytes(QStringView list)
{
    QByteArray bytes;
    list = trimmed(list);
    // An empty list is a value of no bytes, which appendValueLine() writes as a bare "hex:". It
    // has to be caught here, since splitting it would give one empty item, and that is an error.
    if (list.isEmpty())
        return bytes;
    for (QStringView item : list.split(u',')) {
        item = trimmed(item);
        // Each item must be exactly two digits, so a comma at the end, which leaves an empty item,
        // fails the list.
        if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0)
            return std::nullopt;
        bytes.append(char(hexDigit(item[0]) << 4 | hexDigit(item[1])));
    }
    return bytes;
}

// The writer's output, UTF-8 appended in place: most of a hive is ASCII,
// which goes out a byte per character with no temporary string.
class Utf8Out
{
public:
    void append(char c) { *room(1) = c; }
    void append(QLatin1StringView text)
    {
        std::memcpy(room(text.size()), text.data(), size_t(text.size()));
    }
    void append(QStringView text)
    {
        char *out = room(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c >= 0x80) {
                // Room was taken for one byte per character. The part not yet filled is given back
                // and the rest converted in one go: for "aé" two bytes are taken, one is returned,
                // and "é" then takes two.
                m_size -= text.size() - i;
                const QByteArray rest = text.sliced(i).toUtf8();
                std::memcpy(room(rest.size()), rest.constData(), size_t(rest.size()));
                return;
            }
            out[i] = char(c);
        }
    }
    QByteArray take()
    {
        // The buffer grows ahead of its content, so the unused tail has to be cut off.
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    // Makes room for n bytes and counts them as written, so the caller must fill them all. The
    // pointer holds only until the next call, which may move the buffer. Growth at least doubles
    // it, starting from 64 KiB, so a large hive is not copied again for each piece.
    char *room(qsizetype n)
    {
        if (m_size + n > m_bytes.size())
            m_bytes.resize(std::max(m_size + n, std::max<qsizetype>(2 * m_bytes.size(), 65536)));
        char *at = m_bytes.data() + m_size;
        m_size += n;
        return at;
    }

    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// Returns the characters it wrote, for the hex wrapping's column.
qsizetype appendQuoted(Utf8Out &out, QStringView text)
{
    // Counts characters, not UTF-8 bytes: the text, its two quotes and one more for each escape.
    // For a\b that is 3 + 2 + 1 = 6.
    qsizetype written = text.size() + 2;
    out.append('"');
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' || text[i] == u'"') {
            out.append(text.sliced(from, i - from));
            out.append('\\');
            // The escaped character itself opens the next run, so it goes out right after its
            // backslash. Runs are cut only at ASCII characters, which keeps surrogate pairs whole
            // for the UTF-8 conversion.
            from = i;
            ++written;
        }
    }
    out.append(text.sliced(from));
    out.append('"');
    return written;
}

// A REG_SZ goes out as a quoted string only when reading that back gives the
// same bytes; anything else keeps its bytes as hex(1).
bool quotable(const QByteArray &data, const QString &text)
{
    // hiveString() stops at the first zero unit and ignores an odd last byte, so data with either
    // fails here. "ab" in 4 bytes passes; with a terminating zero it has 6 bytes against 2
    // characters and goes out as hex.
    if (data.size() % 2 || text.size() * 2 != data.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A line break would split the line that the parser reads.
        if (c == u'\r' || c == u'\n')
            return false;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

const char HexDigits[] = "0123456789abcdef";

void appendHex(Utf8Out &line, qsizetype column, const QByteArray &data, QLatin1StringView eol)
{
    // Wrapped like regedit's exports, so a long value stays readable.
    for (qsizetype i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        // A byte takes three columns with its comma, the last one two. A continued line starts at
        // column 2, so 25 bytes bring it to 77 and a 26th fits only if it is the last, ending at
        // 79. The backslash that continues a line comes after this limit.
        if (column + (last ? 2 : 3) > 79 && column > 2) {
            line.append('\\');
            line.append(eol);
            line.append(QLatin1StringView("  "));
            column = 2;
        }
        const auto byte = uchar(data[i]);
        line.append(HexDigits[byte >> 4]);
        line.append(HexDigits[byte & 15]);
        column += 2;
        if (!last) {
            line.append(',');
            ++column;
        }
    }
}

void appendValueLine(Utf8Out &out, const HiveValue &value, QLatin1StringView eol)
{
    // Counts the characters before the hex bytes, so that the first line wraps at the same width
    // as the others. It starts at 1 for the '@' of the unnamed value; a quoted name replaces it
    // with its own length.
    qsizetype column = 1;
    if (value.name.isEmpty())
        out.append('@');
    else
        column = appendQuoted(out, value.name);
    out.append('=');
    ++column;
    if (value.type == RegType::Sz) {
        const QString text = hiveString(value.data);
        if (quotable(value.data, text)) {
            appendQuoted(out, text);
            out.append(eol);
            return;
        }
    }
    // A dword of any other size cannot be told in eight digits, so it keeps its bytes in the
    // hex(type) form below.
    if (value.type == RegType::Dword && value.data.size() == 4) {
        const quint32 number = qFromLittleEndian<quint32>(value.data.constData());
        out.append(QLatin1StringView("dword:"));
        // Highest digit first and always eight of them: 31 goes out as 0000001f, though its bytes
        // are stored lowest first.
        for (int shift = 28; shift >= 0; shift -= 4)
            out.append(HexDigits[(number >> shift) & 15]);
    } else {
        const QByteArray prefix = value.type == RegType::Binary
                                      ? QByteArray("hex:")
                                      : "hex(" + QByteArray::number(value.type, 16) + "):";
        out.append(QLatin1StringView(prefix));
        appendHex(out, column + prefix.size(), value.data, eol);
    }
    out.append(eol);
}

} // namespace

// Builds the hive line by line and stops at the first line it cannot read, so a damaged file gives
// no hive rather than part of one. The lines are views: the text they point into must outlive
// run().
class HiveParser
{
public:
    HiveParser(QList<QStringView> lines, HiveError *error)
        : m_lines(std::move(lines)), m_error(error)
    {
    }

    // Takes a hive that already carries the byte order mark and line ending found by parseHive(),
    // and adds the rest.
    std::optional<Hive> run(Hive hive)
    {
        m_hive = std::move(hive);
        bool headerSeen = false;
        for (m_index = 0; m_index < m_lines.size(); ++m_index) {
            const QStringView line = trimmed(m_lines[m_index]);
            if (line.isEmpty())
                continue;
            // The first line that is not blank must be the header, so even a comment before it
            // fails. A file of blank lines never gets here and gives a hive without keys.
            if (!headerSeen) {
                if (line != Hive::DefaultHeader && line != Regedit4)
                    return fail(QStringLiteral("no header"));
                m_hive.header = line.toString();
                headerSeen = true;
            } else if (line.startsWith(u';')) {
                // Comments wait here for the key or value that follows them, which takes them over
                // and empties the list.
                m_comments.append(line.toString());
            } else if (line.startsWith(u'[')) {
                if (!keyLine(line))
                    return std::nullopt;
            } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
                if (!valueLine(line))
                    return std::nullopt;
            } else {
                return fail(QStringLiteral("not a key or a value"));
            }
        }
        // Comments after the last key or value have nothing to belong to and are kept for the end
        // of the file.
        m_hive.trailingComments = m_comments;
        return std::move(m_hive);
    }

private:
    std::nullopt_t fail(const QString &reason)
    {
        // Line numbers are counted from 1. In a continued hex value m_index has already moved on,
        // so the line named is the last one read.
        if (m_error)
            *m_error = {int(m_index + 1), reason};
        return std::nullopt;
    }

    bool keyLine(QStringView line)
    {
        if (!line.endsWith(u']') || line.size() < 3)
            return fail(QStringLiteral("key without its closing bracket")), false;
        const QStringView path = line.sliced(1, line.size() - 2);
        // "[-...]" deletes a key on import; a settings file has no business doing so.
        if (path.startsWith(u'-'))
            return fail(QStringLiteral("key deletion")), false;
        // Empty parts are refused because every part of a path names a parent in the index.
        if (path.startsWith(u'\\') || path.endsWith(u'\\') || path.contains(u"\\\\"))
            return fail(QStringLiteral("empty key name")), false;
        // A key listed twice is one key: the second section adds its values and comments to the
        // first.
        m_key = m_hive.ensureKeyIndex(path.toString());
        m_hive.m_keys[m_key].comments.append(m_comments);
        m_comments.clear();
        return true;
    }

    bool valueLine(QStringView line)
    {
        // m_key stays -1 until the first key line.
        if (m_key < 0)
            return fail(QStringLiteral("value outside a key")), false;
        qsizetype pos = 0;
        QString name;
        if (line[0] == u'@') {
            pos = 1;
        } else {
            std::optional<QString> quotedName = parseQuoted(line, pos);
            if (!quotedName)
                return fail(QStringLiteral("value name without its closing quote")), false;
            name = *quotedName;
        }
        QStringView rest = trimmed(line.sliced(pos));
        if (!rest.startsWith(u'='))
            return fail(QStringLiteral("no '=' after the value name")), false;
        rest = trimmed(rest.sliced(1));

        quint32 type = RegType::Sz;
        QByteArray data;
        if (rest.startsWith(u'"')) {
            qsizetype at = 0;
            std::optional<QString> text = parseQuoted(rest, at);
            if (!text)
                return fail(QStringLiteral("string without its closing quote")), false;
            // at stands after the closing quote, and rest is already trimmed, so anything left
            // over is not blank.
            if (at != rest.size())
                return fail(QStringLiteral("text after the string")), false;
            data = hiveStringData(*text);
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const std::optional<quint32> number = parseHex32(trimmed(rest.sliced(6)));
            if (!number)
                return fail(QStringLiteral("dword needs 1 to 8 hex digits")), false;
            type = RegType::Dword;
            data.resize(4);
            // Fewer than eight digits are filled with leading zeros: "dword:1f" is stored as the
            // bytes 1f 00 00 00.
            qToLittleEndian(*number, data.data());
        } else if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            rest = rest.sliced(3);
            type = RegType::Binary;
            if (rest.startsWith(u'(')) {
                const qsizetype close = rest.indexOf(u')');
                const std::optional<quint32> number =
                    close > 0 ? parseHex32(rest.sliced(1, close - 1)) : std::nullopt;
                if (!number)
                    return fail(QStringLiteral("hex(type) needs 1 to 8 hex digits")), false;
                // The type is taken as it stands, known or not, so that the writer can give it
                // back unchanged.
                type = *number;
                rest = rest.sliced(close + 1);
            }
            if (!rest.startsWith(u':'))
                return fail(QStringLiteral("no ':' after hex")), false;
            QString list = rest.sliced(1).toString();
            // Joins the continued lines into one list. Each is trimmed first, so blanks after a
            // backslash do not hide it. Moving m_index on keeps run() from reading these lines
            // again as lines of their own.
            while (list.endsWith(u'\\')) {
                list.chop(1);
                if (++m_index >= m_lines.size())
                    return fail(QStringLiteral("continued past the end")), false;
                list.append(trimmed(m_lines[m_index]));
            }
            std::optional<QByteArray> bytes = parseHexBytes(list);
            if (!bytes)
                return fail(QStringLiteral("hex bytes need two digits each")), false;
            data = *bytes;
        } else {
            return fail(QStringLiteral("unknown value type")), false;
        }

        QList<HiveValue> &values = m_hive.m_keys[m_key].values;
        // A name given twice keeps its first place and spelling but takes the later type and data,
        // and the comments of both.
        if (const qsizetype at = findOrIndexValue(values, name); at >= 0) {
            HiveValue &existing = values[at];
            existing.type = type;
            existing.data = std::move(data);
            existing.comments.append(m_comments);
        } else {
            values.append({name, type, std::move(data), m_comments});
            // On reaching 16 values the key enters the index with all of them, places 0 to 15.
            // From the 17th on, findOrIndexValue() adds each new one itself.
            if (values.size() == IndexFrom)
                for (qsizetype k = 0; k < IndexFrom; ++k)
                    m_values.insert(foldedHash(values[k].name, size_t(m_key)), k);
        }
        m_comments.clear();
        return true;
    }

    // A key of a few values is searched; a larger one goes through the index,
    // which then takes the value about to be appended when it is new.
    static constexpr qsizetype IndexFrom = 16;

    qsizetype findOrIndexValue(const QList<HiveValue> &values, const QString &name)
    {
        if (values.size() < IndexFrom) {
            for (qsizetype i = 0; i < values.size(); ++i)
                if (sameName(values[i].name, name))
                    return i;
            return -1;
        }
        // A new name is recorded at place values.size() before the value is there. valueLine()
        // must therefore append it next, with no other change to the list in between.
        const qsizetype *at = m_values.findOrInsert(
            foldedHash(name, size_t(m_key)),
            [&](qsizetype i) { return sameName(values[i].name, name); }, values.size());
        return at ? *at : -1;
    }

    QList<QStringView> m_lines;
    HiveError *m_error;
    Hive m_hive;
    qsizetype m_key = -1;
    // The values of keys with many, by the hash of the folded name seeded
    // with their key: the place in that key, so a name given twice is found
    // without a scan.
    detail::HashIndex m_values;
    QStringList m_comments;
    qsizetype m_index = 0;
};

// The pointer is into the list and holds only until values are added or removed.
HiveValue *HiveKey::findValue(const QString &name)
{
    for (HiveValue &value : values)
        if (sameName(value.name, name))
            return &value;
    return nullptr;
}

const HiveValue *HiveKey::findValue(const QString &name) const
{
    return const_cast<HiveKey *>(this)->findValue(name);
}

// An existing value keeps its place, its comments and the spelling of its name; a new one goes to
// the end without comments.
void HiveKey::setValue(const QString &name, quint32 type, const QByteArray &data)
{
    if (HiveValue *value = findValue(name)) {
        value->type = type;
        value->data = data;
        return;
    }
    values.append({name, type, data, {}});
}

qsizetype Hive::keyIndex(QStringView path) const
{
    // The hash only narrows the search. Different paths may share one, so sameName() decides.
    const qsizetype *at =
        m_index.find(foldedHash(path), [&](qsizetype k) { return sameName(m_keys[k].path, path); });
    return at ? *at : -1;
}

HiveKey *Hive::findKey(const QString &path)
{
    const qsizetype at = keyIndex(path);
    return at < 0 ? nullptr : &m_keys[at];
}

const HiveKey *Hive::findKey(const QString &path) const
{
    return const_cast<Hive *>(this)->findKey(path);
}

bool Hive::hasKey(const QString &path) const
{
    // A key also exists when only something below it is listed. With just "A\B\C" in the file,
    // "A\B" exists here, while findKey() gives null for it because it has no entry of its own.
    if (keyIndex(path) >= 0)
        return true;
    return m_parents.find(foldedHash(path),
                          [&](qsizetype k) { return isBelow(m_keys[k].path, path); }) != nullptr;
}

// The reference is into the key list, so it must not be kept across a call that adds another key.
HiveKey &Hive::ensureKey(const QString &path)
{
    return m_keys[ensureKeyIndex(path)];
}

qsizetype Hive::ensureKeyIndex(const QString &path)
{
    const qsizetype added = m_keys.size();
    // The index takes the new key's place before the key is there; the append below must follow at
    // once to make that place valid.
    if (const qsizetype *at = m_index.findOrInsert(
            foldedHash(path), [&](qsizetype k) { return sameName(m_keys[k].path, path); }, added))
        return *at;
    m_keys.append({path, {}, {}});
    // Its parents' parents are there once its parent is, and exports list a
    // key's siblings together: most keys share the last key's parent.
    for (qsizetype cut = path.lastIndexOf(u'\\'); cut > 0; cut = path.lastIndexOf(u'\\', cut - 1)) {
        // For "A\B\C" this visits "A\B", then "A". Once a parent is recorded, so are all those
        // above it, which is why the walk may stop at the first known one.
        const QStringView parent = QStringView(path).left(cut);
        // After "A\B\C", adding "A\B\D" stops here at once: the previous key lies below "A\B", so
        // that parent was recorded with it and no lookup is needed.
        if (added > 0 && isBelow(m_keys[added - 1].path, parent))
            break;
        if (m_parents.findOrInsert(
                foldedHash(parent), [&](qsizetype k) { return isBelow(m_keys[k].path, parent); },
                added))
            break;
    }
    return added;
}

QString hiveString(const QByteArray &data)
{
    // An odd last byte belongs to no unit and is dropped.
    const qsizetype units = data.size() / 2;
    QString text(units, Qt::Uninitialized);
    qsizetype length = 0;
    for (; length < units; ++length) {
        const char16_t unit = qFromLittleEndian<quint16>(data.constData() + 2 * length);
        // Text ends at the first zero: 61 00 62 00 00 00 gives "ab". Without a zero it runs to the
        // end of the data.
        if (unit == 0)
            break;
        text[length] = QChar(unit);
    }
    text.truncate(length);
    return text;
}

// Adds no terminating zero. quotable() relies on this: it compares sizes to tell whether a quoted
// string would read back to the same bytes.
QByteArray hiveStringData(const QString &text)
{
    QByteArray data(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), data.data() + 2 * i);
    return data;
}

std::optional<Hive> parseHive(const QByteArray &bytes, HiveError *error)
{
    auto fail = [error](QString reason) -> std::optional<Hive> {
        if (error)
            *error = {0, std::move(reason)};
        return std::nullopt;
    };
    if (bytes.size() > Hive::MaxBytes)
        return fail(QStringLiteral("too large"));
    Hive hive;
    QByteArrayView view(bytes);
    // The mark is taken off by hand so that writeHive() can put it back.
    if (view.startsWith("\xEF\xBB\xBF")) {
        hive.bom = true;
        view = view.sliced(3);
    }
    // NUL is valid UTF-8, so the decoder would let it through.
    if (view.contains('\0'))
        return fail(QStringLiteral("NUL byte"));
    // With this flag the decoder keeps a mark instead of dropping it. A second one therefore stays
    // in the text and fails the header check.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(view);
    if (decoder.hasError())
        return fail(QStringLiteral("not UTF-8"));

    QList<QStringView> lines;
    qsizetype start = 0;
    bool first = true;
    // "<=" lets a text that ends in a line break, or an empty one, give a last empty line, which
    // the parser skips.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        QStringView line = QStringView(text).sliced(start, end - start);
        // Either ending is accepted on each line, but the first line alone decides how the whole
        // file is written back.
        if (!last && line.endsWith(u'\r')) {
            line.chop(1);
            if (first)
                hive.crlf = true;
        }
        // A lone CR would not come back as it was.
        if (line.contains(u'\r'))
            return fail(QStringLiteral("CR without LF"));
        first = false;
        lines.append(line);
        start = end + 1;
    }
    return HiveParser(std::move(lines), error).run(std::move(hive));
}

QByteArray writeHive(const Hive &hive)
{
    const QLatin1StringView eol(hive.crlf ? "\r\n" : "\n");
    Utf8Out out;
    if (hive.bom)
        out.append(QLatin1StringView("\xEF\xBB\xBF"));
    out.append(hive.header);
    out.append(eol);
    for (const HiveKey &key : hive.keys()) {
        // One blank line goes before each key. Blank lines are not kept by the parser, so the
        // spacing of a file edited by hand becomes this one.
        out.append(eol);
        // Comments go out directly before their key or value, where the parser will attach them to
        // the same one again.
        for (const QString &comment : key.comments) {
            out.append(comment);
            out.append(eol);
        }
        out.append('[');
        out.append(key.path);
        out.append(']');
        out.append(eol);
        for (const HiveValue &value : key.values) {
            for (const QString &comment : value.comments) {
                out.append(comment);
                out.append(eol);
            }
            appendValueLine(out, value, eol);
        }
    }
    if (!hive.trailingComments.isEmpty()) {
        out.append(eol);
        for (const QString &comment : hive.trailingComments) {
            out.append(comment);
            out.append(eol);
        }
    }
    return out.take();
}

} // namespace zw
