#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zw {

// How a text file was stored, so that saving writes it back the same way.
enum class TextEncoding
{
    Utf8,
    Windows1252
};
enum class LineBreak
{
    Lf,
    CrLf,
    Cr
};

struct TextFormat
{
    TextEncoding encoding = TextEncoding::Utf8;
    bool bom = false;
    LineBreak lineBreak = LineBreak::Lf;

    friend bool operator==(const TextFormat &, const TextFormat &) = default;
};

// One byte per character for most text, in half the memory: the characters
// of Windows-1252, its five holes as their C1 code points.
char16_t narrowChar(uchar byte);
// Writes `size` narrow bytes to `out` as UTF-16.
void widen(const char *narrow, qsizetype size, char16_t *out);

// A stretch of decoded text, held in DecodedText::narrow or ::text.
struct TextStretch
{
    bool narrow;
    quint32 length;
};

struct DecodedText
{
    // The characters, every line break as one '\n'. Without `stretches` the
    // whole text is `text`. With them (a file read from disk), the stretches
    // whose characters all have a narrow byte are in `narrow`, the others in
    // `text`, each store in the stretches' order.
    QString text;
    QByteArray narrow;
    std::vector<TextStretch> stretches;
    std::vector<quint32> breaks;       // where the '\n' stand in the whole text
    std::vector<LineBreak> breakKinds; // the form of each; empty when all are format.lineBreak
    TextFormat format;                 // lineBreak: the dominant form

    qsizetype length() const { return text.size() + narrow.size(); }
    QString whole() const;
};

// A stretch of text to encode. Each '\n' in it is written as its own form:
// lineBreaks[n] for the n-th one when given, else lineBreak. With `narrow`
// set, the characters are its narrow bytes and `text` is empty.
struct TextRun
{
    QStringView text;
    LineBreak lineBreak = LineBreak::Lf;
    const LineBreak *lineBreaks = nullptr;
    QByteArrayView narrow = {};
};

struct EncodedText
{
    QByteArray bytes;            // empty after writeFile, which writes them in pieces
    TextFormat format;           // the format actually written
    bool fellBackToUtf8 = false; // the 8-bit encoding could not hold every character
};

// Reads and writes whole text files. No widgets: the text area only hands
// over its text.
namespace TextFileCodec {

// The longest text the program's signed 32-bit positions can address.
constexpr qint64 MaxLength = 0x7FFFFFFF;

DecodedText decode(QByteArray bytes);
// False when `format` is 8-bit and some character has no byte there.
bool canEncode(std::span<const TextRun> runs, const TextFormat &format);
EncodedText encode(std::span<const TextRun> runs, const TextFormat &format);
// One run whose line breaks all take format.lineBreak.
EncodedText encode(QStringView text, const TextFormat &format);

// What a load may take: its bytes within the positions, its text within the
// memory the system has to spare.
struct ReadLimits
{
    qint64 length = MaxLength;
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
    ~ReadStop();
    ReadStop(const ReadStop &) = delete;
    ReadStop &operator=(const ReadStop &) = delete;

    void stop();
    bool stopped() const { return m_stopped; }
    int descriptor() const { return m_fd; }

private:
    int m_fd;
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

} // namespace TextFileCodec
} // namespace zw
