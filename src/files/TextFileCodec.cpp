// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFileCodec.h"

#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zw {
namespace {

using TextFileCodec::ByteSink;

// -1: the character has no Windows-1252 byte.
int toCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    if (c < 0xA0)
        return narrowTable[c] == c ? c : -1;
    for (int i = 0; i < 32; ++i) {
        if (narrowTable[0x80 + i] == c)
            return 0x80 + i;
    }
    return -1;
}

// Which form each '\n' the decoder wrote stood for; where they stand, the
// text tells. The forms are listed one per break only once a second form
// turns up, and then room for the most breaks the bytes can hold is taken at
// once: what is not written of it never becomes resident, and the list is
// never copied to grow.
struct BreakRecorder
{
    explicit BreakRecorder(qsizetype most) : most(most) {}

    qsizetype most;
    std::vector<LineBreak> kinds;
    LineBreak first = LineBreak::Lf;
    qsizetype lf = 0;
    qsizetype crLf = 0;
    qsizetype cr = 0;

    qsizetype count() const { return lf + crLf + cr; }

    void add(LineBreak kind, qsizetype n = 1)
    {
        const qsizetype before = count();
        if (before == 0) {
            first = kind;
        } else if (kinds.empty() && kind != first) {
            kinds.reserve(std::size_t(std::max(most, before + n)));
            kinds.assign(std::size_t(before), first);
        }
        if (!kinds.empty())
            kinds.insert(kinds.end(), std::size_t(n), kind);
        switch (kind) {
        case LineBreak::Lf:
            lf += n;
            break;
        case LineBreak::CrLf:
            crLf += n;
            break;
        case LineBreak::Cr:
            cr += n;
            break;
        }
    }

    LineBreak dominant() const
    {
        if (crLf > 0 && crLf >= lf && crLf >= cr)
            return LineBreak::CrLf;
        return lf >= cr ? LineBreak::Lf : LineBreak::Cr;
    }
};

// Widens the leading bytes that need no decoding (ASCII other than CR) and
// returns how many there were. Most text is such runs, so they go 16 at a time.
qsizetype copyPlainAscii(const uchar *p, const uchar *end, char16_t *out, BreakRecorder &breaks)
{
    const uchar *const start = p;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned stop =
            unsigned(_mm_movemask_epi8(v)) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        unsigned lfMask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)));
        // Storing all 16 is harmless when stopping early: later output overwrites it.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        if (stop)
            lfMask &= (1u << std::countr_zero(stop)) - 1;
        qsizetype lfs = 0;
        for (; lfMask; lfMask &= lfMask - 1)
            ++lfs;
        if (lfs)
            breaks.add(LineBreak::Lf, lfs);
        if (stop)
            return p - start + std::countr_zero(stop);
        p += 16;
        out += 16;
    }
#endif
    while (p < end && *p < 0x80 && *p != '\r') {
        if (*p == '\n')
            breaks.add(LineBreak::Lf);
        *out++ = *p++;
    }
    return p - start;
}

// A file is read as UTF-8 when it has fewer stray bytes (bytes that are not
// part of a valid UTF-8 sequence) than valid multi-byte sequences, a BOM
// counting as one, and the stray bytes never ran more than strayLead ahead of
// them on the way; else, or with strays and no multi-byte sequence at all, as
// Windows-1252. In UTF-8 a stray byte b is kept as the lone surrogate
// U+DC00 + b, which encodes back to b. A character cut short by the file's
// end is a cut file, not a sign of another encoding: its bytes are strays
// that do not count, unless nothing else in the file is multi-byte.
constexpr qint64 strayLead = 8;

struct Utf8Tally
{
    qint64 valid = 0; // multi-byte sequences
    qint64 stray = 0;
    // How far the strays may run ahead: a piece of the bytes decoded on its
    // own does not know what came before it, so it only notes `peak`, the
    // farthest they ran ahead within it.
    qint64 lead = strayLead;
    qint64 peak = std::numeric_limits<qint64>::min();

    // True once the strays have run too far ahead.
    bool addStray()
    {
        ++stray;
        peak = std::max(peak, stray - valid);
        return stray > valid + lead;
    }
    bool isUtf8() const { return stray < valid || (stray == 0 && (valid > 0 || !cutTail)); }

    bool cutTail = false;
};

// Whether [p, end) is the start of a UTF-8 sequence that `end` cuts short.
bool isCutSequence(const uchar *p, const uchar *end)
{
    const uchar b = *p;
    const qsizetype need = b >= 0xC2 && b <= 0xDF   ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
    if (end - p >= need)
        return false;
    const uchar lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const uchar hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    for (const uchar *q = p + 1; q < end; ++q) {
        if (*q < (q == p + 1 ? lo : 0x80) || *q > (q == p + 1 ? hi : 0xBF))
            return false;
    }
    return true;
}

