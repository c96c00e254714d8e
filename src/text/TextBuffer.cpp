// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextBuffer.h"

#include "core/PlatformError.h"
#include "core/Texts.h"

#include "PairScan.h"

#include <algorithm>
#include <array>

namespace zw {

namespace {

// Typed text goes to a chunk of this size; a larger insertion gets a chunk of
// its own, so that a big paste is not copied again as the chunk grows.
constexpr qsizetype typingChunkSize = 1 << 20;
// append() compares with less-than: 65535 units still go to the shared chunk, 65536 get their own.
constexpr qsizetype ownChunkFrom = 1 << 16;

// The line breaks in a stretch of a chunk, narrow bytes or UTF-16, counted
// and found 16 bytes at a time.
#if defined(__SSE2__)
unsigned breakBits(const char *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
}
// The low bit of each unit's two.
unsigned breakBits(const char16_t *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // A matching unit sets both bits of its pair, and the mask keeps the lower one, so bitCount()
    // counts it once. A break in unit 3 gives bit 6, which findBreak() divides by the unit size to
    // get 3 again.
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16('\n')))) & 0x5555u;
}
#endif

// The set bits of a 16-bit mask; std::popcount would be a library call
// without the instruction in the baseline.
quint32 bitCount(unsigned v)
{
    // Neighbouring fields are added in ever wider groups: pairs, nibbles, then bytes. 0xFFFF
    // becomes 0xAAAA, 0x4444 and 0x0808, and the last line adds the two bytes to 16. That needs
    // five bits, hence the mask 0x1F.
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

quint32 countBreaks(const char *p, quint32 n)
{
    quint32 count = 0;
    quint32 i = 0;
#if defined(__SSE2__)
    // Each byte of `sums` counts up to 255 matches of its lane.
    const __m128i nl = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i sums = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            // A match compares as 0xFF, which is -1, so subtracting it adds one to the lane.
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, nl));
        }
        // The sum of absolute differences from zero adds up the eight lanes of each half. A half
        // holds at most 8 * 255 = 2040, so the 16-bit word read from the upper one has all of it.
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += quint32(_mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4));
    }
#endif
    // What is left is shorter than a vector; without SSE2 this loop does the whole count.
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

quint32 countBreaks(const char16_t *p, quint32 n)
{
    quint32 count = 0;
    quint32 i = 0;
#if defined(__SSE2__)
    // Each 16-bit lane of `sums` counts up to 32767 matches, as the sum
    // below takes them as signed.
    const __m128i nl = _mm_set1_epi16('\n');
    while (i + 8 <= n) {
        __m128i sums = _mm_setzero_si128();
        for (int k = 0; k < 32767 && i + 8 <= n; ++k, i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            sums = _mm_sub_epi16(sums, _mm_cmpeq_epi16(v, nl));
        }
        // Multiplying by one adds neighbouring 16-bit lanes into four 32-bit sums, and the two
        // shuffles fold those into the lowest one.
        __m128i total = _mm_madd_epi16(sums, _mm_set1_epi16(1));
        total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
        total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
        count += quint32(_mm_cvtsi128_si32(total));
    }
#endif
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

// The offset of break `k` (from 0) among `n` units, or `n`.
template <class Unit> quint32 findBreak(const Unit *p, quint32 n, quint32 k)
{
    quint32 i = 0;
#if defined(__SSE2__)
    constexpr quint32 step = 16 / sizeof(Unit);
    for (; i + step <= n; i += step) {
        unsigned bits = breakBits(p + i);
        const quint32 count = bitCount(bits);
        // The wanted break is in this vector: clearing the lowest set bit `k` times leaves it as
        // the lowest. With breaks at bytes 2, 5 and 9 and k = 1, the 2 is cleared and 5 is found.
        if (k < count) {
            for (; k > 0; --k)
                bits &= bits - 1;
            return i + quint32(std::countr_zero(bits)) / sizeof(Unit);
        }
        k -= count;
    }
#endif
    for (; i < n; ++i) {
        // `k` is only counted down on a break, as the right side is not evaluated for other units.
        if (p[i] == '\n' && k-- == 0)
            return i;
    }
    return n;
}

#if defined(__SSE2__)
// A bit for each '\n' among 64 units.
quint64 breakMask(const char *p)
{
    const __m128i nl = _mm_set1_epi8('\n');
    quint64 mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        mask |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)))) << (16 * k);
    }
    return mask;
}

