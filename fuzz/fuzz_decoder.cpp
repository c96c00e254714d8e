// Decoding then encoding gives back every byte: whatever the guess, stray
// bytes, BOMs and each line break's own form survive.
#include "files/TextFileCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const zw::DecodedText decoded = zw::TextFileCodec::decode(bytes);
    if (decoded.text.size() > bytes.size() ||
        (!decoded.breakKinds.empty() && decoded.breakKinds.size() != decoded.breaks.size()))
        std::abort();
    const zw::TextRun run{decoded.text, decoded.format.lineBreak,
                          decoded.breakKinds.empty() ? nullptr : decoded.breakKinds.data()};
    const zw::EncodedText encoded = zw::TextFileCodec::encode(std::span(&run, 1), decoded.format);
    if (encoded.fellBackToUtf8 || encoded.bytes != bytes)
        std::abort();
    return 0;
}
