// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditJournal.h"

#include "core/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zw {
namespace {

// Keeps the edits of an unsaved document on disk so that they can be recovered later. start
// prepares a header, record adds one entry per edit, write moves m_pending into the file, and sync
// has a pool thread make it durable. The lock on m_fd marks a journal as in use: claim takes only
// files it can lock, and its result then goes to adopt, remove or setAside. m_pending holds what
// the file still lacks, and m_written is the length of the whole records in it.
const QByteArray magic = QByteArrayLiteral("zeilenwerk-journal 1");
// claim lists only names with this ending, so files with either of the two endings below stay out
// of its sight.
const QString journalSuffix = QStringLiteral(".journal");
const QString newSuffix = QStringLiteral(".neu");
const QString setAsideSuffix = QStringLiteral(".nicht-angewandt");
// Records held in memory while the file cannot be written; past this the
// journal gives up until the document is clean again.
constexpr qsizetype pendingLimit = qsizetype(64) << 20;

QByteArray native(const QString &path)
{
    return encodeFileName(path);
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    qint64 offset = 0;
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone. An interrupted
        // read is repeated; another error ends the loop like the end of the file, and the caller
        // gets the bytes read so far.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, qsizetype(n));
        offset += n;
    }
}

QString absolute(const QString &path)
{
    // An empty path stays empty and stands for a document without a file. Others become absolute,
    // so a later start from another working directory still finds the match.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool samePath(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    if (a == b)
        return true;
    // Resolves links, so a link and its target count as the same document. The result is empty for
    // a missing file, and without the check below two different missing files would match.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The journals hold the user's text: the folder is the user's alone.
bool makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && ::chmod(native(path).constData(), 0700) == 0;
}

// The order of the six numbers is the one parse puts back into a FileIdentity; a change here needs
// the same change there.
QByteArray identityLine(const FileIdentity &identity)
{
    return "file " + QByteArray::number(identity.exists ? 1 : 0) + ' ' +
           QByteArray::number(identity.size) + ' ' + QByteArray::number(identity.modifiedSeconds) +
           ' ' + QByteArray::number(identity.modifiedNanoseconds) + ' ' +
           QByteArray::number(identity.inode) + ' ' + QByteArray::number(identity.device) + '\n';
}

// Reads the file format of the header comment, field by field.
class Reader
{
public:
    // Only a reference is kept, so the bytes must outlive the reader.
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    qsizetype position() const { return m_at; }
    bool atEnd() const { return m_at >= m_bytes.size(); }

    // The next line without its break; nullopt when it has no break yet.
    std::optional<QByteArray> line()
    {
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0)
            return std::nullopt;
        QByteArray result = m_bytes.mid(m_at, end - m_at);
        m_at = end + 1;
        return result;
    }

    // `count` bytes and the line break that closes them.
    std::optional<QByteArray> counted(qint64 count)
    {
        // The 1 leaves room for the closing break: at position 4 of 10 bytes the largest count is
        // 5, with the break at index 9. Subtracting from the size, not adding to the count, keeps
        // a huge count from overflowing.
        if (count < 0 || count > m_bytes.size() - m_at - 1 || m_bytes[m_at + count] != '\n')
            return std::nullopt;
        QByteArray result = m_bytes.mid(m_at, qsizetype(count));
        m_at += qsizetype(count) + 1;
        return result;
    }

    // The numbers after `tag` on one line, exactly `count` of them.
    static std::optional<std::vector<qint64>> numbers(const QByteArray &line, const char *tag,
                                                      std::size_t count)
    {
        const QList<QByteArray> fields = line.split(' ');
        // The tag is a field too, hence count + 1. A doubled space makes an empty field and so
        // spoils the line.
        if (std::size_t(fields.size()) != count + 1 || fields[0] != tag)
            return std::nullopt;
        std::vector<qint64> result;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            bool ok = false;
            const qint64 n = fields[i].toLongLong(&ok);
            if (!ok || n < 0)
                return std::nullopt;
            result.push_back(n);
        }
        return result;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

std::optional<FoundJournal> parse(const QByteArray &bytes)
{
    Reader reader(bytes);
    // An empty file gives no line at all, which is unequal to the magic as well. Damage in the
    // header refuses the whole journal, while damage in an edit only ends the list of edits.
    if (reader.line() != magic)
        return std::nullopt;
    FoundJournal found;
    const std::optional<QByteArray> documentLine = reader.line();
    const auto documentSize =
        documentLine ? Reader::numbers(*documentLine, "document", 1) : std::nullopt;
    const std::optional<QByteArray> document =
        documentSize ? reader.counted((*documentSize)[0]) : std::nullopt;
    if (!document)
        return std::nullopt;
    found.documentPath = QString::fromUtf8(*document);
    const std::optional<QByteArray> fileLine = reader.line();
    const auto file = fileLine ? Reader::numbers(*fileLine, "file", 6) : std::nullopt;
    if (!file || (*file)[0] > 1)
        return std::nullopt;
    const std::vector<qint64> &f = *file;
    found.identity = {f[0] == 1, f[1], f[2], f[3], quint64(f[4]), quint64(f[5])};
    // Moves on only after a whole record, so adopt knows where to cut off a broken tail.
    found.completeSize = reader.position();
    // A kill may cut the last record short: the edits end before it.
    while (!reader.atEnd()) {
        const std::optional<QByteArray> editLine = reader.line();
        const auto edit = editLine ? Reader::numbers(*editLine, "edit", 3) : std::nullopt;
        // Position and removed length end up as int, so a larger number is treated like a broken
        // record.
        if (!edit || (*edit)[0] > INT_MAX || (*edit)[1] > INT_MAX)
            break;
        const std::optional<QByteArray> inserted = reader.counted((*edit)[2]);
        if (!inserted)
            break;
        found.edits.push_back({int((*edit)[0]), int((*edit)[1]), QString::fromUtf8(*inserted)});
        found.completeSize = reader.position();
    }
    return found;
}

} // namespace