// Decodes into `out`, which has room for one unit per input byte; returns the
// number of units written, or -1 once the stray bytes have run ahead.
// `fileEnd`: `end` is the end of the file, not of a piece.
template <bool Utf8>
qsizetype decodeInto(const uchar *p, const uchar *end, char16_t *out, BreakRecorder &breaks,
                     Utf8Tally &tally, bool fileEnd)
{
    char16_t *const start = out;
    while (p < end) {
        const qsizetype plain = copyPlainAscii(p, end, out, breaks);
        p += plain;
        out += plain;
        if (p == end)
            break;
        const uchar b = *p;
        if (b == '\r') {
            const bool crLf = p + 1 < end && p[1] == '\n';
            breaks.add(crLf ? LineBreak::CrLf : LineBreak::Cr);
            *out++ = u'\n';
            p += crLf ? 2 : 1;
            continue;
        }
        if constexpr (!Utf8) {
            *out++ = narrowTable[b];
            ++p;
            continue;
        }
        // Bounds of the second byte exclude overlong forms, surrogates and
        // anything above U+10FFFF.
        const auto cont = [](uchar c, uchar lo = 0x80, uchar hi = 0xBF) {
            return c >= lo && c <= hi;
        };
        const qsizetype left = end - p;
        if (b >= 0xC2 && b <= 0xDF && left >= 2 && cont(p[1])) {
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && left >= 3 &&
                   cont(p[1], b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && cont(p[2])) {
            *out++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && left >= 4 &&
                   cont(p[1], b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && cont(p[2]) &&
                   cont(p[3])) {
            const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
            p += 4;
        } else if (fileEnd && isCutSequence(p, end)) {
            tally.cutTail = true;
            while (p < end)
                *out++ = char16_t(0xDC00 | *p++);
            break;
        } else {
            if (tally.addStray())
                return -1;
            *out++ = char16_t(0xDC00 | b);
            ++p;
            continue;
        }
        ++tally.valid;
    }
    return out - start;
}

// UTF-16 and UTF-32: the unit's size in bytes and its byte order.
constexpr bool isWide(TextEncoding e)
{
    return e == TextEncoding::Utf16Le || e == TextEncoding::Utf16Be || e == TextEncoding::Utf32Le ||
           e == TextEncoding::Utf32Be;
}

constexpr int unitBytes(TextEncoding e)
{
    return e == TextEncoding::Utf32Le || e == TextEncoding::Utf32Be ? 4 : 2;
}

template <int Size, bool Big> char32_t unitAt(const uchar *p)
{
    if constexpr (Size == 2)
        return Big ? char32_t(p[0]) << 8 | p[1] : char32_t(p[1]) << 8 | p[0];
    else if constexpr (Big)
        return char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3];
    else
        return char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0];
}

char32_t unitAt(TextEncoding e, const uchar *p)
{
    switch (e) {
    case TextEncoding::Utf16Be:
        return unitAt<2, true>(p);
    case TextEncoding::Utf32Le:
        return unitAt<4, false>(p);
    case TextEncoding::Utf32Be:
        return unitAt<4, true>(p);
    default:
        return unitAt<2, false>(p);
    }
}

// The byte-order mark of a UTF-16 or UTF-32 file.
std::string_view markOf(TextEncoding e)
{
    using namespace std::string_view_literals;
    switch (e) {
    case TextEncoding::Utf16Le:
        return "\xFF\xFE"sv;
    case TextEncoding::Utf16Be:
        return "\xFE\xFF"sv;
    case TextEncoding::Utf32Le:
        return "\xFF\xFE\0\0"sv;
    case TextEncoding::Utf32Be:
        return "\0\0\xFE\xFF"sv;
    default:
        return "\xEF\xBB\xBF"sv;
    }
}

// Decodes whole units of UTF-16 or UTF-32 into `out`, which has room for one
// unit per two bytes; returns the number of units written, or -1 at a UTF-32
// unit that is no character. UTF-16 keeps every unit, a lone surrogate too,
// so that it encodes back to its bytes.
template <int Size, bool Big>
qsizetype decodeWideInto(const uchar *p, const uchar *end, char16_t *out, BreakRecorder &breaks)
{
    char16_t *const start = out;
    for (; end - p >= Size; p += Size) {
        const char32_t u = unitAt<Size, Big>(p);
        if (u == u'\n' || u == u'\r') {
            const bool crLf =
                u == u'\r' && end - p >= 2 * Size && unitAt<Size, Big>(p + Size) == u'\n';
            breaks.add(u == u'\n' ? LineBreak::Lf : crLf ? LineBreak::CrLf : LineBreak::Cr);
            *out++ = u'\n';
            if (crLf)
                p += Size;
        } else if constexpr (Size == 2) {
            *out++ = char16_t(u);
        } else if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
            return -1;
        } else if (u >= 0x10000) {
            *out++ = QChar::highSurrogate(u);
            *out++ = QChar::lowSurrogate(u);
        } else {
            *out++ = char16_t(u);
        }
    }
    return out - start;
}

qsizetype decodeWideInto(TextEncoding e, const uchar *p, const uchar *end, char16_t *out,
                         BreakRecorder &breaks)
{
    switch (e) {
    case TextEncoding::Utf16Be:
        return decodeWideInto<2, true>(p, end, out, breaks);
    case TextEncoding::Utf32Le:
        return decodeWideInto<4, false>(p, end, out, breaks);
    case TextEncoding::Utf32Be:
        return decodeWideInto<4, true>(p, end, out, breaks);
    default:
        return decodeWideInto<2, false>(p, end, out, breaks);
    }
}

// How many of the first bytes decide whether a file without a mark is UTF-16.
constexpr qsizetype sniffBytes = 4096;

struct WideForm
{
    TextEncoding encoding;
    bool bom;
};

