// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZW_PAIRSCAN_AVX2 1
#endif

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

// Calls found(i), in order, for every index i < size at which data[i] is one
// of pair.first and data[i + 1] one of pair.second; the last unit qualifies
// by its first unit alone, its follower lying beyond. Stops when found
// returns true, and then returns true. The loops compare vectors of units and
// branch once per 64 bytes, so that text without a pair is read at memory
// speed.
template <class Unit, class Found>
bool forEachPair(const Unit *data, qsizetype size, const UnitPair<Unit> &pair, Found &&found);

namespace pairscan {

template <class Unit> bool contains(const std::array<Unit, 8> &set, int count, Unit unit)
{
    return std::find(set.begin(), set.begin() + count, unit) != set.begin() + count;
}

template <class Unit, class Found>
bool scalar(const Unit *data, qsizetype from, qsizetype size, const UnitPair<Unit> &pair,
            Found &found)
{
    for (qsizetype i = from; i < size; ++i) {
        if (contains(pair.first, pair.firstCount, data[i]) &&
            (pair.secondCount == 0 || i + 1 == size ||
             contains(pair.second, pair.secondCount, data[i + 1])) &&
            found(i))
            return true;
    }
    return false;
}

#if defined(__SSE2__)

inline __m128i splat(uchar unit)
{
    return _mm_set1_epi8(char(unit));
}

inline __m128i splat(char16_t unit)
{
    return _mm_set1_epi16(short(unit));
}

inline __m128i equal(__m128i a, __m128i b, uchar)
{
    return _mm_cmpeq_epi8(a, b);
}

inline __m128i equal(__m128i a, __m128i b, char16_t)
{
    return _mm_cmpeq_epi16(a, b);
}

// F units may start a pair and S follow (0: any); fixed, so that the
// compares unroll and the splats stay in registers.
template <class Unit, int F, int S> struct Splats
{
    explicit Splats(const UnitPair<Unit> &pair)
    {
        for (int k = 0; k < F; ++k)
            first[k] = splat(pair.first[std::size_t(k)]);
        for (int k = 0; k < S; ++k)
            second[k] = splat(pair.second[std::size_t(k)]);
    }

    template <int N> static __m128i anyOf(__m128i v, const __m128i (&set)[N])
    {
        __m128i hit = equal(v, set[0], Unit());
        for (int k = 1; k < N; ++k)
            hit = _mm_or_si128(hit, equal(v, set[k], Unit()));
        return hit;
    }

    // All bits of the units at p where a pair starts.
    __m128i pairsAt(const Unit *p) const
    {
        const __m128i hit = anyOf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), first);
        if constexpr (S == 0)
            return hit;
        else
            return _mm_and_si128(
                hit, anyOf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)), second));
    }

    __m128i first[F];
    __m128i second[S > 0 ? S : 1];
};

template <class Unit, int F, int S, class Found>
bool vector(const Unit *data, qsizetype size, const UnitPair<Unit> &pair, Found &found)
{
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    const Splats<Unit, F, S> splats(pair);
    // Every load, the one of the followers too, stays before size.
    qsizetype i = 0;
    for (; size - i > 4 * lanes; i += 4 * lanes) {
        const __m128i h0 = splats.pairsAt(data + i);
        const __m128i h1 = splats.pairsAt(data + i + lanes);
        const __m128i h2 = splats.pairsAt(data + i + 2 * lanes);
        const __m128i h3 = splats.pairsAt(data + i + 3 * lanes);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0)
            continue;
        const auto bits = [](__m128i h) { return quint64(unsigned(_mm_movemask_epi8(h))); };
        quint64 m = bits(h0) | bits(h1) << 16 | bits(h2) << 32 | bits(h3) << 48;
        // One bit a unit: a wide unit's second one is left out.
        if constexpr (sizeof(Unit) == 2)
            m &= 0x5555555555555555u;
        for (; m; m &= m - 1) {
            if (found(i + qsizetype(std::countr_zero(m)) / qsizetype(sizeof(Unit))))
                return true;
        }
    }
    return scalar(data, i, size, pair, found);
}

#if defined(ZW_PAIRSCAN_AVX2)

// The same over 32 bytes at a time, where the processor has AVX2.
#define ZW_AVX2 __attribute__((target("avx2")))

ZW_AVX2 inline __m256i splat256(uchar unit)
{
    return _mm256_set1_epi8(char(unit));
}

