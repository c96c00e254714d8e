#include "TextFileCodec.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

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
// turns up, and then room for the most breaks the file can hold is taken at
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

    void add(LineBreak kind, qsizetype count = 1)
    {
        const qsizetype before = lf + crLf + cr;
        if (before == 0)
            first = kind;
        else if (kinds.empty() && kind != first) {
            kinds.reserve(std::size_t(std::max(most, before + count)));
            kinds.assign(std::size_t(before), first);
        }
        if (!kinds.empty())
            kinds.insert(kinds.end(), std::size_t(count), kind);
        switch (kind) {
        case LineBreak::Lf:
            lf += count;
            break;
        case LineBreak::CrLf:
            crLf += count;
            break;
        case LineBreak::Cr:
            cr += count;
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
    bool cutTail = false;

    bool ranAhead() const { return stray > valid + strayLead; }
    bool isUtf8() const { return stray < valid || (stray == 0 && (valid > 0 || !cutTail)); }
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
            ++tally.stray;
            if (tally.ranAhead())
                return -1;
            *out++ = char16_t(0xDC00 | b);
            ++p;
            continue;
        }
        ++tally.valid;
    }
    return out - start;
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
    // Encodes [p, end) of `run`; breakIndex counts the run's breaks written.
    const auto encodeUnits = [&](const TextRun &run, const char16_t *p, const char16_t *const end,
                                 qsizetype &breakIndex) {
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
                c = QChar::surrogateToUcs4(char16_t(c), *p++);
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else {
                if (c >= 0xDC80 && c <= 0xDCFF) {
                    *out++ = char(c - 0xDC00); // a stray byte as it was read
                    continue;
                }
                if (QChar::isSurrogate(c))
                    c = QChar::ReplacementCharacter; // any other lone one has no UTF-8 form
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
    };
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
    if (out > begin)
        sink(begin, out - begin);
}

// The format that will really be written: Windows-1252 falls back to UTF-8
// when a character has no byte there; only UTF-8 has a BOM.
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
    if (format.encoding == TextEncoding::Windows1252)
        encodeRuns<false>(runs, false, sink);
    else
        encodeRuns<true>(runs, format.bom, sink);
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
const uchar *safeEnd(const uchar *begin, const uchar *end, bool utf8)
{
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

// Gathers decoded text into DecodedText's narrow and wide stores. Each store
// is allocated once, uninitialised, for the most it can take, so that only
// what is written becomes resident.
class StretchWriter
{
public:
    explicit StretchWriter(qsizetype total) : m_total(total) {}

    void add(const char16_t *p, qsizetype n)
    {
        for (qsizetype at = 0; at < n; at += stretchUnits) {
            const qsizetype size = std::min(stretchUnits, n - at);
            if (m_narrow.isNull())
                m_narrow = QByteArray(m_total - m_wideSize, Qt::Uninitialized);
            const bool narrow = narrowInto(p + at, size, m_narrow.data() + m_narrowSize) == size;
            if (narrow) {
                m_narrowSize += size;
            } else {
                if (m_wide.isNull())
                    m_wide = QString(m_total - m_narrowSize, Qt::Uninitialized);
                std::memcpy(static_cast<void *>(m_wide.data() + m_wideSize), p + at,
                            std::size_t(size) * 2);
                m_wideSize += size;
            }
            if (!m_stretches.empty() && m_stretches.back().narrow == narrow)
                m_stretches.back().length += quint32(size);
            else
                m_stretches.push_back({narrow, quint32(size)});
        }
    }

    // The bytes the text takes so far.
    qint64 footprint() const { return m_narrowSize + 2 * qint64(m_wideSize); }

    void finish(DecodedText &result)
    {
        result.narrow = std::move(m_narrow);
        result.text = std::move(m_wide);
        result.stretches = std::move(m_stretches);
        shrink(result.narrow, m_narrowSize);
        shrink(result.text, m_wideSize);
        // Wide alone is the plain form.
        if (result.narrow.isEmpty())
            result.stretches.clear();
    }

private:
    template <class S> static void shrink(S &store, qsizetype size)
    {
        if (size == 0) {
            store = S();
            return;
        }
        store.resize(size);
        if (store.capacity() - size > size / 4)
            store.squeeze();
    }

    qsizetype m_total;
    QByteArray m_narrow;
    QString m_wide;
    qsizetype m_narrowSize = 0;
    qsizetype m_wideSize = 0;
    std::vector<TextStretch> m_stretches;
};

} // namespace

namespace TextFileCodec {

DecodedText decode(QByteArray bytes)
{
    DecodedText result;
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *const end = begin + bytes.size();
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");

    // Neither decoder yields more UTF-16 units than there are bytes.
    result.text = QString(bytes.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.text.data());

    BreakRecorder breaks{bytes.size()};
    Utf8Tally tally;
    tally.valid = bom ? 1 : 0;
    qsizetype length = decodeInto<true>(begin + (bom ? 3 : 0), end, out, breaks, tally, true);
    TextEncoding encoding = TextEncoding::Utf8;
    if (length < 0 || !tally.isUtf8()) {
        breaks = BreakRecorder{bytes.size()};
        length = decodeInto<false>(begin, end, out, breaks, tally, true);
        encoding = TextEncoding::Windows1252;
    }
    bytes = QByteArray(); // free the file's bytes before a possible reallocation
    result.text.resize(length);
    if (result.text.capacity() - length > length / 4)
        result.text.squeeze();
    finishDecoded(result, breaks, encoding, bom && encoding == TextEncoding::Utf8);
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
    State(TextEncoding encoding, qint64 total)
        : utf8(encoding == TextEncoding::Utf8),
          buffer(qsizetype(std::min<qint64>(total, MaxPiece)) + 4, Qt::Uninitialized),
          scratch(std::size_t(buffer.size())), breaks(qsizetype(total)), stretches(qsizetype(total))
    {
    }

    const bool utf8;
    QByteArray buffer; // what was carried, then the piece; 4 bytes more than one
    std::vector<char16_t> scratch;
    BreakRecorder breaks;
    Utf8Tally tally;
    StretchWriter stretches;
    qsizetype decoded = 0;
    qsizetype carried = 0;
    bool first = true;
    bool bom = false;
};

PieceDecoder::PieceDecoder(TextEncoding encoding, qint64 total)
    : m_state(std::make_unique<State>(encoding, total))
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
    if (s.first && s.utf8) {
        // A BOM may be cut by the first pieces: wait for three bytes.
        if (end - p < 3 && !last) {
            s.carried = end - p;
            return true;
        }
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
            s.bom = true;
            s.tally.valid = 1;
            p += 3;
        }
    }
    s.first = false;
    const uchar *const cut = last ? end : safeEnd(p, end, s.utf8);
    const qsizetype written = s.utf8 ? decodeInto<true>(p, cut, out, s.breaks, s.tally, last)
                                     : decodeInto<false>(p, cut, out, s.breaks, s.tally, last);
    if (written < 0)
        return false;
    s.stretches.add(out, written);
    s.decoded += written;
    s.carried = end - cut;
    std::memmove(data, cut, std::size_t(s.carried));
    return !last || !s.utf8 || s.tally.isUtf8();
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
    finishDecoded(result, s.breaks, s.utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252, s.bom);
    return result;
}

} // namespace TextFileCodec

} // namespace zw
