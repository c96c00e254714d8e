// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileWriter.h"

#include "core/FileSystem.h"
#include "core/PlatformError.h"
#include "core/Texts.h"
#include "core/UniqueFd.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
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
//   copied to a backup (beside the file, else in the cache folder) under a
//   temporary name, flushed and only then given its name
//   "<name>.zeilenwerk-sicherung", so a file of that name is always a whole
//   copy; any failure writes the old content back; success removes the backup.
//   A kill midway leaves the backup for the user.
// Temporary files are ".<name>.zeilenwerk-" and six letters or digits; those
// that killed saves left are removed when the file is next saved.

namespace zw {
namespace {

const QByteArray backupSuffix = ".zeilenwerk-sicherung";
constexpr int temporaryTail = 6;
constexpr int backupNumbers = 99; // "-2" to "-99" after an earlier backup

[[noreturn]] void cannotCreate(const QString &path)
{
    throw PlatformError(Texts::FileCannotCreate.arg(path));
}

[[noreturn]] void streamFailed()
{
    throw PlatformError(Texts::StreamSaveFailed);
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
        if (!writeAllAt(to, buffer.data(), n, out))
            return false;
    }
    return ::ftruncate(to, out) == 0 && ::fsync(to) == 0;
}

void syncFolder(const QByteArray &folder)
{
    UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

QByteArray inFolder(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// At most `room` bytes of `name`, not ending inside a UTF-8 sequence.
QByteArray shortened(const QByteArray &name, qsizetype room)
{
    if (name.size() <= room)
        return name;
    qsizetype cut = std::max<qsizetype>(room, 1);
    while (cut > 1 && (uchar(name.at(cut)) & 0xC0) == 0x80)
        --cut;
    return name.left(cut);
}

qsizetype nameLimit(const QByteArray &folder)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : NAME_MAX;
}

// The temporary files of a save of `name`, without their six last letters;
// a long name is shortened so that they stay within the folder's limit.
QByteArray temporaryPrefix(const QByteArray &folder, const QByteArray &name)
{
    const qsizetype room = nameLimit(folder) - 1 - TemporaryMark.size() - temporaryTail;
    return '.' + shortened(name, room) + TemporaryMark;
}

QByteArray backupName(const QByteArray &folder, const QByteArray &name, int number)
{
    const qsizetype room = nameLimit(folder) - backupSuffix.size() - 3;
    QByteArray backup = shortened(name, room) + backupSuffix;
    if (number > 1)
        backup += '-' + QByteArray::number(number);
    return backup;
}

// Where a save goes: the real folder, without links or "..", and the name in it.
struct Target
{
    QByteArray folder;
    QByteArray name;

    QByteArray path() const { return inFolder(folder, name); }
};

QByteArray realFolder(const QByteArray &folder)
{
    char *real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return {};
    QByteArray result(real);
    std::free(real);
    return result;
}

QByteArray readLink(const QByteArray &path, off_t size)
{
    std::vector<char> target(std::size_t(size > 0 ? size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
    return n > 0 ? QByteArray(target.data(), qsizetype(n)) : QByteArray();
}

// The file a path names, found as the system finds it: the folder through
// its links first, so that a ".." after a linked folder leads where the
// system goes, then a link in the last part followed the same way, so that
// the link itself stays. nullopt when there is no such folder or the links
// go round.
std::optional<Target> resolveTarget(QByteArray path)
{
    for (int hops = 0; hops <= 40; ++hops) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : path.left(slash);
        Target target{realFolder(folder), path.mid(slash + 1)};
        if (target.folder.isEmpty() || target.name.isEmpty() || target.name == "." ||
            target.name == "..")
            return std::nullopt;
        struct stat st;
        if (::lstat(target.path().constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        const QByteArray link = readLink(target.path(), st.st_size);
        if (link.isEmpty())
            return target;
        path = link.startsWith('/') ? link : inFolder(target.folder, link);
    }
    return std::nullopt;
}

// Gives `from` the name `to` unless a file has that name; errno EEXIST then.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the flag: a hard link is as exclusive.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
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

struct Save
{
    const QString &path; // as the user named it, for the messages
    Target target;
    timespec start;
    const Producer &produce;
};

bool produceInto(int fd, const Producer &produce)
{
    off_t offset = 0;
    bool ok = produce(
        [&](const char *bytes, qsizetype size) { return writeAllAt(fd, bytes, size, offset); });
    return ok && ::ftruncate(fd, offset) == 0 && ::fsync(fd) == 0;
}

// Removes a file this save made unless it was handed on.
struct RemoveUnlessKept
{
    QByteArray path;
    ~RemoveUnlessKept()
    {
        if (!path.isEmpty())
            ::unlink(path.constData());
    }
};

// The temporary file beside the target, renamed over it once complete.
// `old` is the open old file, or -1 for a new one.
Outcome replaceAtomically(const Save &save, int old, const struct stat *st)
{
    const Target &target = save.target;
    QByteArray name = inFolder(target.folder, temporaryPrefix(target.folder, target.name));
    UniqueFd temp = createTemporary(name);
    if (!temp) {
        if (old >= 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return Outcome::CannotKeep;
        cannotCreate(save.path);
    }
    RemoveUnlessKept remove{name};

    if (old >= 0) {
        if ((st->st_uid != ::geteuid() || st->st_gid != ::getegid()) &&
            ::fchown(temp.get(), st->st_uid, st->st_gid) != 0)
            return Outcome::CannotKeep;
        if (::fchmod(temp.get(), st->st_mode & 07777) != 0 || !copyAttributes(old, temp.get()))
            return Outcome::CannotKeep;
    } else if (::fchmod(temp.get(), 0666 & ~currentUmask()) != 0) {
        cannotCreate(save.path);
    }
    if (!produceInto(temp.get(), save.produce) || !temp.close() ||
        ::rename(name.constData(), target.path().constData()) != 0)
        streamFailed();
    remove.path.clear();
    syncFolder(target.folder);
    return Outcome::Written;
}

// A backup of the open file `file`, made and flushed; beside it when the
// folder allows, else in the cache folder. Returns its path, or throws.
QByteArray makeBackup(const Save &save, int file)
{
    const QByteArray cacheFolder = encodeFileName(backupFolder());
    for (const QByteArray &folder : {save.target.folder, cacheFolder}) {
        if (folder == cacheFolder) {
            if (!QDir().mkpath(backupFolder()))
                continue;
            removeStaleTemporaries(folder, temporaryPrefix(folder, save.target.name), save.start,
                                   ::geteuid());
        }
        QByteArray temp = inFolder(folder, temporaryPrefix(folder, save.target.name));
        UniqueFd backup = createTemporary(temp);
        if (!backup)
            continue;
        RemoveUnlessKept remove{temp};
        if (!copyContent(file, backup.get()))
            continue;
        // An earlier backup, maybe the only good copy, keeps its name.
        for (int n = 1; n <= backupNumbers; ++n) {
            const QByteArray path = inFolder(folder, backupName(folder, save.target.name, n));
            if (renameNoReplace(temp, path)) {
                remove.path.clear();
                syncFolder(folder);
                return path;
            }
            if (errno != EEXIST)
                break;
        }
    }
    streamFailed();
}

void writeInPlace(const Save &save)
{
    UniqueFd file(::open(save.target.path().constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!file)
        cannotCreate(save.path);
    const QByteArray backup = makeBackup(save, file.get());
    if (produceInto(file.get(), save.produce)) {
        ::unlink(backup.constData());
        return;
    }
    UniqueFd saved(::open(backup.constData(), O_RDONLY | O_CLOEXEC));
    // Left in place when the old content could not be written back.
    if (saved && copyContent(saved.get(), file.get()))
        ::unlink(backup.constData());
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
    QStringList found;
    const std::optional<Target> target = resolveTarget(encodeFileName(path));
    if (!target)
        return found;
    const QByteArray cacheFolder = encodeFileName(backupFolder());
    for (const QByteArray &folder : {target->folder, cacheFolder}) {
        for (int n = 1; n <= backupNumbers; ++n) {
            const QByteArray backup = inFolder(folder, backupName(folder, target->name, n));
            if (::access(backup.constData(), F_OK) == 0)
                found.append(decodeFileName(backup));
        }
    }
    return found;
}

void writeKeepingFile(const QString &path, const Producer &produce)
{
    const timespec start = currentTime();
    const std::optional<Target> target = resolveTarget(encodeFileName(path));
    if (!target)
        cannotCreate(path);
    const Save save{path, *target, start, produce};
    const QByteArray file = target->path();
    struct stat st;
    if (::stat(file.constData(), &st) != 0) {
        if (errno != ENOENT)
            cannotCreate(path);
        removeStaleTemporaries(target->folder, temporaryPrefix(target->folder, target->name), start,
                               ::geteuid());
        replaceAtomically(save, -1, nullptr);
        return;
    }
    // Opening a FIFO or a device to write could block or do harm; a file
    // without its owner's write bit is read-only, also for root.
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
        cannotCreate(path);
    removeStaleTemporaries(target->folder, temporaryPrefix(target->folder, target->name), start,
                           st.st_uid);

    const bool root = ::geteuid() == 0;
    const bool keepsLinks = st.st_nlink <= 1;
    const bool keepsOwner = root || (st.st_uid == ::geteuid() && isMemberOf(st.st_gid));
    const bool folderWritable = ::access(target->folder.constData(), W_OK | X_OK) == 0;
    if (keepsLinks && keepsOwner && folderWritable) {
        UniqueFd old(::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (old && replaceAtomically(save, old.get(), &st) == Outcome::Written)
            return;
    }
    writeInPlace(save);
}

} // namespace zw
