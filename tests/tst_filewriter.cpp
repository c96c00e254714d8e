// SPDX-License-Identifier: GPL-3.0-or-later
// Saving keeps what the file was. Runs as root (the machine's test runner)
// for the owner cases, and drops to an ordinary user in a child process for
// the cases that need one; without root those are skipped.
#include "core/FileSystem.h"
#include "core/PlatformError.h"
#include "files/FileWriter.h"
#include "files/TextFile.h"
#include "files/TextFileCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace zw;

namespace {

// Saves through TextFile::writeFile() and checks what is on the disk afterwards. Two ways of
// saving show: a new file renamed over the old one, seen as a new inode, and a save in place after
// a backup, used for hard links, an unwritable folder or a group that cannot be given. save()
// turns the error into a string, which inChild() can pass through a pipe from a process with other
// rights or limits. Comparing entries() shows whether a temporary or backup was left.
// initTestCase() comes first: it redirects the backup folder and ignores the file-size signal.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
// A group the child process gets in addition to nogroup, for the case where the group can be kept.
constexpr gid_t users = 100;

// Text goes out as UTF-8 with its line feeds unchanged, so the tests can spell out the bytes they
// expect.
const TextFormat lf{TextEncoding::Utf8, false, LineBreak::Lf};

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A file that cannot be read gives a marker no test expects, so it is not mistaken for an empty
// one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Overwrites in place, so an existing file keeps its inode.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Follows symbolic links. The structure starts zeroed, so a failed call does not hand back
// leftovers from the stack.
struct stat statOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(native(path).constData(), &st);
    return st;
}

// Hidden, as the temporaries begin with a dot; System, as FIFOs and dangling links are listed only
// with it. Sorted by name, so that two lists can be compared directly.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Saves `text` to `path`; the error's message, or "" when it saved.
QString save(const QString &path, const QString &text)
{
    try {
        TextFile::writeFile(path, text, lf);
    } catch (const PlatformError &e) {
        return e.message();
    }
    return {};
}

// Runs `work` in a child process, as `uid` with the groups `groups` when
// uid is not 0, after `limit` when given; returns what it reported.
QString inChild(uid_t uid, std::vector<gid_t> groups, const std::function<QString()> &work,
                std::function<void()> limit = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // What the parent gets to read if one of the calls below fails and the work is not run.
        QByteArray report = "<could not drop privileges>";
        // The order matters: groups, then group, then user, because after setuid() the process may
        // no longer change its groups. The first group becomes the primary one, so the list must
        // not be empty unless uid is 0.
        if (uid == 0 || (::setgroups(groups.size(), groups.data()) == 0 &&
                         ::setgid(groups.front()) == 0 && ::setuid(uid) == 0)) {
            // Set last, so that the limit covers only the work. It counts for files, not for the
            // pipe the report goes through.
            if (limit)
                limit();
            report = work().toUtf8();
        }
        // _exit() runs no destructors. The child holds copies of the parent's objects, and a
        // QTemporaryDir among them would delete the folder the parent still needs.
        const bool sent = ::write(fds[1], report.constData(), report.size()) == report.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent's writing end is closed by now; with it open, the read below would not see the
    // end of the data and would wait forever.
    QByteArray report;
    char buf[256];
    // Ends at 0, when the child has closed its end. An interrupted read is tried again, another
    // error ends the loop.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.append(buf, n);
    }
    ::close(fds[0]);
    // Reaped only after the pipe is drained, so the child cannot hang on a full pipe while the
    // parent waits for it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal did not exit by itself and gives this marker too;
    // killedBackupSaveLeavesNoBackup() relies on that.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<child failed>");
    return QString::fromUtf8(report);
}

// An access ACL as the kernel stores it: user::rw-, user:<uid>:r--,
// group::r--, mask::r--, other::---.
QByteArray accessAcl(uid_t uid)
{
    QByteArray acl;
    // An entry is 8 bytes: tag, permissions and id. With the version in front, the five entries
    // make 4 + 5 * 8 = 44 bytes.
    const auto add = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&perm), 2);
        acl.append(reinterpret_cast<const char *>(&id), 4);
    };
    const quint32 version = 2;
    acl.append(reinterpret_cast<const char *>(&version), 4);
    add(0x01, 6, 0xFFFFFFFF);
    // The only entry that names an id; the others carry the all-ones value in its place.
    add(0x02, 4, uid);
    add(0x04, 4, 0xFFFFFFFF);
    add(0x10, 4, 0xFFFFFFFF);
    add(0x20, 0, 0xFFFFFFFF);
    return acl;
}

