// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextBoundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace zw {

// Caret steps and word picks are worked out by running Qt's boundary finder over a short extract
// of one line, never the whole buffer. The four public steps differ only in the unit and direction
// they hand to step(), which deals with buffer ends and line breaks itself before it asks the
// finder. wordAt() cuts its own extract on both sides of the position. Results are buffer
// positions, and nothing is kept between calls.
int TextBoundaries::nextCharacter(int position) const
{
    return step(position, Unit::Character, Direction::Forward);
}

int TextBoundaries::previousCharacter(int position) const
{
    return step(position, Unit::Character, Direction::Backward);
}

int TextBoundaries::nextWord(int position) const
{
    return step(position, Unit::Word, Direction::Forward);
}

int TextBoundaries::previousWord(int position) const
{
    return step(position, Unit::Word, Direction::Backward);
}

int TextBoundaries::step(int position, Unit unit, Direction direction) const
{
    const bool forward = direction == Direction::Forward;
    const bool words = unit == Unit::Word;
    if (forward ? position >= m_buffer.length() : position <= 0)
        return std::clamp(position, 0, m_buffer.length());
    const int line = m_buffer.lineAt(position);
    const int lineStart = m_buffer.lineStart(line);
    const int lineEnd = m_buffer.lineEnd(line);
    // A line break is a step of its own.
    if (forward ? position >= lineEnd : position <= lineStart)
        return position + (forward ? 1 : -1);
    // From between the halves of a pair, the step takes the whole pair.
    const int start = splitsPair(position) ? position + (forward ? -1 : 1) : position;
    // Going forward, the extract begins at the caret and reaches up to 256 units on; going
    // backward it ends there. On a line from 0 to 1000, a forward step from 300 reads [300, 556).
    const int from = forward ? start : wholePairs(std::max(lineStart, start - window));
    const int to = forward ? wholePairs(start + std::min(lineEnd - start, window)) : start;
    const QString text = m_buffer.text(from, to - from);
    QTextBoundaryFinder finder(words ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme,
                               text);
    finder.setPosition(forward ? 0 : text.size());
    // Words: the start of one; characters: any boundary.
    for (qsizetype b = forward ? finder.toNextBoundary() : finder.toPreviousBoundary(); b >= 0;
         b = forward ? finder.toNextBoundary() : finder.toPreviousBoundary()) {
        const int at = from + int(b);
        if (forward ? at >= to : at <= from)
            break;
        // A boundary must lie strictly beyond the caret, or the caret would stay where it is.
        if ((forward ? at > position : at < position) && !splitsPair(at) &&
            (!words || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)))
            return at;
    }
    // No boundary fit before the extract's far edge, so the step lands on that edge, which
    // wholePairs() or the line's end keeps off the middle of a pair.
    return forward ? to : from;
}

bool TextBoundaries::splitsPair(int position) const
{
    return position > 0 && position < m_buffer.length() && m_buffer.at(position).isLowSurrogate() &&
           m_buffer.at(position - 1).isHighSurrogate();
}

int TextBoundaries::wholePairs(int edge) const
{
    return splitsPair(edge) ? edge - 1 : edge;
}

std::pair<int, int> TextBoundaries::wordAt(int position) const
{
    const int line = m_buffer.lineAt(position);
    const int lineStart = m_buffer.lineStart(line);
    const int lineEnd = m_buffer.lineEnd(line);
    const int start = wholePairs(std::max(lineStart, position - window));
    const int end = wholePairs(position + std::min(lineEnd - position, window));
    const QString text = m_buffer.text(start, end - start);
    if (text.isEmpty())
        return {position, position};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    // At the line's end the index would be one past the text; stepping back one unit picks the
    // last word. An empty line has returned already.
    const int at = std::min(position - start, int(text.size()) - 1);
    finder.setPosition(at);
    qsizetype from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    // toPreviousBoundary() may have moved the finder, so it is put back before the search for the
    // end.
    finder.setPosition(at);
    qsizetype to = finder.toNextBoundary();
    if (from < 0)
        from = 0;
    if (to < 0)
        to = text.size();
    return {start + int(from), start + int(to)};
}

} // namespace zw