EditJournal::EditJournal(QObject *parent, std::chrono::milliseconds pause,
                         std::chrono::milliseconds longest)
    : QObject(parent), m_pause(this), m_longest(this),
      m_durable(std::make_shared<std::atomic<qint64>>(0))
{
    m_pause.setObjectName(QStringLiteral("JournalPause"));
    m_pause.setSingleShot(true);
    m_pause.setInterval(pause);
    m_longest.setObjectName(QStringLiteral("JournalLongest"));
    m_longest.setSingleShot(true);
    m_longest.setInterval(longest);
    connect(&m_pause, &QTimer::timeout, this, &EditJournal::sync);
    connect(&m_longest, &QTimer::timeout, this, &EditJournal::sync);
}

EditJournal::~EditJournal() = default;

QString EditJournal::folder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/zeilenwerk/wiederherstellung");
}

void EditJournal::start(const QString &documentPath, const FileIdentity &identity)
{
    // Removes the file of the journal kept until now and resets the counters, so the new header is
    // the first thing in m_pending.
    discard();
    m_started = true;
    const QByteArray document = absolute(documentPath).toUtf8();
    // No file is made yet. The header waits here until the first record is written, and both reach
    // the new file together.
    m_pending = magic + '\n' + "document " + QByteArray::number(document.size()) + '\n' + document +
                '\n' + identityLine(identity);
}

void EditJournal::record(int position, int removed, QStringView inserted)
{
    if (!m_started || m_gaveUp)
        return;
    const QByteArray text = inserted.toUtf8();
    m_pending += "edit ";
    m_pending += QByteArray::number(position);
    m_pending += ' ';
    m_pending += QByteArray::number(removed);
    m_pending += ' ';
    // The length counts UTF-8 bytes, not characters, because the reader cuts by bytes and the text
    // may hold line breaks itself. Inserting "ä" at 5 gives "edit 5 0 2", a break, the two bytes
    // and a break.
    m_pending += QByteArray::number(text.size());
    m_pending += '\n';
    m_pending += text;
    m_pending += '\n';
    write();
    m_pause.start();
    // The pause timer starts over with each edit and fires once typing rests. This one is left
    // running, so steady typing cannot put off the sync beyond its interval.
    if (!m_longest.isActive())
        m_longest.start();
}

void EditJournal::write()
{
    if (m_pending.isEmpty())
        return;
    bool written = false;
    if (!m_fd.valid()) {
        written = createFile();
    } else if (off_t at = off_t(m_written);
               writeAllAt(m_fd.get(), m_pending.constData(), m_pending.size(), at)) {
        // Moves only when all of m_pending is in the file, so it still marks the end of the last
        // whole record after a failed write.
        m_written = at;
        written = true;
    } else {
        // Half a record would hide the ones after it: cut back to the last
        // whole one. Should that fail too, the next write goes over it.
        [[maybe_unused]] const int cut = ::ftruncate(m_fd.get(), off_t(m_written));
    }
    if (written) {
        m_pending.resize(0);
        return;
    }
    // After a failure the records stay in m_pending, and the next write tries them all again. Once
    // they are dropped, later edits would not fit what the file holds, so record ignores them
    // until discard clears m_gaveUp.
    if (m_pending.size() > pendingLimit) {
        m_gaveUp = true;
        m_pending = QByteArray();
    }
}