ZW_AVX2 inline __m256i splat256(char16_t unit)
{
    return _mm256_set1_epi16(short(unit));
}

ZW_AVX2 inline __m256i equal256(__m256i a, __m256i b, uchar)
{
    return _mm256_cmpeq_epi8(a, b);
}

ZW_AVX2 inline __m256i equal256(__m256i a, __m256i b, char16_t)
{
    return _mm256_cmpeq_epi16(a, b);
}

template <class Unit, int F, int S> struct Splats256
{
    ZW_AVX2 explicit Splats256(const UnitPair<Unit> &pair)
    {
        for (int k = 0; k < F; ++k)
            first[k] = splat256(pair.first[std::size_t(k)]);
        for (int k = 0; k < S; ++k)
            second[k] = splat256(pair.second[std::size_t(k)]);
    }

    template <int N> ZW_AVX2 static __m256i anyOf(__m256i v, const __m256i (&set)[N])
    {
        __m256i hit = equal256(v, set[0], Unit());
        for (int k = 1; k < N; ++k)
            hit = _mm256_or_si256(hit, equal256(v, set[k], Unit()));
        return hit;
    }

    ZW_AVX2 __m256i pairsAt(const Unit *p) const
    {
        const __m256i hit = anyOf(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), first);
        if constexpr (S == 0)
            return hit;
        else
            return _mm256_and_si256(
                hit, anyOf(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1)), second));
    }

    __m256i first[F];
    __m256i second[S > 0 ? S : 1];
};

template <class Unit, int F, int S, class Found>
ZW_AVX2 bool vector256(const Unit *data, qsizetype size, const UnitPair<Unit> &pair, Found &found)
{
    constexpr qsizetype lanes = 32 / sizeof(Unit);
    const Splats256<Unit, F, S> splats(pair);
    qsizetype i = 0;
    for (; size - i > 2 * lanes; i += 2 * lanes) {
        const __m256i h0 = splats.pairsAt(data + i);
        const __m256i h1 = splats.pairsAt(data + i + lanes);
        if (_mm256_testz_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h0, h1)))
            continue;
        quint64 m = quint64(unsigned(_mm256_movemask_epi8(h0))) |
                    quint64(unsigned(_mm256_movemask_epi8(h1))) << 32;
        if constexpr (sizeof(Unit) == 2)
            m &= 0x5555555555555555u;
        for (; m; m &= m - 1) {
            if (found(i + qsizetype(std::countr_zero(m)) / qsizetype(sizeof(Unit))))
                return true;
        }
    }
    return scalar(data, i, size, pair, found);
}

#undef ZW_AVX2

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

template <class Unit, int F, int S, class Found>
bool best(const Unit *data, qsizetype size, const UnitPair<Unit> &pair, Found &found)
{
#if defined(ZW_PAIRSCAN_AVX2)
    if (hasAvx2())
        return vector256<Unit, F, S>(data, size, pair, found);
#endif
    return vector<Unit, F, S>(data, size, pair, found);
}

template <class Unit, int F, class Found>
bool vectorWith(const Unit *data, qsizetype size, const UnitPair<Unit> &pair, Found &found)
{
    switch (pair.secondCount) {
    case 0:
        return best<Unit, F, 0>(data, size, pair, found);
    case 1:
        return best<Unit, F, 1>(data, size, pair, found);
    case 2:
        return best<Unit, F, 2>(data, size, pair, found);
    case 3:
        return best<Unit, F, 3>(data, size, pair, found);
    default:
        return scalar(data, 0, size, pair, found);
    }
}

#endif

} // namespace pairscan

template <class Unit, class Found>
bool forEachPair(const Unit *data, qsizetype size, const UnitPair<Unit> &pair, Found &&found)
{
#if defined(__SSE2__)
    // Letters have one or two cases, a few three (k, K and the Kelvin sign).
    switch (pair.firstCount) {
    case 0:
        return false;
    case 1:
        return pairscan::vectorWith<Unit, 1>(data, size, pair, found);
    case 2:
        return pairscan::vectorWith<Unit, 2>(data, size, pair, found);
    case 3:
        return pairscan::vectorWith<Unit, 3>(data, size, pair, found);
    default:
        break;
    }
#endif
    return pairscan::scalar(data, 0, size, pair, found);
}

} // namespace zw