quint64 breakMask(const char16_t *p)
{
    const __m128i nl = _mm_set1_epi16('\n');
    quint64 mask = 0;
    for (int k = 0; k < 4; ++k) {
        const auto *at = reinterpret_cast<const __m128i *>(p + 16 * k);
        const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(at), nl);
        const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(at + 1), nl);
        // Packing with signed saturation turns a matching lane's -1 into a byte of -1 and keeps 0
        // as 0, so 16 units give 16 bits, in order, as the narrow version does.
        mask |= quint64(unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)))) << (16 * k);
    }
    return mask;
}

quint32 bitCount64(quint64 v)
{
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    // The multiplication gathers the sum of all eight bytes in the top byte; at most 64, it cannot
    // overflow there.
    return quint32((v * 0x0101010101010101u) >> 56);
}
#endif

// Lines are often shorter than a vector's reach, so where the bits are is
// written eight at a time without a branch per bit: `room` takes what one
// step may write beyond the breaks it finds.
template <class Unit>
quint32 collectBreaks(const Unit *p, quint32 &from, quint32 to, quint32 *out, quint32 room)
{
    quint32 n = 0;
    quint32 i = from;
#if defined(__SSE2__)
    constexpr quint32 most = 64 + 8;
    for (; i + 64 <= to && n + most <= room; i += 64) {
        quint64 bits = breakMask(p + i);
        const quint32 count = bitCount64(bits);
        // Each round writes eight entries even when fewer bits are left; the surplus ones hold i +
        // 64, since an empty mask has 64 trailing zeros. `n` grows by the true count only, so the
        // next step overwrites them or the caller never counts them.
        for (quint32 *at = out + n; bits; at += 8) {
            for (int k = 0; k < 8; ++k) {
                at[k] = i + quint32(std::countr_zero(bits));
                bits &= bits - 1;
            }
        }
        n += count;
    }
    // Too little room for another full step ends the call, even with text left over; `from` tells
    // the caller so.
    if (n + most > room) {
        from = i;
        return n;
    }
#endif
    for (; i < to && n < room; ++i) {
        if (p[i] == '\n')
            out[n++] = i;
    }
    from = i;
    return n;
}

const char16_t *unitsOf(const QString &text)
{
    // utf16() gives ushort pointers, while the scanning overloads are chosen by char16_t.
    return reinterpret_cast<const char16_t *>(text.utf16());
}

} // namespace

void TextBuffer::BreakIndex::reserve(quint32 size)
{
    m_before.reserve(size / blockSize + 1);
}

// Only units past m_size are counted, so adding to a chunk costs as much as the added text and not
// the whole chunk. Units already counted must not change afterwards.
template <class Unit> void TextBuffer::BreakIndex::extend(const Unit *units, quint32 size)
{
    while (m_size < size) {
        const quint32 blockEnd = (m_size / blockSize + 1) * blockSize;
        const quint32 to = std::min(size, blockEnd);
        m_count += countBreaks(units + m_size, to - m_size);
        m_size = to;
        // An entry is written once its block is full. A size that is an exact multiple of
        // blockSize thus has its entry already, and rank() may be asked for an offset equal to the
        // size.
        if (m_size == blockEnd)
            m_before.push_back(m_count);
    }
}

// Counts the breaks strictly before `offset`: the stored count at the block's start, plus a scan
// of less than one block. A break at `offset` itself is left out.
template <class Unit> quint32 TextBuffer::BreakIndex::rank(const Unit *units, quint32 offset) const
{
    Q_ASSERT(offset <= m_size);
    const quint32 block = offset / blockSize;
    return m_before[block] + countBreaks(units + block * blockSize, offset - block * blockSize);
}

// The inverse of rank(): the offset of break `n`, counted from 0, so that rank() at the result
// gives `n` back.
template <class Unit> quint32 TextBuffer::BreakIndex::select(const Unit *units, quint32 n) const
{
    Q_ASSERT(n < m_count);
    // The last block with no more than `n` breaks before it holds the break; blocks without breaks
    // are passed over. With counts 0, 3, 3, 7 and n = 3, the search stops at 7 and takes block 2,
    // where the break is the first one.
    const auto after = std::upper_bound(m_before.begin(), m_before.end(), n);
    const auto block = quint32(after - m_before.begin()) - 1;
    const quint32 from = block * blockSize;
    return from + findBreak(units + from, std::min(blockSize, m_size - from), n - m_before[block]);
}

// Has to run after each change to the chunk's text and before a piece is made from it, as
// makePiece() takes its counts from this index. An empty `narrow` marks a chunk as UTF-16, here
// and wherever a chunk is read.
void TextBuffer::Chunk::indexBreaks()
{
    if (narrow.isEmpty())
        breaks.extend(unitsOf(text), quint32(text.size()));
    else
        breaks.extend(narrow.constData(), quint32(narrow.size()));
}

