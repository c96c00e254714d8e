#include "RegistryHive.h"

#include <QStringDecoder>
#include <QtEndian>

namespace zw {

namespace {

const QString Regedit4 = QStringLiteral("REGEDIT4");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | quint32(d);
    }
    return value;
}

// A quoted string with \\ and \" escaped, starting at text[pos] == '"'.
// Leaves pos after the closing quote.
std::optional<QString> parseQuoted(QStringView text, qsizetype &pos)
{
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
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
    if (list.isEmpty())
        return bytes;
    for (QStringView item : list.split(u',')) {
        item = trimmed(item);
        if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0)
            return std::nullopt;
        bytes.append(char(hexDigit(item[0]) << 4 | hexDigit(item[1])));
    }
    return bytes;
}

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

// A REG_SZ goes out as a quoted string only when reading that back gives the
// same bytes; anything else keeps its bytes as hex(1).
bool quotable(const QByteArray &data)
{
    if (data.size() % 2)
        return false;
    const QString text = hiveString(data);
    if (text.size() * 2 != data.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n')
            return false;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

void appendHex(QString &line, const QByteArray &data)
{
    static const char digits[] = "0123456789abcdef";
    // Wrapped like regedit's exports, so a long value stays readable.
    qsizetype column = line.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        if (column + (last ? 2 : 3) > 79 && column > 2) {
            line.append(QStringLiteral("\\\n  "));
            column = 2;
        }
        const auto byte = uchar(data[i]);
        line.append(QLatin1Char(digits[byte >> 4]));
        line.append(QLatin1Char(digits[byte & 15]));
        column += 2;
        if (!last) {
            line.append(u',');
            ++column;
        }
    }
}

QString valueLine(const HiveValue &value)
{
    QString line = value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name);
    line.append(u'=');
    if (value.type == RegType::Sz && quotable(value.data)) {
        line.append(quoted(hiveString(value.data)));
    } else if (value.type == RegType::Dword && value.data.size() == 4) {
        line.append(
            QStringLiteral("dword:%1")
                .arg(qFromLittleEndian<quint32>(value.data.constData()), 8, 16, QLatin1Char('0')));
    } else {
        line.append(value.type == RegType::Binary
                        ? QStringLiteral("hex:")
                        : QStringLiteral("hex(%1):").arg(value.type, 0, 16));
        appendHex(line, value.data);
    }
    return line;
}

class Parser
{
public:
    Parser(QList<QStringView> lines, HiveError *error) : m_lines(std::move(lines)), m_error(error)
    {
    }

    std::optional<Hive> run(Hive hive)
    {
        m_hive = std::move(hive);
        bool headerSeen = false;
        for (m_index = 0; m_index < m_lines.size(); ++m_index) {
            const QStringView line = trimmed(m_lines[m_index]);
            if (line.isEmpty())
                continue;
            if (!headerSeen) {
                if (line != Hive::DefaultHeader && line != Regedit4)
                    return fail(QStringLiteral("no header"));
                m_hive.header = line.toString();
                headerSeen = true;
            } else if (line.startsWith(u';')) {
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
        m_hive.trailingComments = m_comments;
        return std::move(m_hive);
    }

private:
    std::nullopt_t fail(const QString &reason)
    {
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
        for (QStringView part : path.split(u'\\'))
            if (part.isEmpty())
                return fail(QStringLiteral("empty key name")), false;
        HiveKey &key = m_hive.ensureKey(path.toString());
        key.comments.append(m_comments);
        m_comments.clear();
        m_key = &key;
        return true;
    }

    bool valueLine(QStringView line)
    {
        if (!m_key)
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
            if (at != rest.size())
                return fail(QStringLiteral("text after the string")), false;
            data = hiveStringData(*text);
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const std::optional<quint32> number = parseHex32(trimmed(rest.sliced(6)));
            if (!number)
                return fail(QStringLiteral("dword needs 1 to 8 hex digits")), false;
            type = RegType::Dword;
            data.resize(4);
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
                type = *number;
                rest = rest.sliced(close + 1);
            }
            if (!rest.startsWith(u':'))
                return fail(QStringLiteral("no ':' after hex")), false;
            QString list = rest.sliced(1).toString();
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

        HiveValue *existing = m_key->findValue(name);
        if (existing) {
            existing->type = type;
            existing->data = data;
            existing->comments.append(m_comments);
        } else {
            m_key->values.append({name, type, data, m_comments});
        }
        m_comments.clear();
        return true;
    }

    QList<QStringView> m_lines;
    HiveError *m_error;
    Hive m_hive;
    HiveKey *m_key = nullptr;
    QStringList m_comments;
    qsizetype m_index = 0;
};

} // namespace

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

void HiveKey::setValue(const QString &name, quint32 type, const QByteArray &data)
{
    if (HiveValue *value = findValue(name)) {
        value->type = type;
        value->data = data;
        return;
    }
    values.append({name, type, data, {}});
}

HiveKey *Hive::findKey(const QString &path)
{
    for (HiveKey &key : keys)
        if (sameName(key.path, path))
            return &key;
    return nullptr;
}

const HiveKey *Hive::findKey(const QString &path) const
{
    return const_cast<Hive *>(this)->findKey(path);
}

bool Hive::hasKey(const QString &path) const
{
    for (const HiveKey &key : keys)
        if (sameName(key.path, path) ||
            (key.path.size() > path.size() && key.path[path.size()] == u'\\' &&
             sameName(key.path.left(path.size()), path)))
            return true;
    return false;
}

HiveKey &Hive::ensureKey(const QString &path)
{
    if (HiveKey *key = findKey(path))
        return *key;
    keys.append({path, {}, {}});
    return keys.back();
}

QString hiveString(const QByteArray &data)
{
    const qsizetype units = data.size() / 2;
    QString text(units, Qt::Uninitialized);
    qsizetype length = 0;
    for (; length < units; ++length) {
        const char16_t unit = qFromLittleEndian<quint16>(data.constData() + 2 * length);
        if (unit == 0)
            break;
        text[length] = QChar(unit);
    }
    text.truncate(length);
    return text;
}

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
    if (view.startsWith("\xEF\xBB\xBF")) {
        hive.bom = true;
        view = view.sliced(3);
    }
    if (view.contains('\0'))
        return fail(QStringLiteral("NUL byte"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(view);
    if (decoder.hasError())
        return fail(QStringLiteral("not UTF-8"));

    QList<QStringView> lines;
    qsizetype start = 0;
    bool first = true;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        QStringView line = QStringView(text).sliced(start, end - start);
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
    return Parser(std::move(lines), error).run(std::move(hive));
}

QByteArray writeHive(const Hive &hive)
{
    QString text = hive.header + u'\n';
    for (const HiveKey &key : hive.keys) {
        text.append(u'\n');
        for (const QString &comment : key.comments)
            text.append(comment + u'\n');
        text.append(u'[' + key.path + QStringLiteral("]\n"));
        for (const HiveValue &value : key.values) {
            for (const QString &comment : value.comments)
                text.append(comment + u'\n');
            text.append(valueLine(value) + u'\n');
        }
    }
    if (!hive.trailingComments.isEmpty()) {
        text.append(u'\n');
        for (const QString &comment : hive.trailingComments)
            text.append(comment + u'\n');
    }
    if (hive.crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QByteArray bytes = hive.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes.append(text.toUtf8());
    return bytes;
}

} // namespace zw