QByteArray attribute(const QString &path, const char *name)
{
    // A value longer than this makes getxattr() fail, and the result is then the same marker as
    // for a missing attribute.
    QByteArray value(4096, '\0');
    const ssize_t n = ::getxattr(native(path).constData(), name, value.data(), value.size());
    return n < 0 ? QByteArray("<none>") : value.left(n);
}

// Reported when writing the data fails, including the copy to the backup; cannotCreate() gives the
// message for a target that is refused before that.
const QString streamFailed = QStringLiteral("Das Speichern des Streams ist mißlungen");

QString cannotCreate(const QString &path)
{
    return QStringLiteral("Datei %1 kann nicht erstellt werden").arg(path);
}

} // namespace

class FileWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ownerGroupAndModeKept_data();
    void ownerGroupAndModeKept();
    void hardLinksKept();
    void attributesAndAclKept();
    void unwritableFolderSavedInPlace();
    void notARegularFileRefused_data();
    void notARegularFileRefused();
    void failedInPlaceSaveKeepsOldContent_data();
    void failedInPlaceSaveKeepsOldContent();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void fileSizeLimitReportsStreamError();
    void permissionsKept_data();
    void permissionsKept();
    void symlinkSavedThrough_data();
    void symlinkSavedThrough();
    void killedBackupSaveLeavesNoBackup();
    void staleTemporariesRemoved_data();
    void staleTemporariesRemoved();
    void longNameSaved_data();
    void longNameSaved();

private:
    // Lasts for the whole run and is deleted with the test object.
    QTemporaryDir m_cache;
};

void FileWriterTest::initTestCase()
{
    // Backups that cannot stand beside their file go here, never to the
    // user's own cache folder.
    QVERIFY(m_cache.isValid());
    qputenv("XDG_CACHE_HOME", native(m_cache.path()));
    // Several tests compare this folder with an empty one, which must be this one and not the
    // user's.
    QVERIFY(backupFolder().startsWith(m_cache.path()));
    // As the program does at its start; the children inherit it.
    ignoreFileSizeSignal();
}

void FileWriterTest::ownerGroupAndModeKept_data()
{
    QTest::addColumn<uid_t>("saver");   // 0: root, else the user who saves
    QTest::addColumn<uid_t>("owner");   // of the file
    QTest::addColumn<gid_t>("group");   // of the file
    QTest::addColumn<bool>("replaced"); // a new inode: the atomic rename
    // Root may give the new file to any owner, so the old one can be replaced.
    QTest::newRow("root saves another user's 0640 file") << uid_t(0) << nobody << nogroup << true;
    // The child belongs to group 100 and may give it to a file of its own, so replacing works here
    // as well.
    QTest::newRow("user keeps a group they belong to") << nobody << nobody << users << true;
    // Group 0 is not among the child's groups: a new file could not get it, so the old inode has
    // to be written to.
    QTest::newRow("user keeps a group they do not belong to, in place")
        << nobody << nobody << gid_t(0) << false;
}

void FileWriterTest::ownerGroupAndModeKept()
{
    QFETCH(uid_t, saver);
    QFETCH(uid_t, owner);
    QFETCH(gid_t, group);
    QFETCH(bool, replaced);
    if (::geteuid() != 0)
        QSKIP("needs root to set up other owners");
    QTemporaryDir dir;
    // Owned by the saver, this folder can always take a temporary file.
    QVERIFY(dir.isValid());
    // The folder belongs to the saver, so only the owner rules decide.
    QCOMPARE(::chown(native(dir.path()).constData(), saver, nogroup), 0);
    const QString path = dir.filePath(QStringLiteral("brief.txt"));
    writeBytes(path, "alt\n");
    QCOMPARE(::chown(native(path).constData(), owner, group), 0);
    QCOMPARE(::chmod(native(path).constData(), 0640), 0);
    // Tells the two ways of saving apart: a rename brings another inode, a save in place keeps
    // this one.
    const ino_t inode = statOf(path).st_ino;

    // The saver's primary group is nogroup, and users is its additional one; root ignores the
    // list.
    const QString error = inChild(saver, {nogroup, users}, [&] { return save(path, "neu\n"); });
    QCOMPARE(error, QString());
    QCOMPARE(readBytes(path), QByteArray("neu\n"));
    const struct stat st = statOf(path);
    QCOMPARE(st.st_uid, owner);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(st.st_ino != inode, replaced);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("brief.txt")});
    // A backup may lie beside the file or in the cache folder, so both are looked at.
    QCOMPARE(entries(backupFolder()), QStringList());
}