quint32 TextBuffer::Chunk::breaksBefore(quint32 offset) const
{
    return narrow.isEmpty() ? breaks.rank(unitsOf(text), offset)
                            : breaks.rank(narrow.constData(), offset);
}

quint32 TextBuffer::Chunk::breakOffset(quint32 n) const
{
    return narrow.isEmpty() ? breaks.select(unitsOf(text), n)
                            : breaks.select(narrow.constData(), n);
}

// The offsets written are the chunk's own, not positions in the buffer, and `from` moves on as in
// collectBreaks().
quint32 TextBuffer::Chunk::findBreaks(quint32 &from, quint32 to, quint32 *out, quint32 room) const
{
    return narrow.isEmpty() ? collectBreaks(unitsOf(text), from, to, out, room)
                            : collectBreaks(narrow.constData(), from, to, out, room);
}

TextBuffer::TextBuffer() = default;

// Takes over the decoder's storage instead of copying the text. Text without stretches becomes one
// UTF-16 chunk under one piece; otherwise the narrow and the wide store become a chunk each, and
// the pieces alternate between them in document order.
TextBuffer::TextBuffer(DecodedText decoded) : m_newLineBreak(decoded.format.lineBreak)
{
    // Empty text makes no chunk and no piece, but the line break form for new lines is kept.
    if (decoded.length() == 0)
        return;
    if (decoded.length() > MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);
    if (decoded.stretches.empty()) {
        auto chunk = std::make_shared<Chunk>();
        chunk->text = std::move(decoded.text);
        chunk->kinds = std::move(decoded.breakKinds);
        chunk->kind = decoded.format.lineBreak;
        chunk->indexBreaks();
        m_chunks.push_back(std::move(chunk));
        checkLineCount();
        m_pieces.push_back(makePiece(0, 0, m_chunks[0]->size()));
        renewSums(0);
        return;
    }

    // One chunk per store, and a piece per stretch.
    auto narrow = std::make_shared<Chunk>();
    auto wide = std::make_shared<Chunk>();
    narrow->narrow = std::move(decoded.narrow);
    wide->text = std::move(decoded.text);
    for (Chunk *c : {narrow.get(), wide.get()}) {
        c->kind = decoded.format.lineBreak;
        c->indexBreaks();
    }
    m_chunks = {narrow, wide};
    checkLineCount();
    // How far each store has been used up. Stretches of 10 narrow, 4 wide and 6 narrow units give
    // pieces at narrow 0, wide 0 and narrow 10.
    quint32 chunkAt[2] = {0, 0};
    for (const TextStretch &stretch : decoded.stretches) {
        const quint32 index = stretch.narrow ? 0 : 1;
        m_pieces.push_back(makePiece(index, chunkAt[index], stretch.length));
        chunkAt[index] += stretch.length;
    }

    // Each form goes to the chunk its break lies in: the chunk of more breaks
    // keeps the decoder's list, closed up in place, and only the other's
    // forms are copied.
    renewSums(0);
    std::vector<LineBreak> &kinds = decoded.breakKinds;
    if (kinds.empty())
        return;
    // wellFormed() wants a chunk's forms to be as many as its breaks, so the one list in document
    // order has to be divided between the two chunks.
    const quint32 keeper = narrow->breaks.count() >= wide->breaks.count() ? 0 : 1;
    std::vector<LineBreak> &copied = m_chunks[1 - keeper]->kinds;
    copied.reserve(m_chunks[1 - keeper]->breaks.count());
    std::size_t read = 0;
    std::size_t kept = 0;
    for (const Piece &p : m_pieces) {
        const auto from = kinds.begin() + std::ptrdiff_t(read);
        const auto to = from + std::ptrdiff_t(p.breakCount);
        if (p.chunk != keeper) {
            copied.insert(copied.end(), from, to);
        } else {
            // The target lies before the source, so moving front to back overwrites only forms
            // already dealt with. If the pieces have 2 kept, 3 copied and 4 kept breaks, forms 5
            // to 8 move down to 2 to 5.
            if (kept != read)
                std::move(from, to, kinds.begin() + std::ptrdiff_t(kept));
            kept += p.breakCount;
        }
        read += p.breakCount;
    }
    // Cuts off the leftovers behind the kept forms before the list is handed to its chunk.
    kinds.resize(kept);
    m_chunks[keeper]->kinds = std::move(kinds);
}

// Breaks must stay below the limit, not equal to it, because there is one line more than there are
// breaks. Adding up chunks rather than pieces gives the text's own count in the constructors,
// where the pieces cover each chunk completely.
void TextBuffer::checkLineCount() const
{
    qint64 breaks = 0;
    for (const auto &chunk : m_chunks)
        breaks += chunk->breaks.count();
    if (breaks >= MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);
}