// Whether bytes are UTF-16 or UTF-32 (nullopt: neither), from the first
// min(total, sniffBytes) of them and how many there are in all. UTF-32 and
// UTF-16 with a mark need a whole number of units; UTF-16 without one only
// where there is no doubt: most bytes of one lane zero and few of the other,
// and every surrogate in its pair.
std::optional<WideForm> wideForm(const uchar *head, qsizetype size, qint64 total)
{
    const auto startsWith = [&](TextEncoding e) {
        const std::string_view mark = markOf(e);
        return size >= qsizetype(mark.size()) && std::memcmp(head, mark.data(), mark.size()) == 0;
    };
    for (const TextEncoding e : {TextEncoding::Utf32Le, TextEncoding::Utf32Be,
                                 TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (total % unitBytes(e) == 0 && startsWith(e))
            return WideForm{e, true};
    }
    if (total % 2 != 0 || startsWith(TextEncoding::Utf8))
        return std::nullopt;
    const qsizetype units = size / 2;
    if (units < 2)
        return std::nullopt;
    qsizetype zeroFirst = 0;
    qsizetype zeroSecond = 0;
    for (qsizetype i = 0; i < units; ++i) {
        zeroFirst += head[2 * i] == 0;
        zeroSecond += head[2 * i + 1] == 0;
    }
    TextEncoding e;
    if (zeroSecond * 2 > units && zeroFirst * 4 < units)
        e = TextEncoding::Utf16Le;
    else if (zeroFirst * 2 > units && zeroSecond * 4 < units)
        e = TextEncoding::Utf16Be;
    else
        return std::nullopt;
    for (qsizetype i = 0; i < units; ++i) {
        const char32_t u = unitAt(e, head + 2 * i);
        if (QChar::isLowSurrogate(u))
            return std::nullopt;
        if (!QChar::isHighSurrogate(u))
            continue;
        // A pair may be cut by the end of what was looked at, not by the end of the file.
        if (i + 1 == units) {
            if (size == total)
                return std::nullopt;
            break;
        }
        if (!QChar::isLowSurrogate(unitAt(e, head + 2 * ++i)))
            return std::nullopt;
    }
    return WideForm{e, false};
}

std::string_view lineBreakBytes(LineBreak lb)
{
    switch (lb) {
    case LineBreak::CrLf:
        return "\r\n";
    case LineBreak::Cr:
        return "\r";
    case LineBreak::Lf:
        break;
    }
    return "\n";
}

// Length of the leading run of ASCII other than '\n'; copied to `out` as bytes
// unless `out` is null.
qsizetype plainAsciiRun(const char16_t *p, const char16_t *end, char *out)
{
    const char16_t *const start = p;
#if defined(__SSE2__)
    const __m128i highBits = _mm_set1_epi16(short(0xFF80));
    const __m128i nl = _mm_set1_epi16('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i special = _mm_or_si128(
            _mm_cmpeq_epi16(v, nl),
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, highBits), zero), _mm_set1_epi16(-1)));
        const unsigned stop = unsigned(_mm_movemask_epi8(special));
        if (out)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
        if (stop) {
            const qsizetype n = std::countr_zero(stop) / 2;
            return p - start + n;
        }
        p += 8;
        if (out)
            out += 8;
    }
#endif
    while (p < end && *p < 0x80 && *p != u'\n') {
        if (out)
            *out++ = char(*p);
        ++p;
    }
    return p - start;
}

// Bytes go out in pieces of this size, so that a save never holds the whole
// file's bytes in memory.
constexpr qsizetype chunkBytes = 1 << 20;
// Room past a full piece: one character's bytes, and what the bulk ASCII copy
// may store beyond the characters it counts.
constexpr qsizetype chunkSlack = 16;

// True when every character has a Windows-1252 byte.
bool fitsCp1252(std::span<const TextRun> runs)
{
    for (const TextRun &run : runs) {
        if (!run.narrow.isEmpty())
            continue; // narrow bytes are Windows-1252 bytes
        const char16_t *p = run.text.utf16();
        const char16_t *const end = p + run.text.size();
        while (p < end) {
            p += plainAsciiRun(p, end, nullptr);
            if (p == end)
                break;
            const char16_t c = *p++;
            if (c != u'\n' && toCp1252(c) < 0)
                return false;
        }
    }
    return true;
}

// One pass over the runs; each full piece of bytes goes to `sink`. For
// Windows-1252 every character must fit (fitsCp1252).
// Narrow runs are widened this many characters at a time on their way out.
constexpr qsizetype widenBlock = 4096;

// Hands each run's UTF-16 units to `encodeUnits` in order, narrow runs
// widened a block at a time.
template <typename Encode> void forEachUnits(std::span<const TextRun> runs, Encode &encodeUnits)
{
    std::array<char16_t, widenBlock> wide;
    for (const TextRun &run : runs) {
        qsizetype breakIndex = 0;
        if (run.narrow.isEmpty()) {
            const char16_t *p = run.text.utf16();
            encodeUnits(run, p, p + run.text.size(), breakIndex);
            continue;
        }
        for (qsizetype at = 0; at < run.narrow.size(); at += widenBlock) {
            const qsizetype n = std::min(widenBlock, run.narrow.size() - at);
            widen(run.narrow.data() + at, n, wide.data());
            encodeUnits(run, wide.data(), wide.data() + n, breakIndex);
        }
    }
}