// A rename would give one name a new file and leave the other with the old text, so linked files
// are written in place. The test saves through each name in turn and reads through the other.
void FileWriterTest::hardLinksKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    writeBytes(a, "alt\n");
    QCOMPARE(::link(native(a).constData(), native(b).constData()), 0);
    // A backup left by an earlier, killed save may be the only good copy.
    const QString earlier = a + QStringLiteral(".zeilenwerk-sicherung");
    // The new save has to choose another name for its backup and must neither overwrite nor remove
    // this one.
    writeBytes(earlier, "frueher\n");

    QCOMPARE(save(a, QStringLiteral("neu, länger als vorher\n")), QString());
    QCOMPARE(readBytes(b), QByteArray("neu, l\xC3\xA4nger als vorher\n"));
    QCOMPARE(statOf(a).st_ino, statOf(b).st_ino);
    QCOMPARE(statOf(a).st_nlink, nlink_t(2));
    // Shorter than before, 5 bytes after 24: without cutting the file to length, the tail of the
    // first text would remain.
    QCOMPARE(save(b, QStringLiteral("kurz\n")), QString());
    QCOMPARE(readBytes(a), QByteArray("kurz\n"));
    QCOMPARE(readBytes(earlier), QByteArray("frueher\n"));
    QCOMPARE(entries(dir.path()), (QStringList{"a.txt", "a.txt.zeilenwerk-sicherung", "b.txt"}));
}

// A new file starts without the old one's attributes and ACL, so a save that replaces the file has
// to copy them before the rename.
void FileWriterTest::attributesAndAclKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeBytes(path, "alt\n");
    const QByteArray acl = accessAcl(nobody);
    if (::setxattr(native(path).constData(), "user.zeilenwerk", "wert", 4, 0) != 0 ||
        ::setxattr(native(path).constData(), "system.posix_acl_access", acl.constData(),
                   std::size_t(acl.size()), 0) != 0)
        QSKIP("the file system of the temporary folder has no extended attributes or ACLs");
    // Read after the ACL is set, as that rewrites the permission bits: owner 6, mask 4 and other 0
    // give 0640.
    const mode_t mode = statOf(path).st_mode & 07777;

    QCOMPARE(save(path, QStringLiteral("neu\n")), QString());
    QCOMPARE(readBytes(path), QByteArray("neu\n"));
    QCOMPARE(attribute(path, "user.zeilenwerk"), QByteArray("wert"));
    QCOMPARE(attribute(path, "system.posix_acl_access"), acl);
    QCOMPARE(statOf(path).st_mode & 07777, mode);
}

// An ordinary user, a file of theirs in a folder they may not write: saved in
// place, the backup in the cache folder and gone afterwards.
void FileWriterTest::unwritableFolderSavedInPlace()
{
    if (::geteuid() != 0)
        QSKIP("needs root to hand the file to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir makes its folder 0700. With 0755 another user can reach the file but cannot
    // add or rename anything beside it.
    QCOMPARE(::chmod(native(dir.path()).constData(), 0755), 0);
    const QString path = dir.filePath(QStringLiteral("notiz.txt"));
    writeBytes(path, "alt\n");
    QCOMPARE(::chown(native(path).constData(), nobody, nogroup), 0);
    // The suite's own cache folder belongs to the test runner, so the saver gets one of their own
    // for the backup.
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    QCOMPARE(::chown(native(cache.path()).constData(), nobody, nogroup), 0);

    const QString error = inChild(nobody, {nogroup}, [&] {
        // Changes the child's environment only; the parent keeps its setting.
        qputenv("XDG_CACHE_HOME", native(cache.path()));
        // If the folder could be written after all, the file might be replaced instead; the marker
        // makes the test fail rather than pass for the wrong reason.
        if (::access(native(dir.path()).constData(), W_OK) == 0)
            return QStringLiteral("<folder writable>");
        return save(path, QStringLiteral("neu\n"));
    });
    QCOMPARE(error, QString());
    QCOMPARE(readBytes(path), QByteArray("neu\n"));
    // Also shows that the saver's rights were enough without a new file.
    QCOMPARE(statOf(path).st_uid, nobody);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("notiz.txt")});
    QCOMPARE(entries(cache.path() + QStringLiteral("/zeilenwerk/sicherungen")), QStringList());
}

