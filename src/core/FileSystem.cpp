// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include <QByteArrayView>
#include <QStringView>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zw {

namespace {

// A file name byte that is not valid UTF-8 is kept as a lone low surrogate, this base plus the
// byte: 0xE9 becomes 0xDCE9, and encodeFileName subtracts the base again. Valid UTF-8 never yields
// a surrogate on its own, so the two can't be confused.
constexpr char16_t EscapeBase = 0xDC00;
constexpr int TemporaryTail = 6; // mkostemp's XXXXXX

// Only 0xDC80 to 0xDCFF count. Bytes below 0x80 are never escaped, and accepting their half of the
// range would turn 0xDC2F into a slash.
bool isEscape(char16_t unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

// The code point of the UTF-8 sequence at `at`, and its length; 0 when the
// bytes there are no valid sequence (stray, cut short, overlong, a surrogate).
int decodeSequence(const uchar *at, qsizetype left, char32_t &code)
{
    const uchar lead = at[0];
    int length = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    }
    // A length of 0 means the first byte can't start a sequence, such as a continuation byte. The
    // check on what is left keeps the loop from reading past the end.
    if (length == 0 || left < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((at[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at[k] & 0x3F);
    }
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9, which passes. C0 AF gives 0x2F, below the 0x80 a two-byte
    // form must reach; accepting it would make encodeFileName return a different, shorter name.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isTemporaryTail(QByteArrayView tail)
{
    if (tail.size() != TemporaryTail)
        return false;
    for (const char c : tail) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Strictly earlier: a file stamped exactly at the limit is not stale.
bool isEarlier(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

// Together with encodeFileName this gives back every byte of a name. The reserve suffices, as no
// sequence yields more units than it has bytes.
QString decodeFileName(const QByteArray &bytes)
{
    const auto *at = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    for (qsizetype i = 0; i < size;) {
        if (at[i] < 0x80) {
            name += QChar(char16_t(at[i++]));
            continue;
        }
        char32_t code = 0;
        const int length = decodeSequence(at + i, size - i, code);
        if (length == 0) {
            // Only one byte is consumed, since the next may start a valid sequence: E2 41 becomes
            // 0xDCE2 and then A.
            name += QChar(char16_t(EscapeBase + at[i++]));
        } else if (QChar::requiresSurrogates(code)) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
            i += length;
        } else {
            name += QChar(char16_t(code));
            i += length;
        }
    }
    return name;
}

// Ordinary text is converted in whole runs, from `from` up to the next escape; the last run
// follows after the loop.
QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    const QStringView units(name);
    qsizetype from = 0;
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i].unicode();
        // A real pair is stepped over whole, because its low half can look like an escape: U+1F480
        // is D83D DC80.
        if (QChar::isHighSurrogate(unit) && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            ++i;
        } else if (isEscape(unit)) {
            bytes += units.mid(from, i - from).toUtf8();
            bytes += char(unit - EscapeBase);
            from = i + 1;
        }
    }
    bytes += units.mid(from).toUtf8();
    return bytes;
}

// For display only. Several characters share one replacement, so the result can't be turned back
// into the file's name.
QString visibleFileName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            shown += name[i];
            shown += name[++i];
        } else if (QChar::isSurrogate(unit)) {
            shown += QChar(QChar::ReplacementCharacter);
        } else if (unit < 0x20) {
            // Unicode's control pictures stand in the same order as the controls: a tab, 0x09,
            // becomes U+2409.
            shown += QChar(char16_t(0x2400 + unit));
        } else if (unit == 0x7F) {
            shown += QChar(char16_t(0x2421));
        } else if (unit == 0x85 || unit == 0x2028 || unit == 0x2029) {
            // Line breaks beyond ASCII get the newline symbol. This test must precede the next
            // one, whose range includes 0x85.
            shown += QChar(char16_t(0x2424));
        } else if (unit >= 0x80 && unit < 0xA0) {
            shown += QChar(QChar::ReplacementCharacter);
        } else {
            shown += name[i];
        }
    }
    return shown;
}

// By default the signal ends the process when a write passes the file size limit. Ignored, the
// write fails with an error instead, and writeAllAt can return false.
void ignoreFileSizeSignal()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

// `path` comes in as a prefix and goes out as the full name, since mkostemp fills in the X's in
// place. The exclusive lock tells removeStaleTemporaries that the file is in use.
UniqueFd createTemporary(QByteArray &path)
{
    path += QByteArray(TemporaryTail, 'X');
    UniqueFd file(::mkostemp(path.data(), O_CLOEXEC));
    // A new file: no one else can hold it yet.
    if (file)
        ::flock(file.get(), LOCK_EX | LOCK_NB);
    return file;
}

void removeStaleTemporaries(const QByteArray &folder, const QByteArray &prefix,
                            const timespec &before, uid_t owner)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return;
    // The names are collected first, so that nothing is removed while the folder is still being
    // read.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArrayView name(entry->d_name);
        if (name.size() == prefix.size() + TemporaryTail && name.startsWith(prefix) &&
            isTemporaryTail(name.last(TemporaryTail)))
            names.push_back(name.toByteArray());
    }
    const int at = ::dirfd(dir.get());
    for (const QByteArray &name : names) {
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a pipe
        // that happens to have a matching name.
        UniqueFd file(::openat(at, name.constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st;
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            (st.st_uid != ::geteuid() && st.st_uid != owner) || !isEarlier(st.st_mtim, before))
            continue;
        // A shared lock, which a read-only descriptor may take on every file
        // system, fails while the writer holds its exclusive one.
        if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0)
            continue;
        // The name may have been given to another file since the open, so it is removed only if it
        // still leads to the device and inode that were checked and locked.
        struct stat named;
        if (::fstatat(at, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlinkat(at, name.constData(), 0);
    }
}

// `offset` moves with each piece written, so after a failure it shows how far the writing got. A
// size of 0 succeeds without a call.
bool writeAllAt(int fd, const char *bytes, qsizetype size, off_t &offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, std::size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop might never end.
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Wall-clock time, so that it can be compared with the modification times of files.
timespec currentTime()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace zw
