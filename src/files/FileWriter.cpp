#include "FileWriter.h"

#include "core/PlatformError.h"
#include "core/Texts.h"
#include "core/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// Which way a save goes:
// - Atomic replace, for new files and whenever it keeps everything: the bytes
//   go to a temporary file in the same folder, which takes the old file's
//   owner, group, mode and extended attributes (ACLs are among them), is
//   flushed and renamed over the old one. A failure leaves the old file as it
//   was.
// - In place, after a backup, where a rename would lose something: the file
//   has further hard links, it belongs to an owner or group we cannot give a
//   new file, an attribute cannot be copied, or the folder does not let us
//   create a file while the file itself is writable. The old content is first
//   copied to a backup (beside the file, else in the cache folder) and flushed;
//   any failure writes it back; success removes it. A kill midway leaves the
//   backup where it was made, "<name>.zeilenwerk-sicherung", for the user.

namespace zw {
namespace {

const QString backupSuffix = QStringLiteral(".zeilenwerk-sicherung");
constexpr int backupsPerFile = 99;

[[noreturn]] void cannotCreate(const QString &path)
{
    throw PlatformError(Texts::FileCannotCreate.arg(path));
}

[[noreturn]] void streamFailed()
{
    throw PlatformError(Texts::StreamSaveFailed);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, const char *bytes, qsizetype size, off_t &offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, std::size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Copies all of `from` into `to` from the start and cuts `to` there.
bool copyContent(int from, int to)
{
    std::vector<char> buffer(1 << 20);
    off_t in = 0;
    off_t out = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), in);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        in += n;
        if (!writeAll(to, buffer.data(), n, out))
            return false;
    }
    return ::ftruncate(to, out) == 0 && ::fsync(to) == 0;
}

