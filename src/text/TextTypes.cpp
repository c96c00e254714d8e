// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextTypes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zw {

// 0x80-0x9F. The five holes of Windows-1252 keep their C1 code point so that
// every byte survives a load and save unchanged.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Filled at compile time: each byte first maps to the code point of the same number, then
// 0x80-0x9F are overwritten from cp1252High. Byte 0xE9 stays 0x00E9, while 0x80 becomes 0x20AC.
constexpr std::array<char16_t, 256> narrowTable = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = char16_t(b);
    for (int i = 0; i < 32; ++i)
        t[0x80 + i] = cp1252High[i];
    return t;
}();

char16_t narrowChar(uchar byte)
{
    return narrowTable[byte];
}

void widen(const char *narrow, qsizetype size, char16_t *out)
{
    const auto *p = reinterpret_cast<const uchar *>(narrow);
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The mask keeps the top three bits, which are 100 for 0x80-0x9F alone: 0x9F gives 0x80, but
    // 0xA0 gives 0xA0.
    const __m128i c1Mask = _mm_set1_epi8(char(0xE0));
    const __m128i c1 = _mm_set1_epi8(char(0x80));
    for (; size - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Only 0x80-0x9F stand for other code points.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, c1Mask), c1))) {
            for (int k = 0; k < 16; ++k)
                out[i + k] = narrowTable[p[i + k]];
            continue;
        }
        // A zero byte after each text byte makes a little-endian UTF-16 unit of the same value;
        // the low eight bytes come first, then the high eight.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < size; ++i)
        out[i] = narrowTable[p[i]];
}

// Joins the two stores in stretch order, each with its own read position. Stretches of narrow 3,
// wide 2, narrow 1 take narrow bytes 0-2, text units 0-1, then narrow byte 3.
QString DecodedText::whole() const
{
    if (stretches.empty())
        return text;
    // The memory is not initialised, so the stretch lengths must add up to length(): fewer would
    // leave garbage, more would write past the end.
    QString result(length(), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype narrowAt = 0;
    qsizetype wideAt = 0;
    for (const TextStretch &stretch : stretches) {
        if (stretch.narrow) {
            widen(narrow.constData() + narrowAt, stretch.length, out);
            narrowAt += stretch.length;
        } else {
            std::memcpy(out, text.constData() + wideAt, std::size_t(stretch.length) * 2);
            wideAt += stretch.length;
        }
        out += stretch.length;
    }
    return result;
}

} // namespace zw