void FileWriterTest::notARegularFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    // An ordinary open for writing would wait here until a reader comes, so a save that used one
    // would hang instead of failing.
    QTest::newRow("FIFO without a reader") << "fifo";
    QTest::newRow("character device") << "device";
}

void FileWriterTest::notARegularFileRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("rohr"));
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(native(path).constData(), 0600), 0);
    else
        path = QStringLiteral("/dev/null");
    QCOMPARE(save(path, QStringLiteral("neu\n")), cannotCreate(path));
    // No temporary may have been left beside the FIFO; /dev is not listed, as others change it.
    if (kind == u"fifo")
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("rohr")});
}

void FileWriterTest::failedInPlaceSaveKeepsOldContent_data()
{
    // The first word picks the cause. The ending "backup" makes the old content large enough for
    // the fault to strike during the copy.
    QTest::addColumn<QString>("fault");
    QTest::newRow("file-size limit while writing") << "limit";
    QTest::newRow("file-size limit during the backup copy") << "limit backup";
    QTest::newRow("full file system while writing") << "full write";
    QTest::newRow("full file system during the backup copy") << "full backup";
}

// Hard links force the in-place path; the fault strikes once the old content
// is partly overwritten, or before, while the backup is copied.
void FileWriterTest::failedInPlaceSaveKeepsOldContent()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    const bool full = fault.startsWith(u"full");
    if (full) {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a small file system");
        // A mount point of its own below the temporary folder, so that only this small file system
        // fills up.
        folder = dir.filePath(QStringLiteral("klein"));
        QVERIFY(QDir().mkdir(folder));
        if (::mount("tmpfs", native(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a small tmpfs here");
    }
    // Set up once the mount has worked. It runs before `dir`, declared earlier, deletes its
    // folder.
    const auto unmount = qScopeGuard([&] {
        if (full)
            ::umount2(native(folder).constData(), MNT_DETACH);
    });
    const QString a = folder + QStringLiteral("/a.txt");
    const QString b = folder + QStringLiteral("/b.txt");
    // 10000 lines are 40000 bytes: over the limit of 16384, and the file with its copy, 80000,
    // over the 65536 of the small file system. 1000 lines are 4000 bytes, whose copy fits in both.
    const QByteArray old = QByteArray("alt\n").repeated(fault.endsWith(u"backup") ? 10000 : 1000);
    writeBytes(a, old);
    QCOMPARE(::link(native(a).constData(), native(b).constData()), 0);
    // 18 bytes a line, 360000 in all: too much for the limit and for the small file system, so the
    // save fails even after a backup that fitted.
    const QString text = QStringLiteral("neu, viel länger\n").repeated(20000);

    // On the same small file system, so that a backup meant for the cache folder finds no room
    // there either.
    const QString cache = folder + QStringLiteral("/cache");
    // A uid of 0 means no change of user, so the limit cases also run without root.
    const QString error = inChild(
        0, {},
        [&] {
            qputenv("XDG_CACHE_HOME", native(cache));
            return save(a, text);
        },
        [&] {
            // Lowers the limit in the child only. For the full file system nothing is limited, the
            // mount itself runs out.
            if (fault.startsWith(u"limit")) {
                const rlimit limit{16384, 16384};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
        });
    QCOMPARE(error, streamFailed);
    // Where the fault strikes during the overwriting, the old bytes must have been brought back
    // from the backup.
    QCOMPARE(readBytes(a), old);
    // Still the same file under both names, not a replacement.
    QCOMPARE(statOf(a).st_nlink, nlink_t(2));
    QStringList left = entries(folder);
    // Whether the save made the cache folder depends on the case, so it is left out here and its
    // backups are looked for below.
    left.removeAll(QStringLiteral("cache"));
    QCOMPARE(left, (QStringList{"a.txt", "b.txt"}));
    QVERIFY(entries(cache + QStringLiteral("/zeilenwerk/sicherungen")).isEmpty());
}

void FileWriterTest::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only target") << "read-only";
    QTest::newRow("folder vanished") << "vanished";
    // alt.txt is a file, so nothing can be created below it.
    QTest::newRow("path below a regular file") << "below file";
    QTest::newRow("target is a folder") << "folder";
}

void FileWriterTest::failedSaveKeepsOldFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // CR LF, while save() writes plain line feeds: a rewrite of the file would show in its bytes.
    const QByteArray old = "alt\r\n";
    const QString file = dir.filePath(QStringLiteral("alt.txt"));
    writeBytes(file, old);

    QString path;
    if (kind == u"read-only") {
        // 0444 is read-only even for root, who may write anyway.
        QCOMPARE(::chmod(native(file).constData(), 0444), 0);
        path = file;
    } else if (kind == u"vanished") {
        const QString folder = dir.filePath(QStringLiteral("weg"));
        // Made and removed again, so the path names a folder that did exist.
        QVERIFY(QDir().mkdir(folder));
        path = folder + QStringLiteral("/neu.txt");
        QVERIFY(QDir().rmdir(folder));
    } else if (kind == u"below file") {
        path = file + QStringLiteral("/neu.txt");
    } else {
        path = dir.filePath(QStringLiteral("ordner"));
        QVERIFY(QDir().mkdir(path));
    }
    // Taken once the case is set up: whatever the save adds or removes shows up as a difference.
    const QStringList before = entries(dir.path());

    // All four are refused before any data is written, hence this message and not that of a failed
    // stream.
    QCOMPARE(save(path, QStringLiteral("neu\n")), cannotCreate(path));
    QCOMPARE(readBytes(file), old);
    QCOMPARE(entries(dir.path()), before);
    // The save must not have loosened the mode to get at the file.
    if (kind == u"read-only")
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0444));
}

