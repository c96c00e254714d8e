// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextFileCodec.h"
#include "core/UniqueFd.h"

#include <QString>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <span>

namespace zw {

// Reads and writes whole text files through the codec. No widgets: the text
// area only hands over its text.
namespace TextFile {

// What a load may take: its bytes within the positions, its text within the
// memory the system has to spare.
struct ReadLimits
{
    qint64 length = TextFileCodec::MaxLength;
    qint64 memory = std::numeric_limits<qint64>::max() / 4;

    // The memory figure from MemAvailable.
    static ReadLimits current();
};
// MemAvailable in bytes, -1 when the system does not tell.
qint64 availableMemory();

// Stops a read from another thread, also one waiting for a stream's bytes.
class ReadStop
{
public:
    ReadStop();

    void stop();
    bool stopped() const { return m_stopped; }
    // Readable once stopped.
    int descriptor() const { return m_wake.get(); }

private:
    UniqueFd m_wake;
    std::atomic<bool> m_stopped{false};
};

// Throws PlatformError "Datei %s kann nicht geöffnet werden", also for a file
// beyond the limits.
DecodedText readFile(const QString &path);
// The same, reading in pieces and telling `progress` how many bytes of how
// many are read (0 for a stream); nullopt when `progress` answers false or
// `stop` is stopped.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;
std::optional<DecodedText> readFile(const QString &path, const ReadProgress &progress,
                                    const ReadLimits &limits = ReadLimits::current(),
                                    const ReadStop *stop = nullptr);
// A regular file without its owner's write bit, which saving refuses.
bool isReadOnly(const QString &path);
// Writes through writeKeepingFile (FileWriter.h), which keeps the file's owner,
// links and attributes and its old content on any failure. Throws PlatformError
// "Datei %s kann nicht erstellt werden" or "Das Speichern des Streams ist mißlungen".
// With `encodable`, the caller has seen canEncode() hold, and the check is not
// made a second time.
EncodedText writeFile(const QString &path, std::span<const TextRun> runs, const TextFormat &format,
                      bool encodable = false);
EncodedText writeFile(const QString &path, QStringView text, const TextFormat &format);

} // namespace TextFile
} // namespace zw