TextBuffer::TextBuffer(QStringView text, LineBreak newLines) : m_newLineBreak(newLines)
{
    if (text.size() > MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);
    // Goes through append(), so a short starting text becomes the typing chunk and later typing
    // can continue its piece.
    m_pieces = append(text);
    checkLineCount();
    renewSums(0);
}

// Copies the pieces and sums but shares the chunks, which is enough because a chunk other than the
// typing one is not written to again. Undo steps, listeners and the typing chunk's index are not
// carried over.
TextBuffer TextBuffer::snapshot() const
{
    TextBuffer copy;
    copy.m_chunks = m_chunks;
    // The typing chunk is the one that still grows: the snapshot reads a copy
    // of it, exactly as long as it is now.
    if (m_typingChunk >= 0) {
        const Chunk &typing = *m_chunks[std::size_t(m_typingChunk)];
        auto own = std::make_shared<Chunk>();
        // Built from pointer and length to force a real copy. A plain QString copy would share its
        // data, and the next append to the original would have to detach from it first.
        own->text = QString(typing.text.constData(), typing.text.size());
        own->breaks = typing.breaks;
        own->kinds = typing.kinds;
        own->kind = typing.kind;
        copy.m_chunks[std::size_t(m_typingChunk)] = std::move(own);
    }
    copy.m_pieces = m_pieces;
    copy.m_starts = m_starts;
    copy.m_breaksBefore = m_breaksBefore;
    copy.m_newLineBreak = m_newLineBreak;
    return copy;
}

// The chunk must be indexed up to the piece's end. The break count is the difference of two ranks:
// 5 breaks before the start and 8 before the end make firstBreak 5 and breakCount 3.
TextBuffer::Piece TextBuffer::makePiece(quint32 chunk, quint32 start, quint32 length) const
{
    const Chunk &c = *m_chunks[chunk];
    const quint32 first = c.breaksBefore(start);
    return {chunk, start, length, first, c.breaksBefore(start + length) - first};
}

bool TextBuffer::wellFormed(const Piece &p) const
{
    if (p.length == 0 || p.chunk >= m_chunks.size())
        return false;
    const Chunk &c = *m_chunks[p.chunk];
    // The sum is unsigned and could wrap round; an end before the start shows that it did.
    const quint32 end = p.start + p.length;
    if (end < p.start || end > c.size() || (!c.kinds.empty() && c.kinds.size() != c.breaks.count()))
        return false;
    // Its breaks are exactly those of the chunk between start and end.
    return p.firstBreak == c.breaksBefore(p.start) &&
           p.breakCount == c.breaksBefore(end) - p.firstBreak;
}

// A position on the border of two pieces belongs to the later one, and the text's end to the last.
// With starts 0, 5 and a total of 9, position 4 gives piece 0, while 5 and 9 both give piece 1. An
// empty buffer gives 0, which is no valid index there.
std::size_t TextBuffer::pieceAt(int position) const
{
    Q_ASSERT(m_starts.size() == m_pieces.size() + 1 && m_breaksBefore.size() == m_starts.size());
    Q_ASSERT(position >= 0 && position <= length());
    if (m_pieces.empty())
        return 0;
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end() - 1, position);
    return std::min<std::size_t>(std::size_t(it - m_starts.begin()) - 1, m_pieces.size() - 1);
}

// Line `n` starts just after break n - 1. Lines before the first give 0 and those past the last
// give the text's length, so callers need not check the range.
int TextBuffer::lineStart(int line) const
{
    if (line <= 0)
        return 0;
    if (line >= lineCount())
        return length();
    // Each line number has one slot, by its remainder, and a later line with the same remainder
    // takes the slot over. Even a const call writes here; renewSums() empties the cache when
    // positions shift.
    CachedStart &cached = m_lineStarts[std::size_t(line) % m_lineStarts.size()];
    if (cached.line == line)
        return cached.start;
    const int breakIndex = line - 1;
    // The piece whose breaks include the wanted one.
    const auto it = std::upper_bound(m_breaksBefore.begin(), m_breaksBefore.end() - 1, breakIndex);
    const std::size_t i = std::size_t(it - m_breaksBefore.begin()) - 1;
    Q_ASSERT(i < m_pieces.size() && breakIndex - m_breaksBefore[i] < int(m_pieces[i].breakCount));
    const Piece &p = m_pieces[i];
    const quint32 at =
        m_chunks[p.chunk]->breakOffset(p.firstBreak + quint32(breakIndex - m_breaksBefore[i]));
    // Turns the chunk offset into a buffer position, one past the break. For a piece at 100 in the
    // buffer and 40 in its chunk, a break at 47 makes the line start at 108.
    cached = {line, m_starts[i] + int(at - p.start) + 1};
    return cached.start;
}