// The disk filling up mid-save, reproduced with a file-size limit in a child
// process so that the test runner itself is not limited.
void FileWriterTest::fileSizeLimitReportsStreamError()
{
    // With a single link the text goes into a new file, so the old one is untouched until that is
    // whole.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gross.txt"));
    const QByteArray old = "alt\n";
    writeBytes(path, old);

    // 100000 bytes against a limit of 4096: the write fails part of the way. The signal that goes
    // with it is ignored since initTestCase(), so the save gets an error it can report and is not
    // killed.
    const QString error = inChild(
        0, {}, [&] { return save(path, QString(100000, u'x')); },
        [] {
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    QCOMPARE(error, streamFailed);
    QCOMPARE(readBytes(path), old);
    // The half-written temporary has been removed.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("gross.txt")});
}

void FileWriterTest::permissionsKept_data()
{
    QTest::addColumn<int>("mode"); // -1: no old file
    QTest::newRow("0640") << 0640;
    QTest::newRow("0600") << 0600;
    QTest::newRow("0755") << 0755;
    QTest::newRow("0604") << 0604;
    // With no old file to take the mode from, the umask decides.
    QTest::newRow("new file follows the umask") << -1;
}

void FileWriterTest::permissionsKept()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    mode_t expected;
    if (mode >= 0) {
        writeBytes(path, "alt\n");
        QCOMPARE(::chmod(native(path).constData(), mode_t(mode)), 0);
        expected = mode_t(mode);
    } else {
        // umask() can be read only by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022 this gives 0644.
        expected = 0666 & ~mask;
    }

    QCOMPARE(save(path, QStringLiteral("neu\n")), QString());
    QCOMPARE(readBytes(path), QByteArray("neu\n"));
    QCOMPARE(statOf(path).st_mode & 07777, expected);
}

// The link must stay a link while the text reaches the file at its end.
void FileWriterTest::symlinkSavedThrough_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("relative link, same folder") << "relative";
    QTest::newRow("absolute link into another folder") << "absolute";
    QTest::newRow("chain of links") << "chain";
    QTest::newRow("dangling link") << "dangling";
    // ln -> real/dir and real/dir/f -> ../g: the ".." is taken from where the
    // link really is, real/dir, as the system takes it.
    QTest::newRow("relative link through a linked folder") << "linked folder";
}