// Made under a hidden name and renamed once it holds its header and its
// lock, so a start never finds a journal that is not yet one.
bool EditJournal::createFile()
{
    const QString dir = folder();
    if (!makeFolder(dir))
        return false;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString temporary = dir + QStringLiteral("/.") + id + newSuffix;
    const QString final = dir + QLatin1Char('/') + id + journalSuffix;
    // O_EXCL refuses a name that already exists. O_CLOEXEC keeps the descriptor, and with it the
    // lock, from passing to programs started from here.
    UniqueFd fd(::open(native(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    off_t at = 0;
    // The lock belongs to the open file, not to its name, so it holds across the rename.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
        !writeAllAt(fd.get(), m_pending.constData(), m_pending.size(), at) ||
        ::rename(native(temporary).constData(), native(final).constData()) != 0) {
        ::unlink(native(temporary).constData());
        return false;
    }
    m_fd = std::move(fd);
    m_filePath = final;
    m_written = m_pending.size();
    m_folderSynced = false;
    return true;
}

void EditJournal::sync()
{
    m_pause.stop();
    m_longest.stop();
    write();
    if (!m_fd.valid() || m_written <= m_durable->load())
        return;
    // The worker gets a descriptor of its own, so m_fd may be closed while the sync still runs.
    // The copy shares the lock, which therefore lasts until both are closed.
    const int copy = ::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    // The first sync of a file also makes its name in the folder durable.
    const QByteArray dir = m_folderSynced ? QByteArray() : native(QFileInfo(m_filePath).path());
    m_folderSynced = true;
    QThreadPool::globalInstance()->start([copy, dir, durable = m_durable, size = m_written] {
        const UniqueFd fd(copy);
        // The durable size stays as it was, so the next sync does not take these bytes for done.
        if (::fdatasync(fd.get()) != 0)
            return;
        if (!dir.isEmpty()) {
            const UniqueFd folder(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder.valid() || ::fsync(folder.get()) != 0)
                return;
        }
        // Workers may finish in any order, so the value may only rise: if 300 is stored before the
        // worker for 200 ends, 300 stays. A failed exchange loads the current value into seen for
        // the next comparison.
        qint64 seen = durable->load();
        while (seen < size && !durable->compare_exchange_weak(seen, size)) {
        }
    });
}

void EditJournal::adopt(FoundJournal found)
{
    discard();
    // Should the cut fail, the next record is written over the broken one all the same.
    [[maybe_unused]] const int cut = ::ftruncate(found.fd.get(), off_t(found.completeSize));
    m_fd = std::move(found.fd);
    m_filePath = found.filePath;
    // New records go on right after the last whole one. The header is already in the file, so
    // m_pending stays empty.
    m_written = found.completeSize;
    m_started = true;
    m_folderSynced = true;
}

void EditJournal::discard()
{
    m_pause.stop();
    m_longest.stop();
    // Gone from the folder before the lock goes, so no start can take it.
    if (m_fd.valid())
        ::unlink(native(m_filePath).constData());
    m_fd.reset();
    m_filePath.clear();
    m_pending = QByteArray();
    m_written = 0;
    m_started = false;
    m_gaveUp = false;
    // A new counter, not a zero in the old one: a worker still running holds the old counter and
    // would otherwise report its size for the next journal.
    m_durable = std::make_shared<std::atomic<qint64>>(0);
}

std::optional<FoundJournal> EditJournal::claim(const QString &documentPath)
{
    const QString wanted = absolute(documentPath);
    const QString dir = folder();
    // Newest first, to the nanosecond: two windows may end within one millisecond.
    std::vector<std::pair<FileIdentity, QString>> entries;
    for (const QString &name :
         QDir(dir).entryList({QStringLiteral("*") + journalSuffix}, QDir::Files)) {
        const QString path = dir + QLatin1Char('/') + name;
        entries.emplace_back(FileIdentity::of(path), path);
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return std::pair(a.first.modifiedSeconds, a.first.modifiedNanoseconds) >
               std::pair(b.first.modifiedSeconds, b.first.modifiedNanoseconds);
    });
    for (const auto &[identity, path] : entries) {
        // O_NOFOLLOW makes the open fail if the name is a symbolic link.
        UniqueFd fd(::open(native(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        // A window that still runs holds the lock, so the attempt fails at once and its journal is
        // passed over.
        if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Removed while we waited for its lock: its window ended well.
        struct stat held, named;
        // The locked file must still be the one under this name. Device and inode are compared
        // together, since inode numbers are unique only within one device.
        if (::fstat(fd.get(), &held) != 0 || ::stat(native(path).constData(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev)
            continue;
        std::optional<FoundJournal> found = parse(readAll(fd.get()));
        // A journal of another document stays in the folder; its lock goes when fd leaves the
        // scope.
        if (!found || !samePath(found->documentPath, wanted))
            continue;
        found->filePath = path;
        // The lock goes along with the descriptor, so no other window can claim this journal while
        // the result holds it.
        found->fd = std::move(fd);
        return found;
    }
    return std::nullopt;
}

void EditJournal::remove(FoundJournal &found)
{
    ::unlink(native(found.filePath).constData());
    // Closed only after the name is gone, so another start cannot lock the journal in between.
    found.fd.reset();
}

// Keeps the records but takes them out of the reach of claim: "a.journal" becomes
// "a.nicht-angewandt". The result is the path where the file now lies, which is the old one if the
// rename fails.
QString EditJournal::setAside(FoundJournal &found)
{
    QString path = found.filePath;
    path.chop(journalSuffix.size());
    path += setAsideSuffix;
    if (::rename(native(found.filePath).constData(), native(path).constData()) != 0)
        path = found.filePath;
    found.fd.reset();
    return path;
}

} // namespace zw