// The line number is the number of breaks before the position, so a position right at a break
// still belongs to the line it ends.
int TextBuffer::lineAt(int position) const
{
    // Tested before the lower bound, which also covers an empty buffer: it has one line, number 0.
    if (position >= length())
        return lineCount() - 1;
    if (position <= 0)
        return 0;
    const std::size_t i = pieceAt(position);
    const Piece &p = m_pieces[i];
    const quint32 offset = p.start + quint32(position - m_starts[i]);
    return m_breaksBefore[i] + int(m_chunks[p.chunk]->breaksBefore(offset) - p.firstBreak);
}

// The last line has no break after it and lines out of range have none either; these get the form
// used for new lines.
LineBreak TextBuffer::lineBreak(int line) const
{
    if (line < 0 || line + 1 >= lineCount())
        return m_newLineBreak;
    const auto it = std::upper_bound(m_breaksBefore.begin(), m_breaksBefore.end() - 1, line);
    const std::size_t i = std::size_t(it - m_breaksBefore.begin()) - 1;
    const Piece &p = m_pieces[i];
    const Chunk &c = *m_chunks[p.chunk];
    // The forms are numbered by the chunk's breaks, so the piece's first break is added to the
    // break's place within the piece. A chunk without a list has one form for all.
    return c.kinds.empty() ? c.kind : c.kinds[p.firstBreak + (line - m_breaksBefore[i])];
}

QChar TextBuffer::at(int position) const
{
    if (position < 0 || position >= length())
        return {};
    const std::size_t i = pieceAt(position);
    const Piece &p = m_pieces[i];
    const Chunk &c = *m_chunks[p.chunk];
    const qsizetype at = p.start + (position - m_starts[i]);
    // The cast to uchar comes first because a plain char may be negative for bytes above 127.
    return c.narrow.isEmpty() ? c.text.at(at) : QChar(narrowChar(uchar(c.narrow.at(at))));
}

QString TextBuffer::text(int position, int count) const
{
    // The position is clamped before the count, which depends on it. After that the spans add up
    // to exactly `count` units and fill the whole uninitialized string.
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    QString result(count, Qt::Uninitialized);
    QChar *out = result.data();
    forEachSpan(position, count, [&](QStringView span) {
        std::copy(span.begin(), span.end(), out);
        out += span.size();
        return true;
    });
    return result;
}

// The runs are views into the chunks and copy no text, so they must not outlive them. `kinds`
// points at the form of the run's own first break, or is null where c.kind holds for all its
// breaks.
std::vector<TextRun> TextBuffer::runs() const
{
    std::vector<TextRun> result;
    result.reserve(m_pieces.size());
    for (const Piece &p : m_pieces) {
        const Chunk &c = *m_chunks[p.chunk];
        const LineBreak *kinds = c.kinds.empty() ? nullptr : c.kinds.data() + p.firstBreak;
        if (c.narrow.isEmpty())
            result.push_back({QStringView(c.text).mid(p.start, p.length), c.kind, kinds});
        else
            result.push_back(
                {{}, c.kind, kinds, QByteArrayView(c.narrow).sliced(p.start, p.length)});
    }
    return result;
}

namespace {

// The toolkit's case folding of every UTF-16 unit, looked up once: a search
// folds each unit it compares.
const std::array<char16_t, 0x10000> &foldTable()
{
    static const std::array<char16_t, 0x10000> table = [] {
        std::array<char16_t, 0x10000> t{};
        // The counter is an int because a char16_t would wrap round to 0 after 0xFFFF and the loop
        // would never end.
        for (int u = 0; u <= 0xFFFF; ++u)
            t[std::size_t(u)] = QChar::toCaseFolded(char16_t(u));
        return t;
    }();
    return table;
}

// The units of `fold`'s domain that fold to `folded`; a handful at most (k,
// K and the Kelvin sign).
template <class Unit, std::size_t N>
void variants(const std::array<char16_t, N> &fold, char16_t folded, std::array<Unit, 8> &units,
              int &count)
{
    count = 0;
    // Goes through the fold table backwards, from result to sources, by trying each unit: 256 for
    // narrow text, 65536 for wide. find() does this once per needle, not per piece.
    for (std::size_t u = 0; u < N && count < int(units.size()); ++u) {
        if (fold[u] == folded)
            units[std::size_t(count++)] = Unit(u);
    }
}

template <class Unit, std::size_t N>
UnitPair<Unit> pairOf(const std::array<char16_t, N> &fold, const std::vector<char16_t> &want)
{
    UnitPair<Unit> pair;
    variants(fold, want[0], pair.first, pair.firstCount);
    // A needle of one unit has no second to look for, and the second half of the pair stays as
    // constructed.
    if (want.size() > 1)
        variants(fold, want[1], pair.second, pair.secondCount);
    return pair;
}

} // namespace