void FileWriterTest::symlinkSavedThrough()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("anders"))));
    // The link's name is taken below the test's folder; the target is stored as given, relative or
    // absolute.
    const auto symlink = [&](const QString &target, const QString &link) {
        return ::symlink(native(target).constData(), native(dir.filePath(link)).constData()) == 0;
    };

    QString target = dir.filePath(QStringLiteral("ziel.txt"));
    QString link = dir.filePath(QStringLiteral("link.txt"));
    if (kind == u"relative") {
        writeBytes(target, "alt\n");
        QVERIFY(symlink(QStringLiteral("ziel.txt"), QStringLiteral("link.txt")));
    } else if (kind == u"absolute") {
        target = dir.filePath(QStringLiteral("anders/ziel.txt"));
        writeBytes(target, "alt\n");
        QVERIFY(symlink(target, QStringLiteral("link.txt")));
    } else if (kind == u"chain") {
        writeBytes(target, "alt\n");
        QVERIFY(symlink(QStringLiteral("ziel.txt"), QStringLiteral("mitte.txt")));
        QVERIFY(symlink(QStringLiteral("mitte.txt"), QStringLiteral("link.txt")));
    } else if (kind == u"dangling") {
        // In the other folder, where a file that the save creates does not change the listing of
        // the top one.
        target = dir.filePath(QStringLiteral("anders/ziel.txt"));
        QVERIFY(symlink(target, QStringLiteral("link.txt")));
    } else {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("real/dir"))));
        // ln/f leads to real/dir/f, whose ../g is real/g. Worked out from the text ln/../g alone,
        // it would be g in the top folder, and the listing at the end would show a stray file.
        target = dir.filePath(QStringLiteral("real/g"));
        writeBytes(target, "alt\n");
        QVERIFY(symlink(QStringLiteral("real/dir"), QStringLiteral("ln")));
        QVERIFY(symlink(QStringLiteral("../g"), QStringLiteral("real/dir/f")));
        link = dir.filePath(QStringLiteral("ln/f"));
    }
    // Noted before the save, to show that the link was not redirected.
    const QString linkTarget = QFileInfo(link).symLinkTarget();
    const QStringList before = entries(dir.path());

    QCOMPARE(save(link, QStringLiteral("neu\n")), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), linkTarget);
    if (kind == u"chain")
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("mitte.txt"))).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("neu\n"));
    // No temporary beside the link, and no file in its folder that was not there before.
    QCOMPARE(entries(dir.path()), before);
    if (kind == u"linked folder") {
        QCOMPARE(entries(dir.filePath(QStringLiteral("real"))), (QStringList{"dir", "g"}));
        QCOMPARE(entries(dir.filePath(QStringLiteral("real/dir"))), QStringList{"f"});
    }
}

// A save killed while it copies the backup (here by the file-size signal, as
// a program that does not ignore it dies) leaves nothing under the backup's
// name that could pass for a whole copy; the next save removes what it left.
void FileWriterTest::killedBackupSaveLeavesNoBackup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    // 40000 bytes against the limit of 16384, so the copying of the backup is cut short before the
    // original is touched.
    const QByteArray old = QByteArray("alt\n").repeated(10000);
    writeBytes(a, old);
    QCOMPARE(::link(native(a).constData(), native(b).constData()), 0);

    // The child inherits the ignored signal and sets it back to its default, so the write beyond
    // the limit kills it with no chance to clean up.
    const QString error = inChild(
        0, {}, [&] { return save(a, QStringLiteral("neu\n")); },
        [] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{16384, 16384};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    QCOMPARE(error, QStringLiteral("<child failed>"));
    QCOMPARE(readBytes(a), old);
    const QStringList left = entries(dir.path());
    // Both names of the file and one unfinished copy.
    QCOMPARE(left.size(), 3);
    for (const QString &name : left)
        QVERIFY2(!name.contains(u"sicherung"), qPrintable(name));

    // Runs in the parent, without the limit. The leftover is no longer held by anyone, so this
    // save may remove it.
    QCOMPARE(save(a, QStringLiteral("neu\n")), QString());
    QCOMPARE(readBytes(b), QByteArray("neu\n"));
    QCOMPARE(entries(dir.path()), (QStringList{"a.txt", "b.txt"}));
}

void FileWriterTest::staleTemporariesRemoved_data()
{
    QTest::addColumn<QString>("name"); // beside a.txt
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // A dot, the name of the file being saved, the marker and six letters or digits. Rows further
    // down each break one part of this pattern.
    const QString ours = QStringLiteral(".a.txt.zeilenwerk-Ab12cD");
    QTest::newRow("left by a killed save") << ours << "" << true;
    QTest::newRow("another copy is still writing it") << ours << "locked" << false;
    QTest::newRow("newer than the save") << ours << "new" << false;
    QTest::newRow("another user's") << ours << "foreign" << false;
    QTest::newRow("with a second link") << ours << "linked" << false;
    QTest::newRow("a symbolic link") << ours << "symlink" << false;
    QTest::newRow("a folder") << ours << "folder" << false;
    QTest::newRow("another file's") << ".b.txt.zeilenwerk-Ab12cD"
                                    << "" << false;
    // Five characters at the end instead of six.
    QTest::newRow("tail too short") << ".a.txt.zeilenwerk-Ab12c"
                                    << "" << false;
    QTest::newRow("not letters or digits") << ".a.txt.zeilenwerk-Ab12c~"
                                           << "" << false;
    QTest::newRow("the user's own backup") << ".a.txt.backup"
                                           << "" << false;
}

