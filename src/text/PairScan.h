#pragma once

#include <QtGlobal>

#include <array>

namespace zw {

// The units that may stand at a place where a search could match, and the
// units that may follow them: a pair of letters in both cases is far rarer
// in text than one letter, so few places are left to compare in full.
template <class Unit> struct UnitPair
{
    std::array<Unit, 8> first{};
    int firstCount = 0;
    std::array<Unit, 8> second{};
    int secondCount = 0; // 0: any unit may follow
};

// The first index i < size at which data[i] is one of pair.first and
// data[i + 1] one of pair.second; the last unit qualifies by its first unit
// alone, its follower lying beyond. size when there is none. The loops
// compare a vector of units at a time and stop only at a pair, so that text
// without one is read at memory speed.
qsizetype findPair(const uchar *data, qsizetype size, const UnitPair<uchar> &pair);
qsizetype findPair(const char16_t *data, qsizetype size, const UnitPair<char16_t> &pair);

} // namespace zw
