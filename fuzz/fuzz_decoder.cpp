// Decoding then encoding gives back every byte: whatever the guess, stray
// bytes, BOMs and each line break's own form survive. Decoding the same bytes
// in pieces, as a file is read, gives the same text.
#include "files/TextFileCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Pieces of 1 to 16 bytes, as the first byte says.
zw::DecodedText decodeInPieces(const QByteArray &bytes)
{
    const qsizetype piece = bytes.isEmpty() ? 1 : 1 + uchar(bytes[0]) % 16;
    for (const zw::TextEncoding encoding :
         {zw::TextEncoding::Utf8, zw::TextEncoding::Windows1252}) {
        zw::TextFileCodec::PieceDecoder decoder(encoding, bytes.size());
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
    const zw::DecodedText pieces = decodeInPieces(bytes);
    if (!(pieces.format == decoded.format) || pieces.whole() != decoded.text ||
        pieces.breakKinds != decoded.breakKinds)
        std::abort();
    return 0;
}
