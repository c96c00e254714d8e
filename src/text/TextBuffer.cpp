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
constexpr qsizetype ownChunkFrom = 1 << 16;

} // namespace

TextBuffer::TextBuffer() = default;

TextBuffer::TextBuffer(DecodedText decoded) : m_newLineBreak(decoded.format.lineBreak)
{
    if (decoded.length() == 0)
        return;
    if (decoded.stretches.empty()) {
        auto chunk = std::make_shared<Chunk>();
        chunk->text = std::move(decoded.text);
        chunk->breaks = std::move(decoded.breaks);
        chunk->kinds = std::move(decoded.breakKinds);
        chunk->kind = decoded.format.lineBreak;
        m_chunks.push_back(std::move(chunk));
        m_pieces.push_back(makePiece(0, 0, quint32(m_chunks[0]->text.size())));
        renewSums(0);
        return;
    }

    // One chunk per store, and a piece per stretch; each break goes to the
    // chunk its stretch lies in.
    auto narrow = std::make_shared<Chunk>();
    auto wide = std::make_shared<Chunk>();
    narrow->narrow = std::move(decoded.narrow);
    wide->text = std::move(decoded.text);
    const bool kinds = !decoded.breakKinds.empty();
    for (Chunk *c : {narrow.get(), wide.get()})
        c->kind = decoded.format.lineBreak;
    m_chunks = {narrow, wide};
    quint32 chunkAt[2] = {0, 0};
    quint32 position = 0;
    std::size_t b = 0;
    for (const TextStretch &stretch : decoded.stretches) {
        const quint32 index = stretch.narrow ? 0 : 1;
        Chunk &c = *m_chunks[index];
        const quint32 end = position + stretch.length;
        for (; b < decoded.breaks.size() && decoded.breaks[b] < end; ++b) {
            c.breaks.push_back(decoded.breaks[b] - position + chunkAt[index]);
            if (kinds)
                c.kinds.push_back(decoded.breakKinds[b]);
        }
        m_pieces.push_back(makePiece(index, chunkAt[index], stretch.length));
        chunkAt[index] += stretch.length;
        position = end;
    }
    renewSums(0);
}

TextBuffer::TextBuffer(QStringView text, LineBreak newLines) : m_newLineBreak(newLines)
{
    if (text.size() > MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);
    m_pieces = append(text);
    renewSums(0);
}

TextBuffer TextBuffer::snapshot() const
{
    TextBuffer copy;
    copy.m_chunks = m_chunks;
    copy.m_pieces = m_pieces;
    copy.m_starts = m_starts;
    copy.m_breaksBefore = m_breaksBefore;
    copy.m_newLineBreak = m_newLineBreak;
    return copy;
}

TextBuffer::Piece TextBuffer::makePiece(quint32 chunk, quint32 start, quint32 length) const
{
    const std::vector<quint32> &breaks = m_chunks[chunk]->breaks;
    const auto first = std::lower_bound(breaks.begin(), breaks.end(), start);
    const auto last = std::lower_bound(first, breaks.end(), start + length);
    return {chunk, start, length, quint32(first - breaks.begin()), quint32(last - first)};
}

std::size_t TextBuffer::pieceAt(int position) const
{
    if (m_pieces.empty())
        return 0;
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end() - 1, position);
    return std::min<std::size_t>(std::size_t(it - m_starts.begin()) - 1, m_pieces.size() - 1);
}

int TextBuffer::lineStart(int line) const
{
    if (line <= 0)
        return 0;
    if (line >= lineCount())
        return length();
    const int breakIndex = line - 1;
    // The piece whose breaks include the wanted one.
    const auto it = std::upper_bound(m_breaksBefore.begin(), m_breaksBefore.end() - 1, breakIndex);
    const std::size_t i = std::size_t(it - m_breaksBefore.begin()) - 1;
    const Piece &p = m_pieces[i];
    const quint32 at = m_chunks[p.chunk]->breaks[p.firstBreak + (breakIndex - m_breaksBefore[i])];
    return m_starts[i] + int(at - p.start) + 1;
}

int TextBuffer::lineAt(int position) const
{
    if (position >= length())
        return lineCount() - 1;
    if (position <= 0)
        return 0;
    const std::size_t i = pieceAt(position);
    const Piece &p = m_pieces[i];
    const std::vector<quint32> &breaks = m_chunks[p.chunk]->breaks;
    const auto first = breaks.begin() + p.firstBreak;
    const quint32 offset = p.start + quint32(position - m_starts[i]);
    return m_breaksBefore[i] + int(std::lower_bound(first, first + p.breakCount, offset) - first);
}

LineBreak TextBuffer::lineBreak(int line) const
{
    if (line < 0 || line + 1 >= lineCount())
        return m_newLineBreak;
    const auto it = std::upper_bound(m_breaksBefore.begin(), m_breaksBefore.end() - 1, line);
    const std::size_t i = std::size_t(it - m_breaksBefore.begin()) - 1;
    const Piece &p = m_pieces[i];
    const Chunk &c = *m_chunks[p.chunk];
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
    return c.narrow.isEmpty() ? c.text.at(at) : QChar(narrowChar(uchar(c.narrow.at(at))));
}