// Finds the first match at or after `from`, ignoring case, or gives -1. Candidates are places
// where the needle's first units may stand; each is then compared in full, and a match may run
// over several pieces, narrow or wide.
int TextBuffer::find(QStringView needle, int from) const
{
    from = std::max(from, 0);
    // A needle longer than the text makes the right side negative, so this test turns it away as
    // well.
    if (needle.isEmpty() || from > length() - needle.size())
        return -1;

    // Folding one unit to one keeps every position where it was.
    const std::array<char16_t, 0x10000> &fold = foldTable();
    std::vector<char16_t> want(std::size_t(needle.size()));
    for (qsizetype i = 0; i < needle.size(); ++i)
        want[std::size_t(i)] = fold[needle[i].unicode()];
    const int wantSize = int(want.size());

    const auto matchesAcross = [&](int position) {
        int i = 0;
        bool same = true;
        forEachSpan(position, wantSize, [&](QStringView span) {
            for (QChar c : span) {
                if (fold[c.unicode()] != want[std::size_t(i++)]) {
                    same = false;
                    return false;
                }
            }
            return true;
        });
        // Running out of text leaves `i` short of the needle's size, which is no match either.
        return same && i == wantSize;
    };

    const int last = length() - wantSize;
    int found = -1;
    // Searches the stretch [begin, end) that starts at `spanStart`, `folded`
    // giving each unit's folding; a match is kept in `found`. True stops the
    // search: a match, or no room left for one.
    const auto search = [&](const auto *const begin, const auto *const end, int spanStart,
                            const auto &pair, const auto &folded) {
        const qsizetype size = end - begin;
        const bool stop = forEachPair(begin, size, pair, [&](qsizetype i) {
            const int position = spanStart + int(i);
            if (position > last)
                return true;
            bool same = true;
            // If the whole needle fits in this stretch it is compared in place. Otherwise its rest
            // lies in later pieces, perhaps of the other width, and the slower walk over spans
            // takes over.
            if (size - i >= wantSize) {
                for (int k = 0; k < wantSize; ++k) {
                    if (folded[begin[i + k]] != want[std::size_t(k)]) {
                        same = false;
                        break;
                    }
                }
            } else {
                same = matchesAcross(position);
            }
            if (same)
                found = position;
            return same;
        });
        // The next piece would begin past the last possible start, so there is no point in going
        // on.
        return stop || spanStart + int(size) > last;
    };

    // Narrow text is searched as it is stored: only the bytes whose
    // characters fold to the needle's first two can start a match.
    const UnitPair<char16_t> widePair = pairOf<char16_t>(fold, want);
    // Maps a stored byte straight to the folding of its character, so that narrow text can be
    // compared without widening it first.
    std::array<char16_t, 256> narrowFold;
    for (int b = 0; b < 256; ++b)
        narrowFold[std::size_t(b)] = fold[narrowChar(uchar(b))];
    const UnitPair<uchar> narrowPair = pairOf<uchar>(narrowFold, want);

    for (std::size_t i = pieceAt(from); i < m_pieces.size(); ++i) {
        const Piece &p = m_pieces[i];
        const Chunk &c = *m_chunks[p.chunk];
        // Only the first piece searched can begin before `from`: with from = 12 and a piece
        // starting at 10, its first 2 units are skipped.
        const int skip = from > m_starts[i] ? from - m_starts[i] : 0;
        const qsizetype at = p.start + skip;
        const qsizetype size = p.length - skip;
        bool stop;
        if (c.narrow.isEmpty()) {
            const auto *units = reinterpret_cast<const char16_t *>(c.text.utf16()) + at;
            stop = search(units, units + size, m_starts[i] + skip, widePair, fold);
        } else {
            const auto *bytes = reinterpret_cast<const uchar *>(c.narrow.constData()) + at;
            stop = search(bytes, bytes + size, m_starts[i] + skip, narrowPair, narrowFold);
        }
        if (stop)
            break;
    }
    return found;
}

