// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextTypes.h"

#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zw {

// The text of the text area, with no widgets: a piece table. The loaded file
// stays in read-only chunks (one byte per character where it can, see
// narrowChar, UTF-16 elsewhere), typed and pasted text is appended to chunks of
// its own, and the document is a sequence of pieces pointing into them, so
// undo records and snapshots share the text instead of copying it. Pieces sit
// in one vector with prefix sums of their lengths and line breaks: a session
// makes thousands of pieces, not millions, so renewing the sums behind an
// edit costs microseconds, and every lookup is a binary search.
//
// Positions count UTF-16 code units; each line break is one '\n' and
// remembers the form it was read with, so saving writes every line back as it
// came. Every other character is stored as itself. A chunk does not list its
// breaks: it counts them per block of its text, and a lookup scans one block,
// so a file of nothing but line breaks costs no more than its text and a byte
// per break whose form differs.
//
// A snapshot and the buffer never touch the same memory that can still
// change, so a snapshot may be read on another thread while the buffer is
// edited. A chunk never changes once made, except the typing chunk, which
// grows at its end; a snapshot shares every other chunk and has its own copy
// of that one. Each of the two is used by one thread at a time, and a
// TextBuffer is copied only through snapshot().
class TextBuffer
{
public:
    // One replacement of `removed` characters at `position` by `added` ones,
    // starting in `line`, as the view and accessibility need to hear of it.
    struct Change
    {
        int position;
        int removed;
        int added;
        int line;
        int removedBreaks;
        int addedBreaks;
    };

    TextBuffer();
    // New lines take `decoded.format.lineBreak`. Throws PlatformError for a
    // text longer than a position can address or of more lines than a line
    // number can count.
    explicit TextBuffer(DecodedText decoded);
    // Every '\n' is a line break of the form `newLines`.
    explicit TextBuffer(QStringView text, LineBreak newLines = LineBreak::Lf);
    TextBuffer(TextBuffer &&) = default;
    TextBuffer &operator=(TextBuffer &&) = default;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    // The text as it stands, without the undo history or the listener; it
    // costs a copy of the typing chunk (at most a few MiB), not of the text.
    TextBuffer snapshot() const;

    int length() const { return m_starts.back(); }
    int lineCount() const { return m_breaksBefore.back() + 1; }
    int lineStart(int line) const;
    // The position of the line's break, or length() for the last line.
    int lineEnd(int line) const
    {
        return line + 1 < lineCount() ? lineStart(line + 1) - 1 : length();
    }
    int lineLength(int line) const { return lineEnd(line) - lineStart(line); }
    // The line that holds `position`; length() is in the last line.
    int lineAt(int position) const;
    // The form of the break that ends `line`; not for the last line.
    LineBreak lineBreak(int line) const;
    // The form a new line break takes: the one most of the loaded file had.
    LineBreak newLineBreak() const { return m_newLineBreak; }

    QChar at(int position) const;
    QString text() const { return text(0, length()); }
    QString text(int position, int count) const;

    // Calls f(QStringView) for the stretches of text from `position` on, in
    // order, until `count` characters are given or f returns false. A view
    // lasts only for its call.
    template <class F> void forEachSpan(int position, int count, F &&f) const;
    // Calls f(line, length) for every line, in order.
    template <class F> void forEachLineLength(F &&f) const;

    // The first position >= `from` where `needle` stands, letters compared
    // case-insensitively one character to one; -1 when there is none.
    int find(QStringView needle, int from) const;

    // The text for saving, piece by piece.
    std::vector<TextRun> runs() const;

    // Replaces `count` characters at `position` by `text` ('\n' for a line
    // break, which takes newLineBreak()). With `joinPrevious`, undo takes it
    // back together with the edit before. Throws PlatformError when the text
    // would grow past the longest a position can address, or its lines past
    // what a line number counts; std::bad_alloc leaves the text as it was.
    void replace(int position, int count, QStringView text, bool joinPrevious = false);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // Undoes or redoes one step; returns where the caret belongs after it,
    // or -1 when there was nothing to do.
    int undo();
    int redo();
    void clearUndo();

    // Heard before and after every change, undo and redo included.
    std::function<void(int position, int count)> onAboutToChange;
    std::function<void(const Change &)> onChange;

private:
    // Where the '\n' of a chunk are: how many stand before each block of its
    // text. It grows with the chunk and never changes what it has counted.
    class BreakIndex
    {
    public:
        static constexpr quint32 blockSize = 1024;

        quint32 count() const { return m_count; }
        // Counts the units past those counted so far, up to `size`; `reserve`
        // first makes it throw nothing.
        template <class Unit> void extend(const Unit *units, quint32 size);
        void reserve(quint32 size);
        // The breaks before `offset`, and the offset of break `n`.
        template <class Unit> quint32 rank(const Unit *units, quint32 offset) const;
        template <class Unit> quint32 select(const Unit *units, quint32 n) const;