template <bool Utf8> void encodeRuns(std::span<const TextRun> runs, bool bom, const ByteSink &sink)
{
    std::vector<char> buffer(std::size_t(chunkBytes + chunkSlack));
    char *const begin = buffer.data();
    char *const full = begin + chunkBytes;
    char *out = begin;
    if (Utf8 && bom) {
        std::memcpy(out, "\xEF\xBB\xBF", 3);
        out += 3;
    }
    // A high surrogate that ends one run waits for the low one that may start
    // the next: pieces of the text can part a pair that the text holds whole.
    char16_t pendingHigh = 0;
    const auto putThreeBytes = [&](char32_t c) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    };
    const auto putFourBytes = [&](char32_t c) {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    };
    // Encodes [p, end) of `run`; breakIndex counts the run's breaks written.
    const auto encodeUnits = [&](const TextRun &run, const char16_t *p, const char16_t *const end,
                                 qsizetype &breakIndex) {
        if (Utf8 && pendingHigh && p < end) {
            if (out >= full) {
                sink(begin, out - begin);
                out = begin;
            }
            if (QChar::isLowSurrogate(*p))
                putFourBytes(QChar::surrogateToUcs4(pendingHigh, *p++));
            else
                putThreeBytes(QChar::ReplacementCharacter);
            pendingHigh = 0;
        }
        while (p < end) {
            if (out >= full) {
                sink(begin, out - begin);
                out = begin;
            }
            const qsizetype plain = plainAsciiRun(p, std::min(end, p + (full - out)), out);
            p += plain;
            out += plain;
            if (p == end || out >= full)
                continue;
            char32_t c = *p++;
            if (c == u'\n') {
                const LineBreak lb = run.lineBreaks ? run.lineBreaks[breakIndex] : run.lineBreak;
                ++breakIndex;
                const std::string_view bytes = lineBreakBytes(lb);
                std::memcpy(out, bytes.data(), bytes.size());
                out += bytes.size();
            } else if constexpr (!Utf8) {
                *out++ = char(toCp1252(char16_t(c)));
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
                putFourBytes(QChar::surrogateToUcs4(char16_t(c), *p++));
            } else if (QChar::isHighSurrogate(c) && p == end) {
                pendingHigh = char16_t(c);
            } else {
                if (c >= 0xDC80 && c <= 0xDCFF) {
                    *out++ = char(c - 0xDC00); // a stray byte as it was read
                    continue;
                }
                if (QChar::isSurrogate(c))
                    c = QChar::ReplacementCharacter; // any other lone one has no UTF-8 form
                putThreeBytes(c);
            }
        }
    };
    forEachUnits(runs, encodeUnits);
    if (Utf8 && pendingHigh) {
        if (out >= full) {
            sink(begin, out - begin);
            out = begin;
        }
        putThreeBytes(QChar::ReplacementCharacter);
    }
    if (out > begin)
        sink(begin, out - begin);
}

template <int Size, bool Big> char *putUnit(char *out, char32_t u)
{
    for (int i = 0; i < Size; ++i)
        *out++ = char(u >> (8 * (Big ? Size - 1 - i : i)));
    return out;
}

// UTF-16 writes each unit as it is, so a lone surrogate read from a file goes
// back as it came; UTF-32 joins each pair and writes any lone one as U+FFFD.
template <int Size, bool Big>
void encodeWideRuns(std::span<const TextRun> runs, bool bom, const ByteSink &sink)
{
    std::vector<char> buffer(std::size_t(chunkBytes + chunkSlack));
    char *const begin = buffer.data();
    char *const full = begin + chunkBytes;
    char *out = begin;
    if (bom)
        out = putUnit<Size, Big>(out, 0xFEFF);
    // A pair may be parted by the end of a run.
    char16_t high = 0;
    const auto encodeUnits = [&](const TextRun &run, const char16_t *p, const char16_t *const end,
                                 qsizetype &breakIndex) {
        for (; p < end; ++p) {
            if (out >= full) {
                sink(begin, out - begin);
                out = begin;
            }
            char32_t c = *p;
            if constexpr (Size == 4) {
                if (high) {
                    if (QChar::isLowSurrogate(c)) {
                        out = putUnit<Size, Big>(out, QChar::surrogateToUcs4(high, char16_t(c)));
                        high = 0;
                        continue;
                    }
                    out = putUnit<Size, Big>(out, QChar::ReplacementCharacter);
                    high = 0;
                }
                if (QChar::isHighSurrogate(c)) {
                    high = char16_t(c);
                    continue;
                }
                if (QChar::isSurrogate(c))
                    c = QChar::ReplacementCharacter;
            }
            if (c != u'\n') {
                out = putUnit<Size, Big>(out, c);
                continue;
            }
            const LineBreak lb = run.lineBreaks ? run.lineBreaks[breakIndex] : run.lineBreak;
            ++breakIndex;
            if (lb != LineBreak::Lf)
                out = putUnit<Size, Big>(out, u'\r');
            if (lb != LineBreak::Cr)
                out = putUnit<Size, Big>(out, u'\n');
        }
    };
    forEachUnits(runs, encodeUnits);
    if (high)
        out = putUnit<Size, Big>(out, QChar::ReplacementCharacter);
    if (out > begin)
        sink(begin, out - begin);
}

// The format that will really be written: Windows-1252 falls back to UTF-8
// when a character has no byte there, and has no BOM.
TextFormat formatFor(std::span<const TextRun> runs, const TextFormat &asked, bool &fellBack)
{
    TextFormat format = asked;
    fellBack = false;
    if (format.encoding == TextEncoding::Windows1252) {
        format.bom = false;
        if (!fitsCp1252(runs)) {
            fellBack = true;
            format.encoding = TextEncoding::Utf8;
        }
    }
    return format;
}

void encodeInto(std::span<const TextRun> runs, const TextFormat &format, const ByteSink &sink)
{
    switch (format.encoding) {
    case TextEncoding::Windows1252:
        return encodeRuns<false>(runs, false, sink);
    case TextEncoding::Utf8:
        return encodeRuns<true>(runs, format.bom, sink);
    case TextEncoding::Utf16Le:
        return encodeWideRuns<2, false>(runs, format.bom, sink);
    case TextEncoding::Utf16Be:
        return encodeWideRuns<2, true>(runs, format.bom, sink);
    case TextEncoding::Utf32Le:
        return encodeWideRuns<4, false>(runs, format.bom, sink);
    case TextEncoding::Utf32Be:
        return encodeWideRuns<4, true>(runs, format.bom, sink);
    }
}

void finishDecoded(DecodedText &result, BreakRecorder &breaks, TextEncoding encoding, bool bom)
{
    result.format.encoding = encoding;
    result.format.bom = bom;
    result.format.lineBreak = breaks.dominant();
    result.breakKinds = std::move(breaks.kinds);
}