// Stores the text and returns the piece for it, without putting it into the document; that is up
// to the caller. Empty text gives no piece.
std::vector<TextBuffer::Piece> TextBuffer::append(QStringView text)
{
    if (text.isEmpty())
        return {};
    Chunk *chunk = nullptr;
    quint32 index = 0;
    if (text.size() < ownChunkFrom && m_typingChunk >= 0 &&
        m_chunks[m_typingChunk]->text.size() + text.size() <= typingChunkSize) {
        index = quint32(m_typingChunk);
        chunk = m_chunks[index].get();
    } else {
        auto fresh = std::make_shared<Chunk>();
        fresh->kind = m_newLineBreak;
        // A typing chunk gets its full size at once, and the test above never lets it outgrow
        // that, so typing does not reallocate it. A large insertion reserves just its own length.
        fresh->text.reserve(
            std::max(text.size(), text.size() < ownChunkFrom ? typingChunkSize : 0));
        m_chunks.push_back(fresh);
        index = quint32(m_chunks.size() - 1);
        chunk = fresh.get();
        // A full typing chunk is merely replaced as the one to append to. It stays in m_chunks,
        // since pieces and undo steps still refer to it by index.
        if (text.size() < ownChunkFrom)
            m_typingChunk = int(index);
    }
    // Pieces and undo steps point into the chunk: only text past its end is
    // added. Snapshots have a copy of it (see snapshot()). Room first, so that
    // the chunk and its index never disagree.
    const quint32 start = quint32(chunk->text.size());
    chunk->breaks.reserve(start + quint32(text.size()));
    chunk->text.append(text);
    chunk->indexBreaks();
    return {makePiece(index, start, quint32(text.size()))};
}

// Makes sure that a piece begins at `position` and returns its index, or the piece count at the
// text's end. The text stays the same.
std::size_t TextBuffer::splitAt(int position)
{
    if (position >= length())
        return m_pieces.size();
    const std::size_t i = pieceAt(position);
    const int offset = position - m_starts[i];
    if (offset == 0)
        return i;
    // Taken by value, because the next statement overwrites the piece it came from.
    const Piece whole = m_pieces[i];
    m_pieces[i] = makePiece(whole.chunk, whole.start, quint32(offset));
    m_pieces.insert(
        m_pieces.begin() + std::ptrdiff_t(i) + 1,
        makePiece(whole.chunk, whole.start + quint32(offset), whole.length - quint32(offset)));
    // The sums only gain one entry each and need no renewal: starts 0 and 10 split at 4 become 0,
    // 4, 10.
    m_starts.insert(m_starts.begin() + std::ptrdiff_t(i) + 1, position);
    m_breaksBefore.insert(m_breaksBefore.begin() + std::ptrdiff_t(i) + 1,
                          m_breaksBefore[i] + int(m_pieces[i].breakCount));
    return i + 1;
}

int TextBuffer::lengthOf(const std::vector<Piece> &pieces)
{
    qint64 sum = 0;
    for (const Piece &p : pieces)
        sum += p.length;
    return int(sum);
}

// The single way that edits, undo and redo change the pieces. It returns the pieces taken out,
// which is all an undo needs, as their text stays in the chunks. Listeners are called before
// anything is changed and again once the sums are right.
std::vector<TextBuffer::Piece> TextBuffer::replacePieces(int position, int count,
                                                         std::vector<Piece> added)
{
    Q_ASSERT(position >= 0 && count >= 0 && position <= length() - count);
    [[maybe_unused]] const int lengthBefore = length();
    [[maybe_unused]] const int linesBefore = lineCount();
    // Room first, so that nothing below can fail half-way.
    const std::size_t room = m_pieces.size() + added.size() + 2;
    m_pieces.reserve(room);
    m_starts.reserve(room + 1);
    m_breaksBefore.reserve(room + 1);

    if (onAboutToChange)
        onAboutToChange(position, count);
    // The line is looked up while the old text is still in place.
    Change change{position, count, lengthOf(added), lineAt(position), 0, 0};
    // The order matters: the later split can only insert behind `first`, so that index stays
    // valid. Done the other way round, a split at `position` would shift `last` by one.
    const std::size_t first = splitAt(position);
    const std::size_t last = splitAt(position + count);
    std::vector<Piece> removed(m_pieces.begin() + std::ptrdiff_t(first),
                               m_pieces.begin() + std::ptrdiff_t(last));
    change.removedBreaks = m_breaksBefore[last] - m_breaksBefore[first];
    for (const Piece &p : added)
        change.addedBreaks += int(p.breakCount);

    m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(first),
                   m_pieces.begin() + std::ptrdiff_t(last));
    m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(first), added.begin(), added.end());

    // Neighbours that continue each other in one chunk become one piece again,
    // so that typing keeps the piece count where it was.
    std::size_t from = first > 0 ? first - 1 : 0;
    // Only the borders around the new pieces can have become joinable. With no pieces left the
    // subtraction wraps to a huge value, the minimum is 0 and the loop does not run.
    const std::size_t to = std::min(first + added.size(), m_pieces.size() - 1);
    // Going downwards, an erased piece does not move those still to be compared.
    for (std::size_t i = to; i > from && i < m_pieces.size(); --i) {
        Piece &a = m_pieces[i - 1];
        const Piece &b = m_pieces[i];
        // Typing one unit after a piece with start 0 and length 5 adds a piece with start 5 in the
        // same chunk; the two become one of length 6. The first break stays that of the left
        // piece.
        if (a.chunk == b.chunk && a.start + a.length == b.start) {
            a.length += b.length;
            a.breakCount += b.breakCount;
            m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(i));
        }
    }
    m_starts.resize(m_pieces.size() + 1);
    m_breaksBefore.resize(m_pieces.size() + 1);
    // Pieces before `from` were not touched, so the sums up to that entry still hold and only
    // later ones are worked out again.
    renewSums(from);
    Q_ASSERT(length() == lengthBefore - count + change.added);
    Q_ASSERT(lineCount() == linesBefore - change.removedBreaks + change.addedBreaks);
    if (onChange)
        onChange(change);
    return removed;
}

