/*
 * Finds the first index whose unit is in one set and whose follower is in another, and gives size
 * when there is none. Both findPair overloads take the vector search under SSE2 and the scalar one
 * otherwise. The vector search leaves its tail to the scalar one, so the last unit, which needs no
 * follower, is judged there alone.
 */
#include "PairScan.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zw {

namespace {

template <class Unit> bool contains(const std::array<Unit, 8> &set, int count, Unit unit)
{
    return std::find(set.begin(), set.begin() + count, unit) != set.begin() + count;
}

template <class Unit>
qsizetype findPairScalar(const Unit *data, qsizetype from, qsizetype size,
                         const UnitPair<Unit> &pair)
{
    for (qsizetype i = from; i < size; ++i) {
        // The end test stands before the read of data[i + 1], so the last unit never looks past
        // size.
        if (contains(pair.first, pair.firstCount, data[i]) &&
            (pair.secondCount == 0 || i + 1 == size ||
             contains(pair.second, pair.secondCount, data[i + 1])))
            return i;
    }
    return size;
}

#if defined(__SSE2__)

__m128i splat(uchar unit)
{
    return _mm_set1_epi8(char(unit));
}

__m128i splat(char16_t unit)
{
    return _mm_set1_epi16(short(unit));
}

// The unnamed argument only picks the lane width, which __m128i does not carry.
__m128i equal(__m128i a, __m128i b, uchar)
{
    return _mm_cmpeq_epi8(a, b);
}

__m128i equal(__m128i a, __m128i b, char16_t)
{
    return _mm_cmpeq_epi16(a, b);
}

template <class Unit> struct Splats
{
    explicit Splats(const UnitPair<Unit> &pair)
        : firstCount(pair.firstCount), secondCount(pair.secondCount)
    {
        for (int k = 0; k < firstCount; ++k)
            first[k] = splat(pair.first[std::size_t(k)]);
        for (int k = 0; k < secondCount; ++k)
            second[k] = splat(pair.second[std::size_t(k)]);
    }

    // Reads set[0] unasked, so count must be at least 1; callers rule out empty sets first.
    static __m128i anyOf(__m128i v, const __m128i *set, int count)
    {
        __m128i hit = equal(v, set[0], Unit());
        for (int k = 1; k < count; ++k)
            hit = _mm_or_si128(hit, equal(v, set[k], Unit()));
        return hit;
    }

    // Where a pair starts among the units at p: all bits of a unit set.
    __m128i pairsAt(const Unit *p) const
    {
        __m128i hit =
            anyOf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), first, firstCount);
        // Loading from p + 1 puts each follower in the lane of its first unit, so the AND keeps
        // lanes where both match.
        if (secondCount > 0)
            hit =
                _mm_and_si128(hit, anyOf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)),
                                         second, secondCount));
        return hit;
    }

    // Only the entries below the two counts are filled.
    __m128i first[8];
    __m128i second[8];
    int firstCount;
    int secondCount;
};

template <class Unit>
qsizetype findPairVector(const Unit *data, qsizetype size, const UnitPair<Unit> &pair)
{
    if (pair.firstCount == 0)
        return size;
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    const Splats<Unit> splats(pair);
    // The mask has one bit a byte: a char16_t hit in lane 3 sets bits 6 and 7, and 6 / 2 gives 3.
    // The hit must not be empty.
    const auto firstUnit = [](__m128i hit) {
        return qsizetype(std::countr_zero(unsigned(_mm_movemask_epi8(hit)))) /
               qsizetype(sizeof(Unit));
    };
    // The bound is strict for the followers' sake: with 65 bytes left the last load ends at i +
    // 64, while with 64 left it would read one beyond.
    qsizetype i = 0;
    // Four vectors, then one test: a branch per 64 bytes, taken only at a pair.
    // Every load, the one of the followers too, stays before size.
    for (; size - i > 4 * lanes; i += 4 * lanes) {
        const __m128i h0 = splats.pairsAt(data + i);
        const __m128i h1 = splats.pairsAt(data + i + lanes);
        const __m128i h2 = splats.pairsAt(data + i + 2 * lanes);
        const __m128i h3 = splats.pairsAt(data + i + 3 * lanes);
        const __m128i any = _mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        // Tested in address order, so the lowest index wins; h3 needs no test, as the other three
        // are empty by then.
        if (_mm_movemask_epi8(h0))
            return i + firstUnit(h0);
        if (_mm_movemask_epi8(h1))
            return i + lanes + firstUnit(h1);
        if (_mm_movemask_epi8(h2))
            return i + 2 * lanes + firstUnit(h2);
        return i + 3 * lanes + firstUnit(h3);
    }
    for (; size - i > lanes; i += lanes) {
        const __m128i hit = splats.pairsAt(data + i);
        if (_mm_movemask_epi8(hit))
            return i + firstUnit(hit);
    }
    // Between 1 and lanes units remain here, or none when size is 0.
    return findPairScalar(data, i, size, pair);
}

#endif

} // namespace

qsizetype findPair(const uchar *data, qsizetype size, const UnitPair<uchar> &pair)
{
#if defined(__SSE2__)
    return findPairVector(data, size, pair);
#else
    return findPairScalar(data, 0, size, pair);
#endif
}

qsizetype findPair(const char16_t *data, qsizetype size, const UnitPair<char16_t> &pair)
{
#if defined(__SSE2__)
    return findPairVector(data, size, pair);
#else
    return findPairScalar(data, 0, size, pair);
#endif
}

} // namespace zw