// Where a piece of bytes may end so that no character and no CR LF is cut
// in two: the bytes after it wait for the next piece.
const uchar *safeEnd(const uchar *begin, const uchar *end, TextEncoding encoding)
{
    if (isWide(encoding)) {
        const int size = unitBytes(encoding);
        end = begin + (end - begin) / size * size;
        if (end - begin >= size && unitAt(encoding, end - size) == u'\r')
            end -= size;
        return end;
    }
    const bool utf8 = encoding == TextEncoding::Utf8;
    if (end > begin && end[-1] == '\r')
        return end - 1;
    if (!utf8)
        return end;
    for (int i = 1; i <= 3 && end - i >= begin; ++i) {
        const uchar b = end[-i];
        if ((b & 0xC0) == 0x80)
            continue;
        const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > i ? end - i : end;
    }
    return end;
}

// Decoded text is sorted into stretches of this many characters: narrow when
// every one has a narrow byte, else wide.
constexpr qsizetype stretchUnits = 16384;

// Converts to narrow bytes while every unit has one; returns how many did.
qsizetype narrowInto(const char16_t *p, qsizetype n, char *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF00));
    const __m128i c1Mask = _mm_set1_epi16(short(0xFFE0));
    const __m128i c1 = _mm_set1_epi16(0x0080);
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Above U+00FF or in U+0080-U+009F: one by one.
        const __m128i odd = _mm_or_si128(
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero), _mm_set1_epi16(-1)),
            _mm_cmpeq_epi16(_mm_and_si128(v, c1Mask), c1));
        if (_mm_movemask_epi8(odd)) {
            for (int k = 0; k < 8; ++k) {
                const int b = toCp1252(p[i + k]);
                if (b < 0)
                    return i + k;
                out[i + k] = char(b);
            }
            continue;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < n; ++i) {
        const int b = toCp1252(p[i]);
        if (b < 0)
            return i;
        out[i] = char(b);
    }
    return n;
}

// Decoded text sorted into stretches, narrow and wide.
struct SortedText
{
    qsizetype narrowSize = 0;
    qsizetype wideSize = 0;
    std::vector<TextStretch> stretches;

    void append(TextStretch stretch)
    {
        if (!stretches.empty() && stretches.back().narrow == stretch.narrow)
            stretches.back().length += stretch.length;
        else
            stretches.push_back(stretch);
    }
};

// Sorts `n` decoded units into stretches: the narrow ones go to `narrow` +
// into.narrowSize, the wide ones to wide() + into.wideSize, where wide() makes
// the wide store on first use.
template <class Wide>
void sortStretches(const char16_t *p, qsizetype n, char *narrow, Wide &&wide, SortedText &into)
{
    for (qsizetype at = 0; at < n; at += stretchUnits) {
        const qsizetype size = std::min(stretchUnits, n - at);
        const bool isNarrow = narrowInto(p + at, size, narrow + into.narrowSize) == size;
        if (isNarrow) {
            into.narrowSize += size;
        } else {
            std::memcpy(static_cast<void *>(wide() + into.wideSize), p + at, std::size_t(size) * 2);
            into.wideSize += size;
        }
        into.append({isNarrow, quint32(size)});
    }
}

template <class S> void shrinkStore(S &store, qsizetype size)
{
    if (size == 0) {
        store = S();
        return;
    }
    store.resize(size);
    if (store.capacity() - size > size / 4)
        store.squeeze();
}

void finishStores(DecodedText &result, QByteArray narrow, QString wide, SortedText sorted)
{
    result.narrow = std::move(narrow);
    result.text = std::move(wide);
    result.stretches = std::move(sorted.stretches);
    shrinkStore(result.narrow, sorted.narrowSize);
    shrinkStore(result.text, sorted.wideSize);
    // Wide alone is the plain form.
    if (result.narrow.isEmpty())
        result.stretches.clear();
}

// Gathers decoded text into DecodedText's narrow and wide stores. Each store
// is allocated once, uninitialised, for the most it can take, so that only
// what is written becomes resident.
class StretchWriter
{
public:
    explicit StretchWriter(qsizetype total) : m_total(total) {}

    void add(const char16_t *p, qsizetype n)
    {
        if (n == 0)
            return;
        if (m_narrow.isNull())
            m_narrow = QByteArray(m_total - m_sorted.wideSize, Qt::Uninitialized);
        const auto wide = [this] {
            if (m_wide.isNull())
                m_wide = QString(m_total - m_sorted.narrowSize, Qt::Uninitialized);
            return reinterpret_cast<char16_t *>(m_wide.data());
        };
        sortStretches(p, n, m_narrow.data(), wide, m_sorted);
    }

    // The bytes the text takes so far.
    qint64 footprint() const { return m_sorted.narrowSize + 2 * qint64(m_sorted.wideSize); }

    void finish(DecodedText &result)
    {
        finishStores(result, std::move(m_narrow), std::move(m_wide), std::move(m_sorted));
    }

private:
    qsizetype m_total;
    QByteArray m_narrow;
    QString m_wide;
    SortedText m_sorted;
};

// One piece of a parallel decode, decoded on its own: its breaks count from
// its own start, its tally from zero.
struct DecodedPiece
{
    qsizetype length = 0;
    SortedText sorted;
    BreakRecorder breaks{0};
    Utf8Tally tally;
};

enum class ParallelEnd
{
    Done,
    NotUnicode, // not the UTF-8, UTF-16 or UTF-32 the bytes looked like
    Stopped
};

// The shared state of one parallel decode as one encoding.
class ParallelDecode
{
public:
    // `unicode`: the first pass, UTF-8 unless the first bytes show UTF-16 or
    // UTF-32; else Windows-1252.
    ParallelDecode(qint64 total, const TextFileCodec::ByteSource &source, qsizetype piece,
                   bool unicode)
        : m_total(total), m_source(source), m_piece(piece),
          m_encoding(unicode ? TextEncoding::Utf8 : TextEncoding::Windows1252)
    {
    }