void syncFolder(const QString &folder)
{
    UniqueFd dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

// The file a path names, through any chain of symbolic links, so that the
// link itself stays.
QString resolveLinks(QString path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(native(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(native(path).constData(), target.data(), target.size());
        if (n < 0)
            return path;
        const QString next = QFile::decodeName(QByteArray(target.data(), qsizetype(n)));
        path = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(next));
    }
    return path;
}

std::vector<QByteArray> attributeNames(int fd)
{
    std::vector<QByteArray> names;
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0)
        return names;
    QByteArray list(qsizetype(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), std::size_t(list.size()));
    if (got <= 0)
        return names;
    for (const QByteArray &name : list.left(qsizetype(got)).split('\0')) {
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

// Gives `to` the extended attributes of `from` and no others (a folder's
// default ACL would otherwise give the new file one the old had not).
bool copyAttributes(int from, int to)
{
    const std::vector<QByteArray> names = attributeNames(from);
    for (const QByteArray &name : attributeNames(to)) {
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (const QByteArray &name : names) {
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(qsizetype(size), '\0');
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), std::size_t(size));
        if (got < 0 || ::fsetxattr(to, name.constData(), value.constData(), std::size_t(got), 0))
            return false;
    }
    return true;
}

bool isMemberOf(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    return false;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

enum class Outcome
{
    Written,
    CannotKeep, // the rename would lose something of the old file
};

using Producer = std::function<bool(const ByteWriter &)>;

bool produceInto(int fd, const Producer &produce)
{
    off_t offset = 0;
    bool ok = produce(
        [&](const char *bytes, qsizetype size) { return writeAll(fd, bytes, size, offset); });
    return ok && ::ftruncate(fd, offset) == 0 && ::fsync(fd) == 0;
}

// The temporary file beside the target, renamed over it once complete.
// `old` is the open old file, or -1 for a new one.
Outcome replaceAtomically(const QString &target, int old, const struct stat *st,
                          const Producer &produce)
{
    const QFileInfo info(target);
    QByteArray name = native(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".XXXXXX"));
    UniqueFd temp(::mkostemp(name.data(), O_CLOEXEC));
    if (!temp) {
        if (old >= 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return Outcome::CannotKeep;
        cannotCreate(target);
    }
    struct Remove
    {
        QByteArray path;
        ~Remove()
        {
            if (!path.isEmpty())
                ::unlink(path.constData());
        }
    } remove{name};

    if (old >= 0) {
        if ((st->st_uid != ::geteuid() || st->st_gid != ::getegid()) &&
            ::fchown(temp.get(), st->st_uid, st->st_gid) != 0)
            return Outcome::CannotKeep;
        if (::fchmod(temp.get(), st->st_mode & 07777) != 0 || !copyAttributes(old, temp.get()))
            return Outcome::CannotKeep;
    } else if (::fchmod(temp.get(), 0666 & ~currentUmask()) != 0) {
        cannotCreate(target);
    }
    if (!produceInto(temp.get(), produce) || !temp.close() ||
        ::rename(name.constData(), native(target).constData()) != 0)
        streamFailed();
    remove.path.clear();
    syncFolder(info.absolutePath());
    return Outcome::Written;
}

// The n-th backup of the file `name` in `folder`, counting from 1.
QString backupPath(const QString &folder, const QString &name, int n)
{
    return folder + QLatin1Char('/') + name + backupSuffix +
           (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
}

// A backup of the open file `file`, made and flushed; beside it when the
// folder allows, else in the cache folder. Returns its path, or throws.
QString makeBackup(const QString &target, int file)
{
    const QFileInfo info(target);
    const QString besideFolder = info.absolutePath();
    const QString cacheFolder = backupFolder();
    for (const QString &folder : {besideFolder, cacheFolder}) {
        if (folder == cacheFolder && !QDir().mkpath(folder))
            continue;
        for (int n = 1; n <= backupsPerFile; ++n) {
            const QString path = backupPath(folder, info.fileName(), n);
            UniqueFd backup(
                ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!backup) {
                if (errno == EEXIST)
                    continue; // an earlier one, maybe the only good copy: keep it
                break;
            }
            if (copyContent(file, backup.get()) && backup.close()) {
                syncFolder(folder);
                return path;
            }
            ::unlink(native(path).constData());
            break;
        }
    }
    streamFailed();
}

void writeInPlace(const QString &target, const Producer &produce)
{
    UniqueFd file(::open(native(target).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!file)
        cannotCreate(target);
    const QString backup = makeBackup(target, file.get());
    if (produceInto(file.get(), produce)) {
        ::unlink(native(backup).constData());
        return;
    }
    UniqueFd saved(::open(native(backup).constData(), O_RDONLY | O_CLOEXEC));
    // Left in place when the old content could not be written back.
    if (saved && copyContent(saved.get(), file.get()))
        ::unlink(native(backup).constData());
    streamFailed();
}

} // namespace

QString backupFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/zeilenwerk/sicherungen");
}

QStringList leftBackups(const QString &path)
{
    const QFileInfo info(resolveLinks(path));
    QStringList found;
    for (const QString &folder : {info.absolutePath(), backupFolder()}) {
        for (int n = 1; n <= backupsPerFile; ++n) {
            const QString backup = backupPath(folder, info.fileName(), n);
            if (QFileInfo::exists(backup))
                found.append(backup);
        }
    }
    return found;
}

void writeKeepingFile(const QString &path, const Producer &produce)
{
    const QString target = resolveLinks(path);
    struct stat st;
    if (::stat(native(target).constData(), &st) != 0) {
        if (errno != ENOENT)
            cannotCreate(path);
        replaceAtomically(target, -1, nullptr, produce);
        return;
    }
    // Opening a FIFO or a device to write could block or do harm; a file
    // without its owner's write bit is read-only, also for root.
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
        cannotCreate(path);

    const bool root = ::geteuid() == 0;
    const bool keepsLinks = st.st_nlink <= 1;
    const bool keepsOwner = root || (st.st_uid == ::geteuid() && isMemberOf(st.st_gid));
    const QString folder = QFileInfo(target).absolutePath();
    const bool folderWritable = ::access(native(folder).constData(), W_OK | X_OK) == 0;
    if (keepsLinks && keepsOwner && folderWritable) {
        UniqueFd old(::open(native(target).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (old && replaceAtomically(target, old.get(), &st, produce) == Outcome::Written)
            return;
    }
    writeInPlace(target, produce);
}

} // namespace zw