    private:
        std::vector<quint32> m_before{0}; // breaks before each block
        quint32 m_count = 0;
        quint32 m_size = 0; // units counted
    };

    // A chunk holds either UTF-16 `text` or `narrow` bytes (see narrowChar);
    // typed text is always UTF-16.
    struct Chunk
    {
        QString text;
        QByteArray narrow;
        BreakIndex breaks;
        std::vector<LineBreak> kinds; // one per break; empty when all are `kind`
        LineBreak kind = LineBreak::Lf;

        quint32 size() const { return quint32(narrow.isEmpty() ? text.size() : narrow.size()); }
        // Counts the text added since the last call.
        void indexBreaks();
        quint32 breaksBefore(quint32 offset) const;
        quint32 breakOffset(quint32 n) const;
        // Writes the offsets of the '\n' in [from, to) to `out`, which has
        // `room` (some hundreds) for them and for what a scan may write past
        // the last one, and moves `from` past those found; returns how many.
        quint32 findBreaks(quint32 &from, quint32 to, quint32 *out, quint32 room) const;
    };
    struct Piece
    {
        quint32 chunk;
        quint32 start;
        quint32 length;
        quint32 firstBreak; // the chunk's breaks before `start`
        quint32 breakCount;
    };
    struct Op
    {
        int position;
        std::vector<Piece> removed;
        std::vector<Piece> added;
    };
    using Step = std::vector<Op>;

    void checkLineCount() const;
    Piece makePiece(quint32 chunk, quint32 start, quint32 length) const;
    // Whether `p` is a non-empty stretch of its chunk that counts exactly the
    // chunk's breaks within it; for assertions.
    bool wellFormed(const Piece &p) const;
    // The piece that holds `position` (the last one for length()).
    std::size_t pieceAt(int position) const;
    // Splits so that a piece starts at `position`; returns its index.
    std::size_t splitAt(int position);
    std::vector<Piece> append(QStringView text);
    std::vector<Piece> replacePieces(int position, int count, std::vector<Piece> added);
    void renewSums(std::size_t from);
    static int lengthOf(const std::vector<Piece> &pieces);
    int apply(Step &step, bool backwards);

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    std::vector<Piece> m_pieces;
    // Position and breaks before each piece; one entry more than pieces.
    std::vector<int> m_starts{0};
    std::vector<int> m_breaksBefore{0};
    LineBreak m_newLineBreak = LineBreak::Lf;
    int m_typingChunk = -1;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    // The last line starts looked up, by line modulo their number: painting
    // and placing rows ask for the same few lines many times over, and a
    // lookup scans a block of text. Emptied by every change.
    struct CachedStart
    {
        int line = -1;
        int start = 0;
    };
    mutable std::array<CachedStart, 16> m_lineStarts{};
};

template <class F> void TextBuffer::forEachSpan(int position, int count, F &&f) const
{
    if (count <= 0 || position >= length())
        return;
    // Narrow text is handed over widened, a block at a time.
    constexpr int block = 2048;
    char16_t wide[block];
    for (std::size_t i = pieceAt(position); i < m_pieces.size() && count > 0; ++i) {
        const Piece &p = m_pieces[i];
        const Chunk &c = *m_chunks[p.chunk];
        const int skip = position > m_starts[i] ? position - m_starts[i] : 0;
        const int size = std::min(int(p.length) - skip, count);
        count -= size;
        if (c.narrow.isEmpty()) {
            if (!f(QStringView(c.text).mid(p.start + skip, size)))
                return;
            continue;
        }
        const char *bytes = c.narrow.constData() + p.start + skip;
        for (int at = 0; at < size; at += block) {
            const int n = std::min(block, size - at);
            widen(bytes + at, n, wide);
            if (!f(QStringView(wide, n)))
                return;
        }
    }
}

template <class F> void TextBuffer::forEachLineLength(F &&f) const
{
    int line = 0;
    int lineStart = 0;
    // The breaks come from a scan of the text, a batch at a time.
    quint32 found[1024];
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece &p = m_pieces[i];
        const Chunk &c = *m_chunks[p.chunk];
        const quint32 end = p.start + p.length;
        for (quint32 from = p.start; p.breakCount > 0 && from < end;) {
            const quint32 n = c.findBreaks(from, end, found, 1024);
            for (quint32 b = 0; b < n; ++b) {
                const int at = m_starts[i] + int(found[b] - p.start);
                f(line++, at - lineStart);
                lineStart = at + 1;
            }
        }
    }
    f(line, length() - lineStart);
}

} // namespace zw