    // Where each piece starts, the end last: where PieceDecoder would cut.
    bool plan()
    {
        // PieceDecoder decodes nothing before it has the first bytes, which
        // decide the encoding.
        qint64 first = 1;
        if (m_encoding == TextEncoding::Utf8) {
            const auto headSize = qsizetype(std::min<qint64>(m_total, sniffBytes));
            std::vector<uchar> head(std::size_t(headSize) + 1);
            if (m_source(0, reinterpret_cast<char *>(head.data()), headSize) != headSize)
                return false;
            if (const std::optional<WideForm> wide = wideForm(head.data(), headSize, m_total)) {
                m_encoding = wide->encoding;
                m_bom = wide->bom;
            } else {
                m_bom = headSize >= 3 && std::memcmp(head.data(), "\xEF\xBB\xBF", 3) == 0;
            }
            first = std::max<qint64>(1, (headSize + m_piece - 1) / m_piece);
        }
        m_cuts.push_back(m_bom ? qint64(markOf(m_encoding).size()) : 0);
        const qint64 count = (m_total + m_piece - 1) / m_piece;
        for (qint64 k = first; k <= count; ++k) {
            const std::optional<qint64> cut = cutBefore(std::min(k * m_piece, m_total));
            if (!cut)
                return false;
            m_cuts.push_back(*cut);
        }
        m_cuts.push_back(m_total);
        m_pieces.resize(m_cuts.size() - 1);
        for (std::size_t i = 0; i + 1 < m_cuts.size(); ++i)
            m_longest = std::max(m_longest, qsizetype(m_cuts[i + 1] - m_cuts[i]));
        m_narrow = QByteArray(qsizetype(m_total - m_cuts.front()), Qt::Uninitialized);
        m_narrowData = m_narrow.data();
        return true;
    }

    // Runs `helpers` threads beside the calling one, each decoding pieces
    // until none is left. The calling thread asks `progress` after each of
    // its pieces, then, while the others finish, after theirs.
    void run(int helpers, const TextFileCodec::DecodeProgress &progress)
    {
        std::vector<std::jthread> threads;
        m_running = helpers;
        for (int i = 0; i < helpers; ++i) {
            threads.emplace_back([this] {
                work(nullptr);
                const std::lock_guard lock(m_mutex);
                --m_running;
                m_changed.notify_one();
            });
        }
        work(&progress);
        std::unique_lock lock(m_mutex);
        while (m_running > 0) {
            m_changed.wait(lock);
            lock.unlock();
            if (!progress(m_done))
                m_end = ParallelEnd::Stopped;
            lock.lock();
        }
    }

    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }
    ParallelEnd end() const { return m_end; }

    // Joins the pieces into one text; NotUtf8 when they do not make one.
    ParallelEnd join(DecodedText &result)
    {
        if (m_end != ParallelEnd::Done)
            return m_end;
        Utf8Tally tally;
        tally.valid = m_bom ? 1 : 0;
        for (const DecodedPiece &p : m_pieces) {
            // Whether the strays ran ahead within the piece, counting all before it.
            if (p.tally.peak > strayLead + tally.valid - tally.stray)
                return ParallelEnd::NotUnicode;
            tally.valid += p.tally.valid;
            tally.stray += p.tally.stray;
            tally.cutTail = tally.cutTail || p.tally.cutTail;
        }
        if (m_encoding == TextEncoding::Utf8 && !tally.isUtf8())
            return ParallelEnd::NotUnicode;

        // Each piece wrote its text where its bytes began; move it up behind
        // the one before.
        char *narrow = m_narrow.data();
        char16_t *wide = m_wide.isNull() ? nullptr : reinterpret_cast<char16_t *>(m_wide.data());
        SortedText sorted;
        BreakRecorder breaks{0};
        std::size_t breakCount = 0;
        bool mixed = false;
        std::optional<LineBreak> first;
        for (const DecodedPiece &p : m_pieces) {
            breakCount += std::size_t(p.breaks.count());
            if (p.breaks.count() == 0)
                continue;
            mixed = mixed || !p.breaks.kinds.empty() || (first && *first != p.breaks.first);
            first = first.value_or(p.breaks.first);
        }
        // Room for all forms at once, filled as each piece gives its own up.
        if (mixed)
            breaks.kinds.reserve(breakCount);
        breaks.first = first.value_or(LineBreak::Lf);
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            DecodedPiece &p = m_pieces[i];
            const auto at = qsizetype(m_cuts[i] - m_cuts.front());
            if (at != sorted.narrowSize && p.sorted.narrowSize > 0)
                std::memmove(narrow + sorted.narrowSize, narrow + at,
                             std::size_t(p.sorted.narrowSize));
            if (at != sorted.wideSize && p.sorted.wideSize > 0)
                std::memmove(static_cast<void *>(wide + sorted.wideSize), wide + at,
                             std::size_t(p.sorted.wideSize) * 2);
            sorted.narrowSize += p.sorted.narrowSize;
            sorted.wideSize += p.sorted.wideSize;
            for (const TextStretch &stretch : p.sorted.stretches)
                sorted.append(stretch);
            if (mixed && p.breaks.kinds.empty())
                breaks.kinds.insert(breaks.kinds.end(), std::size_t(p.breaks.count()),
                                    p.breaks.first);
            else if (mixed)
                breaks.kinds.insert(breaks.kinds.end(), p.breaks.kinds.begin(),
                                    p.breaks.kinds.end());
            breaks.lf += p.breaks.lf;
            breaks.crLf += p.breaks.crLf;
            breaks.cr += p.breaks.cr;
            p = DecodedPiece();
        }
        finishStores(result, std::move(m_narrow), std::move(m_wide), std::move(sorted));
        finishDecoded(result, breaks, m_encoding, m_bom);
        return ParallelEnd::Done;
    }