QString TextBuffer::text(int position, int count) const
{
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
    if (want.size() > 1)
        variants(fold, want[1], pair.second, pair.secondCount);
    return pair;
}

} // namespace

int TextBuffer::find(QStringView needle, int from) const
{
    from = std::max(from, 0);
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
        return stop || spanStart + int(size) > last;
    };

    // Narrow text is searched as it is stored: only the bytes whose
    // characters fold to the needle's first two can start a match.
    const UnitPair<char16_t> widePair = pairOf<char16_t>(fold, want);
    std::array<char16_t, 256> narrowFold;
    for (int b = 0; b < 256; ++b)
        narrowFold[std::size_t(b)] = fold[narrowChar(uchar(b))];
    const UnitPair<uchar> narrowPair = pairOf<uchar>(narrowFold, want);

    for (std::size_t i = pieceAt(from); i < m_pieces.size(); ++i) {
        const Piece &p = m_pieces[i];
        const Chunk &c = *m_chunks[p.chunk];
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
        fresh->text.reserve(
            std::max(text.size(), text.size() < ownChunkFrom ? typingChunkSize : 0));
        m_chunks.push_back(fresh);
        index = quint32(m_chunks.size() - 1);
        chunk = fresh.get();
        if (text.size() < ownChunkFrom)
            m_typingChunk = int(index);
    }
    // A chunk is shared with snapshots: what they see must never change, so
    // only text past its end is added.
    const quint32 start = quint32(chunk->text.size());
    const std::size_t oldBreaks = chunk->breaks.size();
    try {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\n'))
                chunk->breaks.push_back(start + quint32(i));
        }
        chunk->text.append(text);
    } catch (...) {
        chunk->breaks.resize(oldBreaks);
        throw;
    }
    return {makePiece(index, start, quint32(text.size()))};
}

std::size_t TextBuffer::splitAt(int position)
{
    if (position >= length())
        return m_pieces.size();
    const std::size_t i = pieceAt(position);
    const int offset = position - m_starts[i];
    if (offset == 0)
        return i;
    const Piece whole = m_pieces[i];
    m_pieces[i] = makePiece(whole.chunk, whole.start, quint32(offset));
    m_pieces.insert(
        m_pieces.begin() + std::ptrdiff_t(i) + 1,
        makePiece(whole.chunk, whole.start + quint32(offset), whole.length - quint32(offset)));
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

std::vector<TextBuffer::Piece> TextBuffer::replacePieces(int position, int count,
                                                         std::vector<Piece> added)
{
    // Room first, so that nothing below can fail half-way.
    const std::size_t room = m_pieces.size() + added.size() + 2;
    m_pieces.reserve(room);
    m_starts.reserve(room + 1);
    m_breaksBefore.reserve(room + 1);

    if (onAboutToChange)
        onAboutToChange(position, count);
    Change change{position, count, lengthOf(added), lineAt(position), 0, 0};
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
    const std::size_t to = std::min(first + added.size(), m_pieces.size() - 1);
    for (std::size_t i = to; i > from && i < m_pieces.size(); --i) {
        Piece &a = m_pieces[i - 1];
        const Piece &b = m_pieces[i];
        if (a.chunk == b.chunk && a.start + a.length == b.start) {
            a.length += b.length;
            a.breakCount += b.breakCount;
            m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(i));
        }
    }
    m_starts.resize(m_pieces.size() + 1);
    m_breaksBefore.resize(m_pieces.size() + 1);
    renewSums(from);
    if (onChange)
        onChange(change);
    return removed;
}

void TextBuffer::renewSums(std::size_t from)
{
    m_starts.resize(m_pieces.size() + 1);
    m_breaksBefore.resize(m_pieces.size() + 1);
    for (std::size_t i = from; i < m_pieces.size(); ++i) {
        m_starts[i + 1] = m_starts[i] + int(m_pieces[i].length);
        m_breaksBefore[i + 1] = m_breaksBefore[i] + int(m_pieces[i].breakCount);
    }
}

void TextBuffer::replace(int position, int count, QStringView text, bool joinPrevious)
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    if (count == 0 && text.isEmpty())
        return;
    if (qint64(length()) - count + text.size() > MaxTextLength)
        throw PlatformError(Texts::OutOfMemory);

    std::vector<Piece> added = append(text);
    if (!joinPrevious || m_undo.empty())
        m_undo.emplace_back();
    Step &step = m_undo.back();
    step.reserve(step.size() + 1);
    Op op{position, {}, added};
    op.removed = replacePieces(position, count, std::move(added));
    step.push_back(std::move(op));
    m_redo.clear();
}

int TextBuffer::apply(Step &step, bool backwards)
{
    int caret = -1;
    if (backwards) {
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

void TextBuffer::clearUndo()
{
    m_undo.clear();
    m_redo.clear();
}

} // namespace zw
