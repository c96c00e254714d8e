// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextBuffer.h"

#include <utility>

namespace zw {

// Where the caret steps and what a double click takes, over a buffer's text.
// A character is a grapheme cluster: a letter with its combining marks, an
// emoji sequence, never half of a surrogate pair. A word starts where
// Unicode's word rules begin one, so punctuation and spaces are stepped over.
// A line break is a step of its own, and no word reaches across one.
class TextBoundaries
{
public:
    // How much of the line around a position the rules look at, so that a
    // line of megabytes steps as fast as a short one; a longer cluster or
    // word is stepped in pieces of about this size, never between the halves
    // of a surrogate pair.
    static constexpr int window = 256;

    explicit TextBoundaries(const TextBuffer &buffer) : m_buffer(buffer) {}

    int nextCharacter(int position) const;
    int previousCharacter(int position) const;
    // The next or previous start of a word, where Ctrl+Right and Ctrl+Left
    // go and what Ctrl+Delete and Ctrl+Backspace take up to; a line's end
    // and start count as such.
    int nextWord(int position) const;
    int previousWord(int position) const;
    // The word, run of spaces or punctuation around `position`, as
    // [first, second); at a line's end, the one before it.
    std::pair<int, int> wordAt(int position) const;

private:
    enum class Unit
    {
        Character,
        Word
    };
    enum class Direction
    {
        Forward,
        Backward
    };

    int step(int position, Unit unit, Direction direction) const;
    // Whether `position` stands between the halves of a surrogate pair.
    bool splitsPair(int position) const;
    // A window's edge, moved before the pair it would split.
    int wholePairs(int edge) const;

    const TextBuffer &m_buffer;
};

} // namespace zw