// Entry `from` of both sums must be right already, as each later one builds on the one before.
// Both lists are one longer than the pieces, and their last entries are the text's length and
// number of breaks.
void TextBuffer::renewSums(std::size_t from)
{
    m_lineStarts.fill({});
    m_starts.resize(m_pieces.size() + 1);
    m_breaksBefore.resize(m_pieces.size() + 1);
    for (std::size_t i = from; i < m_pieces.size(); ++i) {
        Q_ASSERT(wellFormed(m_pieces[i]));
        m_starts[i + 1] = m_starts[i] + int(m_pieces[i].length);
        m_breaksBefore[i + 1] = m_breaksBefore[i] + int(m_pieces[i].breakCount);
    }
}

void TextBuffer::replace(int position, int count, QStringView text, bool joinPrevious)
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    // An edit that does nothing adds no undo step and leaves redo as it is.
    if (count == 0 && text.isEmpty())
        return;
    if (qint64(length()) - count + text.size() > MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);
    // The lines, too, must stay countable; only a text of line breaks comes near.
    if (qint64(lineCount()) + text.size() > MaxTextLength &&
        qint64(lineCount()) - (lineAt(position + count) - lineAt(position)) + text.count(u'\n') >
            MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);

    std::vector<Piece> added = append(text);
    // Joining puts this edit into the latest step, so that one undo takes back both. Without a
    // step to join, a new one is begun.
    if (!joinPrevious || m_undo.empty())
        m_undo.emplace_back();
    Step &step = m_undo.back();
    // Room for the entry is made before the text changes, so that adding it afterwards cannot fail
    // and leave an edit without its undo.
    step.reserve(step.size() + 1);
    Op op{position, {}, added};
    op.removed = replacePieces(position, count, std::move(added));
    step.push_back(std::move(op));
    // The undone edits were made for a text that no longer exists, so their positions would not
    // fit.
    m_redo.clear();
}

// Replays a step through replacePieces(), so listeners hear of it as of any edit. The pieces are
// passed as copies and the step can be replayed again. The result is the end of the last text put
// in place, for the caret, or -1 for an empty step.
int TextBuffer::apply(Step &step, bool backwards)
{
    int caret = -1;
    if (backwards) {
        // Backwards, because each position holds for the text as the edits before it left it.
        // After "ab" at 0 and "c" at 2, the "c" has to go first.
        for (auto it = step.rbegin(); it != step.rend(); ++it) {
            replacePieces(it->position, lengthOf(it->added), it->removed);
            caret = it->position + lengthOf(it->removed);
        }
    } else {
        for (Op &op : step) {
            replacePieces(op.position, lengthOf(op.removed), op.added);
            caret = op.position + lengthOf(op.added);
        }
    }
    return caret;
}

int TextBuffer::undo()
{
    if (m_undo.empty())
        return -1;
    // The step changes stacks first and is applied from its new place, so redo() finds it there.
    m_redo.push_back(std::move(m_undo.back()));
    m_undo.pop_back();
    return apply(m_redo.back(), true);
}

int TextBuffer::redo()
{
    if (m_redo.empty())
        return -1;
    m_undo.push_back(std::move(m_redo.back()));
    m_redo.pop_back();
    return apply(m_undo.back(), false);
}

// Only the steps go; the chunks stay, even where no piece uses their text any more.
void TextBuffer::clearUndo()
{
    m_undo.clear();
    m_redo.clear();
}

} // namespace zw