private:
    // Where PieceDecoder ends a decode when its bytes reach `end`: no
    // character and no CR LF cut in two. nullopt when the bytes cannot be read.
    std::optional<qint64> cutBefore(qint64 end) const
    {
        const qint64 from = m_cuts.back();
        if (isWide(m_encoding)) {
            const int size = unitBytes(m_encoding);
            const qint64 whole = from + (end - from) / size * size;
            if (whole - from < size)
                return whole;
            uchar last[4];
            if (m_source(whole - size, reinterpret_cast<char *>(last), size) != size)
                return std::nullopt;
            return unitAt(m_encoding, last) == u'\r' ? whole - size : whole;
        }
        const qint64 tailFrom = std::max(from, end - 3);
        uchar tail[3];
        const auto size = qsizetype(end - tailFrom);
        if (m_source(tailFrom, reinterpret_cast<char *>(tail), size) != size)
            return std::nullopt;
        return tailFrom + (safeEnd(tail, tail + size, m_encoding) - tail);
    }

    void work(const TextFileCodec::DecodeProgress *progress)
    {
        try {
            // Never empty: a source may be handed its buffer also for no bytes.
            std::vector<char> bytes(static_cast<std::size_t>(std::max<qsizetype>(m_longest, 1)));
            std::vector<char16_t> out(bytes.size());
            for (;;) {
                const std::size_t i = m_next++;
                if (i >= m_pieces.size() || m_end != ParallelEnd::Done)
                    return;
                decodePiece(i, bytes.data(), out.data());
                if (progress && !(*progress)(m_done))
                    m_end = ParallelEnd::Stopped;
                else if (!progress)
                    m_changed.notify_one();
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
            m_end = ParallelEnd::Stopped;
        }
    }

    void decodePiece(std::size_t i, char *bytes, char16_t *out)
    {
        const qint64 from = m_cuts[i];
        const auto size = qsizetype(m_cuts[i + 1] - from);
        if (m_source(from, bytes, size) != size) {
            m_end = ParallelEnd::Stopped;
            return;
        }
        DecodedPiece &p = m_pieces[i];
        p.breaks = BreakRecorder{size};
        // Only the first piece knows all that came before it: the BOM.
        p.tally.lead =
            i == 0 ? strayLead + (m_bom ? 1 : 0) : std::numeric_limits<qint64>::max() / 2;
        const auto *begin = reinterpret_cast<const uchar *>(bytes);
        const bool last = i + 1 == m_pieces.size();
        switch (m_encoding) {
        case TextEncoding::Utf8:
            p.length = decodeInto<true>(begin, begin + size, out, p.breaks, p.tally, last);
            break;
        case TextEncoding::Windows1252:
            p.length = decodeInto<false>(begin, begin + size, out, p.breaks, p.tally, last);
            break;
        default:
            p.length = decodeWideInto(m_encoding, begin, begin + size, out, p.breaks);
            break;
        }
        if (p.length < 0) {
            m_end = ParallelEnd::NotUnicode;
            return;
        }
        const auto at = qsizetype(from - m_cuts.front());
        const auto wide = [&] {
            std::call_once(m_wideMade, [&] {
                m_wide = QString(m_narrow.size(), Qt::Uninitialized);
                m_wideData = reinterpret_cast<char16_t *>(m_wide.data());
            });
            return m_wideData + at;
        };
        sortStretches(out, p.length, m_narrowData + at, wide, p.sorted);
        m_done += size;
    }

    const qint64 m_total;
    const TextFileCodec::ByteSource &m_source;
    const qsizetype m_piece;
    TextEncoding m_encoding;
    bool m_bom = false;
    qsizetype m_longest = 0; // the most bytes between two cuts
    std::vector<qint64> m_cuts;
    std::vector<DecodedPiece> m_pieces;
    QByteArray m_narrow;
    char *m_narrowData = nullptr;
    QString m_wide;
    char16_t *m_wideData = nullptr;
    std::once_flag m_wideMade;
    std::atomic<std::size_t> m_next{0};
    std::atomic<qint64> m_done{0};
    std::atomic<ParallelEnd> m_end{ParallelEnd::Done};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0; // helper threads still at work
    std::exception_ptr m_error;
};

} // namespace

