// SPDX-License-Identifier: GPL-3.0-or-later
#include "Registry.h"

#include "core/FileSystem.h"
#include "core/PlatformError.h"
#include "core/Texts.h"
#include "core/UniqueFd.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zw {

namespace {

// Names that the file's text form could not hold: line breaks, NUL, and
// half a surrogate pair, which UTF-8 cannot carry.
bool writable(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'\n' || c == u'\r' || c == QChar(0))
            return false;
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

QByteArray dwordData(qint32 value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian(value, data.data());
    return data;
}

// nullopt when the file is there but cannot be read whole; an empty array
// for a missing file, which is an empty hive.
std::optional<QByteArray> readHiveFile(const QByteArray &path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > Hive::MaxBytes ||
        ::fcntl(fd.get(), F_SETFL, O_RDONLY) != 0)
        return std::nullopt;
    // Read in place at the size it has now; a file that grows meanwhile
    // still ends at the limit.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(std::min(2 * size, Hive::MaxBytes + 1));
        const ssize_t n = ::read(fd.get(), bytes.data() + size, size_t(bytes.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0) {
            bytes.truncate(size);
            return bytes;
        }
        size += n;
        if (size > Hive::MaxBytes)
            return std::nullopt;
    }
}

// The file as last read or written, with its parse. Every operation has an
// accessor of its own and reads the file afresh, but a start or a store
// parses it only when its bytes have changed. The bytes themselves are the
// key: size, time and inode could not tell another copy's write from ours,
// as timestamps are coarse and a replaced file's inode is soon reused.
struct ParsedFile
{
    QString path;
    QByteArray bytes;
    std::optional<Hive> hive;
};

QMutex parsedLock;
ParsedFile lastParsed;

std::optional<Hive> parsed(const QString &path, const QByteArray &bytes)
{
    const QMutexLocker locker(&parsedLock);
    if (lastParsed.path != path || lastParsed.bytes != bytes)
        lastParsed = {path, bytes, parseHive(bytes)};
    return lastParsed.hive;
}

// As parsed(), for a hive about to be changed: the last parse is handed
// over, not shared, so that the change copies none of it.
std::optional<Hive> takeParsed(const QString &path, const QByteArray &bytes)
{
    const QMutexLocker locker(&parsedLock);
    if (lastParsed.path == path && lastParsed.bytes == bytes && lastParsed.hive)
        return std::exchange(lastParsed, {}).hive;
    return parseHive(bytes);
}

void rememberParse(const QString &path, const QByteArray &bytes, const Hive &hive)
{
    const QMutexLocker locker(&parsedLock);
    lastParsed = {path, bytes, hive};
}

} // namespace

QString registryPath()
{
    const QString explicitPath = qEnvironmentVariable("ZEILENWERK_REGISTRY");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rule: a relative path is to be ignored.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zeilenwerk/registry.reg");
}

Registry::Registry(QString hivePath) : m_path(std::move(hivePath))
{
    // Writes replace the file a link points to, not the link.
    const QFileInfo info(m_path);
    if (info.isSymLink() && info.exists())
        m_path = info.canonicalFilePath();
}

Registry::~Registry()
{
    closeKey();
}

void Registry::setRootKey(const QString &root)
{
    closeKey();
    m_root = root;
}

std::optional<QString> Registry::resolve(const QString &path) const
{
    QString full = path.startsWith(u'\\') || !m_current ? m_root : *m_current;
    for (const QString &part : path.split(u'\\', Qt::SkipEmptyParts)) {
        if (!writable(part))
            return std::nullopt;
        full += u'\\' + part;
    }
    return full;
}

std::optional<Hive> Registry::load() const
{
    const std::optional<QByteArray> bytes = readHiveFile(QFile::encodeName(m_path));
    if (!bytes)
        return std::nullopt;
    return parsed(m_path, *bytes);
}

