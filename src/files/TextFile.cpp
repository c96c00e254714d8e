// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include "FileWriter.h"
#include "core/FileSystem.h"
#include "core/PlatformError.h"
#include "core/Texts.h"

#include <QFile>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zw {
namespace {

using TextFileCodec::PieceDecoder;

[[noreturn]] void cannotOpen(const QString &path)
{
    throw PlatformError(Texts::FileCannotOpen.arg(path));
}

// Below this a file is decoded on one thread: starting more would cost more
// than it saves.
constexpr qint64 parallelFrom = 8 * PieceDecoder::MaxPiece;
// Each thread holds a piece's bytes and their text; more than this many would
// add memory for little speed.
constexpr int mostThreads = 8;

// What a decoded text takes: its stores and the forms of its line breaks.
qint64 footprint(const DecodedText &text)
{
    return text.narrow.size() + 2 * text.text.size() + qint64(text.breakKinds.size());
}

// Decodes a large file's pieces on every core, each read where it lies.
// nullopt when stopped; sets `shrunk` when the file lost bytes meanwhile.
// The pieces do not tell what their line breaks take until they are joined:
// a text past the limit is refused then.
std::optional<DecodedText> readParallel(int fd, qint64 total, const QString &path,
                                        const TextFile::ReadProgress &progress,
                                        const TextFile::ReadLimits &limits, bool &shrunk)
{
    const auto source = [&](qint64 offset, char *into, qsizetype size) {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, into + done, std::size_t(size - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                cannotOpen(path);
            if (n == 0)
                break;
            done += n;
        }
        return done;
    };
    bool stopped = false;
    const auto goOn = [&](qint64 done) { return !(stopped = !progress(done, total)); };
    std::optional<DecodedText> text = TextFileCodec::decodeParallel(
        total, source, std::clamp(QThread::idealThreadCount(), 1, mostThreads), goOn);
    shrunk = !text && !stopped;
    if (text && footprint(*text) > limits.memory)
        cannotOpen(path);
    return text;
}

// Reads and decodes a regular file piece by piece, so that the file's bytes
// and its text are never in memory whole at the same time. Text that turns
// out not to be Unicode is read once more as Windows-1252. What the text and
// the forms of its line breaks take, with the most the rest may take, stays
// within the limit as the reading goes on.
std::optional<DecodedText> readDecoding(QFile &file, const QString &path,
                                        const TextFile::ReadProgress &progress,
                                        const TextFile::ReadLimits &limits)
{
    // What the file held when it was opened; growth meanwhile is not read,
    // and a file that shrinks ends where its reads end.
    const qint64 total = file.size();
    if (total >= parallelFrom) {
        bool shrunk = false;
        std::optional<DecodedText> text =
            readParallel(file.handle(), total, path, progress, limits, shrunk);
        if (!shrunk)
            return text;
    }
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
        if (!file.seek(0))
            cannotOpen(path);
        PieceDecoder decoder(encoding, total);
        for (qint64 done = 0;;) {
            if (!progress(done, total))
                return std::nullopt;
            const qint64 n =
                file.read(decoder.space(), std::min(PieceDecoder::MaxPiece, total - done));
            if (n < 0)
                cannotOpen(path);
            done += n;
            if (!decoder.add(qsizetype(n)))
                break;
            if (decoder.footprint() + 2 * (total - done) > limits.memory)
                cannotOpen(path);
            if (n == 0)
                return decoder.finish();
        }
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

// Reads a stream, which has no size to plan for, whole and then decodes it.
// Waits in poll() with `stop`'s descriptor beside the stream's, so that a
// FIFO without a writer never holds the reader once the load is stopped.
std::optional<DecodedText> readStream(int fd, const QString &path,
                                      const TextFile::ReadProgress &progress,
                                      const TextFile::ReadLimits &limits,
                                      const TextFile::ReadStop *stop)
{
    QByteArray bytes;
    QByteArray buffer(PieceDecoder::MaxPiece, Qt::Uninitialized);
    qint64 crs = 0;
    qint64 lfs = 0;
    for (;;) {
        if (!progress(bytes.size(), 0) || (stop && stop->stopped()))
            return std::nullopt;
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop ? stop->descriptor() : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            cannotOpen(path);
        }
        if (fds[1].revents)
            continue;
        const ssize_t n = ::read(fd, buffer.data(), std::size_t(buffer.size()));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            cannotOpen(path);
        }
        if (n == 0)
            break;
        // The bytes and, while they are decoded, their text are held together,
        // and with CR and LF both a form for each line break.
        const qint64 size = bytes.size() + n;
        crs += std::count(buffer.constData(), buffer.constData() + n, '\r');
        lfs += std::count(buffer.constData(), buffer.constData() + n, '\n');
        const qint64 forms = crs > 0 && lfs > 0 ? crs + lfs : 0;
        if (size > limits.length || size * 3 + forms > limits.memory)
            cannotOpen(path);
        bytes.append(buffer.constData(), qsizetype(n));
    }
    buffer = QByteArray();
    return TextFileCodec::decode(std::move(bytes));
}

} // namespace

namespace TextFile {

qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    }
    return -1;
}

ReadLimits ReadLimits::current()
{
    ReadLimits limits;
    const qint64 memory = availableMemory();
    if (memory >= 0)
        limits.memory = memory;
    return limits;
}

ReadStop::ReadStop() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ReadStop::stop()
{
    m_stopped = true;
    const quint64 one = 1;
    // Fails only when the counter is full, which wakes the reader as well.
    [[maybe_unused]] const ssize_t written = m_wake ? ::write(m_wake.get(), &one, sizeof one) : 0;
}

DecodedText readFile(const QString &path)
{
    return *readFile(path, [](qint64, qint64) { return true; });
}

std::optional<DecodedText> readFile(const QString &path, const ReadProgress &progress,
                                    const ReadLimits &limits, const ReadStop *stop)
{
    // O_NONBLOCK, so that opening a FIFO without a writer does not wait.
    UniqueFd file(
        ::open(encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!file || ::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode))
        cannotOpen(path);
    if (!S_ISREG(st.st_mode))
        return readStream(file.get(), path, progress, limits, stop);
    // No decoding yields more characters than bytes, so a file within the
    // limits always fits; a larger one is refused before anything is allocated.
    if (st.st_size > limits.length || st.st_size * 2 > limits.memory)
        cannotOpen(path);
    QFile qfile;
    if (!qfile.open(file.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        cannotOpen(path);
    file.release();
    return readDecoding(qfile, path, progress, limits);
}

bool isReadOnly(const QString &path)
{
    // Root passes every access() check, yet a file without its owner's write
    // bit is meant to be read-only.
    struct stat st;
    return ::stat(encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           !(st.st_mode & S_IWUSR);
}

EncodedText writeFile(const QString &path, QStringView text, const TextFormat &format)
{
    const TextRun run{text, format.lineBreak};
    return writeFile(path, std::span(&run, 1), format);
}

EncodedText writeFile(const QString &path, std::span<const TextRun> runs, const TextFormat &format,
                      bool encodable)
{
    EncodedText written;
    writeKeepingFile(path, [&](const ByteWriter &write) {
        bool ok = true;
        written = TextFileCodec::encode(
            runs, format, [&](const char *bytes, qsizetype size) { ok = ok && write(bytes, size); },
            encodable);
        return ok;
    });
    return written;
}

} // namespace TextFile

} // namespace zw