namespace TextFileCodec {

DecodedText decode(QByteArray bytes)
{
    DecodedText result;
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *const end = begin + bytes.size();

    // No decoder yields more UTF-16 units than there are bytes.
    result.text = QString(bytes.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.text.data());

    BreakRecorder breaks{bytes.size()};
    qsizetype length = -1;
    TextEncoding encoding = TextEncoding::Utf8;
    bool bom = false;
    const std::optional<WideForm> wide =
        wideForm(begin, std::min<qsizetype>(bytes.size(), sniffBytes), bytes.size());
    if (wide) {
        encoding = wide->encoding;
        bom = wide->bom;
        length =
            decodeWideInto(encoding, begin + (bom ? markOf(encoding).size() : 0), end, out, breaks);
    } else {
        bom = bytes.startsWith("\xEF\xBB\xBF");
        Utf8Tally tally;
        tally.valid = bom ? 1 : 0;
        length = decodeInto<true>(begin + (bom ? 3 : 0), end, out, breaks, tally, true);
        if (!tally.isUtf8())
            length = -1;
    }
    // Not what it looked like (a UTF-32 unit that is no character, too many
    // stray bytes): every byte as a Windows-1252 character.
    if (length < 0) {
        breaks = BreakRecorder{bytes.size()};
        Utf8Tally unused;
        length = decodeInto<false>(begin, end, out, breaks, unused, true);
        encoding = TextEncoding::Windows1252;
        bom = false;
    }
    bytes = QByteArray(); // free the file's bytes before a possible reallocation
    result.text.resize(length);
    if (result.text.capacity() - length > length / 4)
        result.text.squeeze();
    finishDecoded(result, breaks, encoding, bom);
    return result;
}

bool canEncode(std::span<const TextRun> runs, const TextFormat &format)
{
    return format.encoding != TextEncoding::Windows1252 || fitsCp1252(runs);
}

EncodedText encode(std::span<const TextRun> runs, const TextFormat &format)
{
    QByteArray bytes;
    EncodedText result =
        encode(runs, format, [&](const char *piece, qsizetype size) { bytes.append(piece, size); });
    result.bytes = std::move(bytes);
    return result;
}

EncodedText encode(QStringView text, const TextFormat &format)
{
    const TextRun run{text, format.lineBreak};
    return encode(std::span(&run, 1), format);
}

EncodedText encode(std::span<const TextRun> runs, const TextFormat &format, const ByteSink &sink,
                   bool encodable)
{
    EncodedText result;
    result.format =
        formatFor(encodable ? std::span<const TextRun>() : runs, format, result.fellBackToUtf8);
    encodeInto(runs, result.format, sink);
    return result;
}

struct PieceDecoder::State
{
    State(TextEncoding asked, qint64 total, qsizetype piece)
        : encoding(asked), sniffing(asked == TextEncoding::Utf8), total(total),
          buffer(qsizetype(std::min<qint64>(total, piece + sniffBytes)) + carrySlack,
                 Qt::Uninitialized),
          scratch(std::size_t(buffer.size())), breaks(qsizetype(total)), stretches(qsizetype(total))
    {
    }

    // What a piece's end may hold back: a UTF-32 CR and a cut unit.
    static constexpr qsizetype carrySlack = 8;

    TextEncoding encoding;
    // Until the first bytes have shown whether UTF-8 is UTF-16 or UTF-32.
    bool sniffing;
    const qint64 total;
    QByteArray buffer; // what was carried, then the piece
    std::vector<char16_t> scratch;
    BreakRecorder breaks;
    Utf8Tally tally;
    StretchWriter stretches;
    qsizetype decoded = 0;
    qsizetype carried = 0;
    bool bom = false;
};

PieceDecoder::PieceDecoder(TextEncoding encoding, qint64 total, qsizetype piece)
    : m_state(std::make_unique<State>(encoding, total, piece))
{
}

PieceDecoder::~PieceDecoder() = default;

char *PieceDecoder::space()
{
    return m_state->buffer.data() + m_state->carried;
}

bool PieceDecoder::add(qsizetype size)
{
    State &s = *m_state;
    auto *const data = reinterpret_cast<uchar *>(s.buffer.data());
    char16_t *const out = s.scratch.data();
    const bool last = size == 0;
    const uchar *p = data;
    const uchar *const end = data + s.carried + size;
    if (s.sniffing) {
        // The same first bytes as decode() looks at, also when the pieces cut them.
        const qsizetype head = std::min<qint64>(s.total, sniffBytes);
        if (end - p < head && !last) {
            s.carried = end - p;
            return true;
        }
        s.sniffing = false;
        if (const std::optional<WideForm> wide =
                wideForm(p, std::min<qsizetype>(end - p, sniffBytes), s.total)) {
            s.encoding = wide->encoding;
            s.bom = wide->bom;
        } else if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
            s.bom = true;
            s.tally.valid = 1;
        }
        if (s.bom)
            p += markOf(s.encoding).size();
    }
    const uchar *const cut = last ? end : safeEnd(p, end, s.encoding);
    // A cut unit at the very end: not UTF-16 or UTF-32 after all.
    if (last && isWide(s.encoding) && (end - p) % unitBytes(s.encoding) != 0)
        return false;
    qsizetype written;
    switch (s.encoding) {
    case TextEncoding::Utf8:
        written = decodeInto<true>(p, cut, out, s.breaks, s.tally, last);
        break;
    case TextEncoding::Windows1252:
        written = decodeInto<false>(p, cut, out, s.breaks, s.tally, last);
        break;
    default:
        written = decodeWideInto(s.encoding, p, cut, out, s.breaks);
        break;
    }
    if (written < 0)
        return false;
    s.stretches.add(out, written);
    s.decoded += written;
    s.carried = end - cut;
    std::memmove(data, cut, std::size_t(s.carried));
    return !last || s.encoding != TextEncoding::Utf8 || s.tally.isUtf8();
}

qint64 PieceDecoder::footprint() const
{
    return m_state->stretches.footprint() + qint64(m_state->breaks.kinds.size());
}

DecodedText PieceDecoder::finish()
{
    State &s = *m_state;
    s.buffer = QByteArray();
    s.scratch = {};
    DecodedText result;
    s.stretches.finish(result);
    finishDecoded(result, s.breaks, s.encoding, s.bom);
    return result;
}

std::optional<DecodedText> decodeParallel(qint64 total, const ByteSource &source, int threads,
                                          const DecodeProgress &progress, qsizetype piece)
{
    if (!progress(0))
        return std::nullopt;
    for (const bool unicode : {true, false}) {
        ParallelDecode decode(total, source, piece, unicode);
        if (!decode.plan())
            return std::nullopt;
        decode.run(int(std::min<qint64>(std::max(1, threads), total / piece + 1)) - 1, progress);
        decode.rethrow();
        DecodedText result;
        switch (decode.join(result)) {
        case ParallelEnd::Done:
            return result;
        case ParallelEnd::Stopped:
            return std::nullopt;
        case ParallelEnd::NotUnicode:
            break;
        }
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

} // namespace TextFileCodec

} // namespace zw