// A leftover goes only if it matches the name pattern and is an ordinary file with one link, the
// saver's own, older than the save and not locked. The cases break one of these at a time.
void FileWriterTest::staleTemporariesRemoved()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    if (kind == u"foreign" && ::geteuid() != 0)
        QSKIP("needs root to give the file to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeBytes(path, "alt\n");
    const QString other = dir.filePath(name);
    if (kind == u"folder") {
        QVERIFY(QDir().mkdir(other));
    } else if (kind == u"symlink") {
        // Points at the file being saved, so a check that followed the link would look at the
        // wrong file.
        QCOMPARE(::symlink("a.txt", native(other).constData()), 0);
    } else {
        writeBytes(other, "halb");
        // An hour in either direction, well away from the time of the save.
        const timespec then = {::time(nullptr) + (kind == u"new" ? 3600 : -3600), 0};
        const timespec times[2] = {then, then};
        QCOMPARE(::utimensat(AT_FDCWD, native(other).constData(), times, 0), 0);
    }
    if (kind == u"foreign")
        QCOMPARE(::chown(native(other).constData(), nobody, nogroup), 0);
    if (kind == u"linked")
        QCOMPARE(::link(native(other).constData(), native(dir.filePath("zweit")).constData()), 0);
    // Declared out here so that the lock lasts until the test ends.
    QFile held(other);
    if (kind == u"locked") {
        QVERIFY(held.open(QIODevice::ReadWrite));
        // The lock belongs to this open file, not to the process, so it also holds against the
        // save made from the same process.
        QCOMPARE(::flock(held.handle(), LOCK_EX), 0);
    }
    const QStringList before = entries(dir.path());

    QCOMPARE(save(path, QStringLiteral("neu\n")), QString());
    QCOMPARE(readBytes(path), QByteArray("neu\n"));
    // Everything that was there stays, but for the one leftover in the first case.
    QStringList expected = before;
    if (removed)
        expected.removeAll(name);
    QCOMPARE(entries(dir.path()), expected);
}

void FileWriterTest::longNameSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("linked"); // a hard link: saved in place, after a backup
    // 251 + 4 = 255 bytes. The name with umlauts reaches the same: 1 + 125 * 2 + 4, though it has
    // only 130 characters.
    const QString ascii = QString(251, u'n') + QStringLiteral(".txt");
    // Two bytes a letter: a shortened name must not end inside one.
    const QString umlauts = QStringLiteral("x") + QString(125, u'ä') + QStringLiteral(".txt");
    QTest::newRow("255 bytes") << ascii << false;
    QTest::newRow("255 bytes, in place") << ascii << true;
    QTest::newRow("255 bytes of umlauts") << umlauts << false;
    QTest::newRow("255 bytes of umlauts, in place") << umlauts << true;
}

void FileWriterTest::longNameSaved()
{
    QFETCH(QString, name);
    QFETCH(bool, linked);
    // 255 bytes is the longest name Linux allows, so a temporary or backup name made by adding to
    // it would be refused and has to be shortened.
    QCOMPARE(native(name).size(), 255);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    writeBytes(path, "alt\n");
    // The second link forces the save in place, and with it a backup name made from the long one.
    if (linked)
        QCOMPARE(::link(native(path).constData(), native(dir.filePath("b")).constData()), 0);
    const QStringList before = entries(dir.path());

    QCOMPARE(save(path, QStringLiteral("neu\n")), QString());
    QCOMPARE(readBytes(path), QByteArray("neu\n"));
    // Two links show that the save in place kept them; one shows that no stray link was made.
    QCOMPARE(statOf(path).st_nlink, nlink_t(linked ? 2 : 1));
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(entries(backupFolder()), QStringList());
}

QTEST_GUILESS_MAIN(FileWriterTest)
#include "tst_filewriter.moc"
