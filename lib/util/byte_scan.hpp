// SPDX-License-Identifier: MIT
// Finding the first byte of a few kinds in a run of text, many bytes at a
// time: the JSON writer's search for a byte to escape and the parser's for
// the end of a string.  Sixteen bytes at a time with SSE2 or NEON where the
// target has them, eight at a time in a 64-bit word elsewhere; loads go
// through memcpy, so they may be unaligned, and never reach past the run.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace vesk::byte_scan {

// The bytes searched for: one of two values, or any value below a bound
// (0 for none, 1 for NUL alone, at most 128).
struct stops {
    unsigned char a;
    unsigned char b;
    unsigned char below;
};

// Whether byte is one of stops.
constexpr bool is_stop(stops s, unsigned char byte)
{
    return byte == s.a || byte == s.b || byte < s.below;
}

namespace detail {

constexpr uint64_t ONES = 0x0101010101010101u;
constexpr uint64_t HIGHS = 0x8080808080808080u;

// Flags (the high bit of each byte) the bytes of word that are stops.  A
// byte below the one flagged first can borrow into the bytes above it, so
// only the lowest flag is exact: enough to find the first stop.
constexpr uint64_t swar_flags(uint64_t word, stops s)
{
    const auto zero_bytes = [](uint64_t v) { return (v - ONES) & ~v & HIGHS; };
    const uint64_t below = (word - ONES * s.below) & ~word & HIGHS;
    return zero_bytes(word ^ (ONES * s.a)) | zero_bytes(word ^ (ONES * s.b)) | below;
}

// The first stop among the 8 bytes at p, or 8.
inline size_t first_in_word(const char *p, stops s)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    const uint64_t flags = swar_flags(word, s);
    if (flags == 0)
        return 8;
    if constexpr (std::endian::native == std::endian::little)
        return size_t(std::countr_zero(flags)) / 8;
    size_t i = 0;
    while (!is_stop(s, static_cast<unsigned char>(p[i])))
        i++;
    return i;
}

#if defined(__SSE2__)
constexpr size_t VECTOR = 16;
// The first stop among the 16 bytes at p, or 16.
inline size_t first_in_vector(const char *p, stops s)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(s.a))),
                               _mm_cmpeq_epi8(v, _mm_set1_epi8(char(s.b))));
    if (s.below > 0) {
        // Unsigned v < below is v == min(v, below - 1); SSE2 has no unsigned
        // compare of bytes.
        const __m128i top = _mm_set1_epi8(char(s.below - 1));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(v, top), v));
    }
    const unsigned mask = unsigned(_mm_movemask_epi8(hit));
    return mask == 0 ? VECTOR : size_t(std::countr_zero(mask));
}
#elif defined(__ARM_NEON) && defined(__aarch64__)
constexpr size_t VECTOR = 16;
inline size_t first_in_vector(const char *p, stops s)
{
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t *>(p));
    const uint8x16_t hit = vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8(s.a)), vceqq_u8(v, vdupq_n_u8(s.b))),
                                    vcltq_u8(v, vdupq_n_u8(s.below)));
    // Four bits for each byte, in order, in one 64-bit word.
    const uint64_t mask =
        vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hit), 4)), 0);
    return mask == 0 ? VECTOR : size_t(std::countr_zero(mask)) / 4;
}
#else
constexpr size_t VECTOR = 8;
inline size_t first_in_vector(const char *p, stops s)
{
    return first_in_word(p, s);
}
#endif

} // namespace detail

// A byte that is none of stops, to fill a short run out to a whole vector.
constexpr unsigned char filler(stops s)
{
    unsigned char c = 0xff;
    while (is_stop(s, c))
        c--;
    return c;
}

// The index of the first byte of [p, p + n) that is one of stops, or n.
// Reads only inside the run: its last part is read again as a whole
// vector ending at its end, and a run shorter than a vector is copied out
// first.
inline size_t find_first(const char *p, size_t n, stops s)
{
    constexpr size_t V = detail::VECTOR;
    if (n < V) {
        char tail[V];
        std::memset(tail, filler(s), V);
        std::memcpy(tail, p, n);
        const size_t at = detail::first_in_vector(tail, s);
        return at < n ? at : n;
    }
    size_t i = 0;
    for (; i + V <= n; i += V) {
        const size_t at = detail::first_in_vector(p + i, s);
        if (at < V)
            return i + at;
    }
    if (i < n) {
        const size_t at = detail::first_in_vector(p + n - V, s);
        if (at < V)
            return n - V + at;
    }
    return n;
}

// The index of the first byte from p on that is one of stops, where one is
// sure to come and the memory up to PADDING bytes past it may be read.
constexpr size_t PADDING = detail::VECTOR;
inline size_t find_first_padded(const char *p, stops s)
{
    for (size_t i = 0;; i += detail::VECTOR) {
        const size_t at = detail::first_in_vector(p + i, s);
        if (at < detail::VECTOR)
            return i + at;
    }
}

// How many bytes of [p, p + n) are c.
inline size_t count(const char *p, size_t n, char c)
{
    size_t found = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Each lane counts its matches (a match compares as -1) for up to 255
    // vectors, before it could wrap, and the lanes are then summed: no bit
    // count, which x86-64's base instruction set lacks (it would be a call).
    const __m128i cs = _mm_set1_epi8(c);
    while (i + 16 <= n) {
        const size_t end = i + std::min(n - i, size_t{255} * 16) / 16 * 16;
        __m128i lanes = _mm_setzero_si128();
        for (; i < end; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, cs));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        found += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#elif defined(__ARM_NEON) && defined(__aarch64__)
    const uint8x16_t cs = vdupq_n_u8(static_cast<uint8_t>(c));
    for (; i + 16 <= n; i += 16) {
        const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t *>(p + i));
        found += vaddvq_u8(vandq_u8(vceqq_u8(v, cs), vdupq_n_u8(1)));
    }
#else
    // A byte of word ^ c is zero exactly where c is: its high bit alone is
    // set after this, with no borrow from the bytes below.
    constexpr uint64_t LOWS = 0x7f7f7f7f7f7f7f7fu;
    const uint64_t cs = detail::ONES * static_cast<unsigned char>(c);
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof(word));
        const uint64_t x = word ^ cs;
        const uint64_t zero = ~(((x & LOWS) + LOWS) | x | LOWS);
        // A 1 in each matching byte, summed into the top byte by the
        // multiply (at most 8: no carry out of it).
        found += size_t(((zero >> 7) * detail::ONES) >> 56);
    }
#endif
    for (; i < n; i++)
        found += p[i] == c ? 1 : 0;
    return found;
}

} // namespace vesk::byte_scan
