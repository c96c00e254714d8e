// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/TextTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zw {

struct EncodedText
{
    QByteArray bytes;            // empty when they went to a ByteSink
    TextFormat format;           // the format actually written
    bool fellBackToUtf8 = false; // the 8-bit encoding could not hold every character
};

// Bytes to text and back; what reads and writes the files is TextFile.h.
namespace TextFileCodec {

constexpr qint64 MaxLength = MaxTextLength;

// Bytes with a UTF-16 or UTF-32 byte-order mark, and UTF-16 without one whose
// first bytes leave no doubt, decode as those; the rest as UTF-8 when they
// mostly are, else as Windows-1252. Every form gives its bytes back on encode.
DecodedText decode(QByteArray bytes);
// False when `format` is 8-bit and some character has no byte there.
bool canEncode(std::span<const TextRun> runs, const TextFormat &format);
EncodedText encode(std::span<const TextRun> runs, const TextFormat &format);
// One run whose line breaks all take format.lineBreak.
EncodedText encode(QStringView text, const TextFormat &format);

// Takes the encoded bytes piece by piece.
using ByteSink = std::function<void(const char *bytes, qsizetype size)>;
// The same as encode(), the bytes handed to `sink` in pieces of about a MiB
// instead of gathered, so they are never held whole. With `encodable`, the
// caller has seen canEncode() hold, and the check is not made a second time.
EncodedText encode(std::span<const TextRun> runs, const TextFormat &format, const ByteSink &sink,
                   bool encodable = false);

// Decodes bytes that come piece by piece as `encoding`, so that neither the
// bytes nor a second copy of the text are ever held whole. A character or a
// CR LF cut by a piece's end waits for the next piece. With Utf8 the first
// bytes decide, as in decode(), whether they are UTF-16 or UTF-32 instead.
class PieceDecoder
{
public:
    static constexpr qsizetype MaxPiece = 512 * 1024;

    // `total`: how many bytes there are at most; `piece`: at most in each
    // piece, at least 4.
    PieceDecoder(TextEncoding encoding, qint64 total, qsizetype piece = MaxPiece);
    ~PieceDecoder();
    PieceDecoder(const PieceDecoder &) = delete;
    PieceDecoder &operator=(const PieceDecoder &) = delete;

    // Room for the next piece: `piece` bytes, or `total` when fewer.
    char *space();
    // Decodes the `size` bytes just put into space(); 0 ends the bytes.
    // False once they turn out not to be UTF-8 (or the UTF-16 or UTF-32 they
    // looked like), which ends this decoder: the caller starts again as
    // Windows-1252.
    bool add(qsizetype size);
    // The bytes the text and its line breaks take so far.
    qint64 footprint() const;
    // After add(0) has held.
    DecodedText finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Reads `size` bytes at `offset` into `into` and returns how many it read,
// fewer only where the bytes end; throws when they cannot be read.
using ByteSource = std::function<qsizetype(qint64 offset, char *into, qsizetype size)>;
// Asked between pieces with how many bytes are decoded; false stops.
using DecodeProgress = std::function<bool(qint64 done)>;

// Decodes `total` bytes from `source` on up to `threads` threads, the calling
// one among them, each taking whole pieces of `piece` bytes (at least 4). The
// result is the one a PieceDecoder gives that is fed the same bytes in pieces
// of `piece`, the format decided as there. `progress` is asked on the calling
// thread. nullopt when it answered false, or when `source` had fewer than
// `total` bytes.
std::optional<DecodedText> decodeParallel(qint64 total, const ByteSource &source, int threads,
                                          const DecodeProgress &progress,
                                          qsizetype piece = PieceDecoder::MaxPiece);

} // namespace TextFileCodec
} // namespace zw
