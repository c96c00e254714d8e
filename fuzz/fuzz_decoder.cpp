// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding then encoding gives back every byte: whatever the guess (UTF-8,
// UTF-16, UTF-32 or Windows-1252), stray bytes, BOMs and each line break's
// own form survive. Decoding the same bytes in pieces, as a file is read,
// gives the same text, and decoding those pieces apart and joining them, as a
// large file is read, gives exactly what one decoder fed them in turn gives.
#include "files/TextFileCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Pieces of 1 to 16 bytes, as the first byte says.
qsizetype pieceSize(const QByteArray &bytes)
{
    return bytes.isEmpty() ? 1 : 1 + uchar(bytes[0]) % 16;
}

zw::DecodedText decodeInPieces(const QByteArray &bytes, qsizetype piece)
{
    for (const zw::TextEncoding encoding :
         {zw::TextEncoding::Utf8, zw::TextEncoding::Windows1252}) {
        zw::TextFileCodec::PieceDecoder decoder(encoding, bytes.size(),
                                                std::max<qsizetype>(piece, 4));
        for (qsizetype at = 0;; at += piece) {
            const qsizetype n = std::clamp<qsizetype>(bytes.size() - at, 0, piece);
            std::memcpy(decoder.space(), bytes.constData() + at, std::size_t(n));
            if (!decoder.add(n))
                break;
            if (n == 0)
                return decoder.finish();
        }
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const zw::DecodedText decoded = zw::TextFileCodec::decode(bytes);
    if (decoded.text.size() > bytes.size() ||
        (!decoded.breakKinds.empty() &&
         qsizetype(decoded.breakKinds.size()) != decoded.text.count(u'\n')))
        std::abort();
    const zw::TextRun run{decoded.text, decoded.format.lineBreak,
                          decoded.breakKinds.empty() ? nullptr : decoded.breakKinds.data()};
    const zw::EncodedText encoded = zw::TextFileCodec::encode(std::span(&run, 1), decoded.format);
    if (encoded.fellBackToUtf8 || encoded.bytes != bytes)
        std::abort();
    const zw::DecodedText pieces = decodeInPieces(bytes, pieceSize(bytes));
    if (!(pieces.format == decoded.format) || pieces.whole() != decoded.text ||
        pieces.breakKinds != decoded.breakKinds)
        std::abort();

    // The parallel decode takes pieces of at least 4 bytes; on the calling
    // thread alone, its cuts and joins are still those of many threads.
    const qsizetype piece = std::max<qsizetype>(4, pieceSize(bytes));
    const zw::DecodedText one = piece == pieceSize(bytes) ? pieces : decodeInPieces(bytes, piece);
    const auto source = [&bytes](qint64 offset, char *into, qsizetype n) {
        n = std::clamp<qsizetype>(bytes.size() - qsizetype(offset), 0, n);
        std::memcpy(into, bytes.constData() + offset, std::size_t(n));
        return n;
    };
    const std::optional<zw::DecodedText> parallel = zw::TextFileCodec::decodeParallel(
        bytes.size(), source, 1, [](qint64) { return true; }, piece);
    if (!parallel || !(parallel->format == one.format) || parallel->narrow != one.narrow ||
        parallel->text != one.text || parallel->breakKinds != one.breakKinds ||
        parallel->stretches.size() != one.stretches.size())
        std::abort();
    for (std::size_t i = 0; i < one.stretches.size(); ++i) {
        if (parallel->stretches[i].narrow != one.stretches[i].narrow ||
            parallel->stretches[i].length != one.stretches[i].length)
            std::abort();
    }
    return 0;
}