// Keys are opened with full access, as the settings expect: a file we may not
// replace opens none.
bool Registry::mayWrite() const
{
    const QByteArray file = QFile::encodeName(m_path);
    if (::access(file.constData(), F_OK) != 0)
        return true;
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

// The root and its Software key are always there, as in the registry, so a
// fresh hive file works like a fresh machine.
bool Registry::exists(const Hive &hive, const QString &full) const
{
    return hive.hasKey(full) || full.compare(m_root, Qt::CaseInsensitive) == 0 ||
           full.compare(m_root + QStringLiteral("\\Software"), Qt::CaseInsensitive) == 0;
}

bool Registry::openKey(const QString &path, bool create)
{
    const std::optional<QString> full = resolve(path);
    if (!full)
        return false;
    std::optional<Hive> hive = load();
    if (!hive || !mayWrite())
        return false;
    if (!exists(*hive, *full)) {
        const auto created = [&](Hive &h) {
            h.ensureKey(*full);
            return true;
        };
        if (!create || !modify(created))
            return false;
    } else {
        m_snapshot = std::move(hive);
    }
    m_current = *full;
    return true;
}

void Registry::createKey(const QString &path, const QList<NamedValue> &values)
{
    const std::optional<QString> full = resolve(path);
    const auto created = [&](Hive &hive) {
        if (exists(hive, *full))
            return false;
        HiveKey &key = hive.ensureKey(*full);
        for (const NamedValue &named : values) {
            if (const qint32 *number = std::get_if<qint32>(&named.value))
                key.setValue(named.name, RegType::Dword, dwordData(*number));
            else
                key.setValue(named.name, RegType::Sz,
                             hiveStringData(std::get<QString>(named.value)));
        }
        return true;
    };
    const bool named = std::all_of(values.begin(), values.end(),
                                   [](const NamedValue &v) { return writable(v.name); });
    if (full && named && mayWrite() && modify(created)) {
        m_current = *full;
        return;
    }
    if (!values.isEmpty())
        throw PlatformError(Texts::RegistryCannotSet.arg(values.first().name));
}

bool Registry::keyExists(const QString &path) const
{
    const std::optional<QString> full = resolve(path);
    if (!full)
        return false;
    const std::optional<Hive> hive = load();
    return hive && exists(*hive, *full) && mayWrite();
}

void Registry::closeKey()
{
    m_current.reset();
    m_snapshot.reset();
}

const HiveValue *Registry::findValue(const QString &name) const
{
    if (!m_current || !m_snapshot)
        return nullptr;
    const HiveKey *key = m_snapshot->findKey(*m_current);
    return key ? key->findValue(name) : nullptr;
}

QString Registry::readString(const QString &name) const
{
    const HiveValue *value = findValue(name);
    if (!value)
        return QString();
    if (value->type != RegType::Sz && value->type != RegType::ExpandSz)
        throw PlatformError(Texts::RegistryBadType.arg(name));
    return hiveString(value->data);
}

qint32 Registry::readInteger(const QString &name) const
{
    const HiveValue *value = findValue(name);
    // The size is asked before the type, so an 8-byte value of any type cannot be read.
    if (!value || value->data.size() > 4)
        throw PlatformError(Texts::RegistryCannotGet.arg(name));
    if (value->type != RegType::Dword)
        throw PlatformError(Texts::RegistryBadType.arg(name));
    char bytes[4] = {};
    std::copy(value->data.begin(), value->data.end(), bytes);
    return qFromLittleEndian<qint32>(bytes);
}

void Registry::writeString(const QString &name, const QString &value)
{
    writeValue(name, RegType::Sz, hiveStringData(value));
}

void Registry::writeInteger(const QString &name, qint32 value)
{
    writeValue(name, RegType::Dword, dwordData(value));
}

void Registry::writeValue(const QString &name, quint32 type, const QByteArray &data)
{
    const QString key = currentPath();
    const auto written = [&](Hive &hive) {
        hive.ensureKey(key).setValue(name, type, data);
        return true;
    };
    if (!m_current || !writable(name) || !modify(written))
        throw PlatformError(Texts::RegistryCannotSet.arg(name));
}

bool Registry::modify(const std::function<bool(Hive &)> &change)
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray file = QFile::encodeName(m_path);

    UniqueFd lock(::open((file + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock)
        return false;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return false;

    // Read again under the lock: another copy may have written since we looked.
    const std::optional<QByteArray> current = readHiveFile(file);
    std::optional<Hive> hive = current ? takeParsed(m_path, *current) : std::nullopt;
    if (!hive)
        return false;
    // Our snapshot shares the hive too; it comes back if the write fails.
    std::optional<Hive> before = std::exchange(m_snapshot, std::nullopt);
    if (!change(*hive)) {
        m_snapshot = std::move(hive);
        return true;
    }

    struct stat old;
    const bool existed = ::stat(file.constData(), &old) == 0;
    // Under the lock no other write is under way: a temporary file found now
    // is what a killed one left.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray prefix = QFile::encodeName(info.fileName()) + TemporaryMark;
    removeStaleTemporaries(folder, prefix, currentTime(), ::geteuid());
    QByteArray temp = file + TemporaryMark;
    UniqueFd out = createTemporary(temp);
    if (!out) {
        m_snapshot = std::move(before);
        return false;
    }
    const QByteArray bytes = writeHive(*hive);
    off_t at = 0;
    const bool written = (!existed || ::fchmod(out.get(), old.st_mode & 07777) == 0) &&
                         writeAllAt(out.get(), bytes.constData(), bytes.size(), at) &&
                         (m_lazyWrite || ::fsync(out.get()) == 0) && out.close();
    if (!written || ::rename(temp.constData(), file.constData()) != 0) {
        ::unlink(temp.constData());
        m_snapshot = std::move(before);
        return false;
    }
    if (!m_lazyWrite) {
        UniqueFd folder(::open(QFile::encodeName(info.absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder)
            ::fsync(folder.get());
    }
    rememberParse(m_path, bytes, *hive);
    m_snapshot = std::move(hive);
    return true;
}

} // namespace zw
