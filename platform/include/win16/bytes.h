// Finding one byte in the short spans a line of text makes. The C
// library's memchr is built for long runs: on spans of a few dozen bytes
// its call and set-up cost more than the search, and a load of a thousand
// task lines makes thousands of such searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace win16 {

namespace bytes_detail {

// The first place at or after from where a sought byte lies: sixteen bytes
// at a time (hits gives a bit for each sought byte of the block at a
// place), the last ones as a block that overlaps what was read, and byte by
// byte (sought says which) where no block fits.
template <typename Hits, typename Sought>
size_t FindFirst(std::string_view s, size_t from, [[maybe_unused]] Hits hits, Sought sought) {
    const char *p = s.data();
    size_t n = s.size(), i = from;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16)
        if (unsigned found = hits(p + i)) return i + unsigned(__builtin_ctz(found));
    if (i < n && n - from >= 16) {
        size_t at = n - 16;
        unsigned found = hits(p + at) >> (i - at);
        return found ? i + unsigned(__builtin_ctz(found)) : std::string_view::npos;
    }
#endif
    for (; i < n; ++i)
        if (sought(p[i])) return i;
    return std::string_view::npos;
}

#ifdef __SSE2__
// A bit for each byte of the block at p that equals the byte of needle.
inline unsigned Equal(const char *p, __m128i needle) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), needle)));
}
#endif

}  // namespace bytes_detail

// Where the first c lies in s at or after from; npos when there is none.
inline size_t FindByte(std::string_view s, char c, size_t from = 0) {
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi8(c);
    auto hits = [needle](const char *p) { return bytes_detail::Equal(p, needle); };
#else
    auto hits = nullptr;
#endif
    return bytes_detail::FindFirst(s, from, hits, [c](char x) { return x == c; });
}

// Whether a and b hold the same bytes: for names and lines, mostly shorter
// than a block, compared with a few loads instead of a call.
inline bool SameBytes(std::string_view a, std::string_view b) {
    size_t n = a.size();
    if (n != b.size()) return false;
    const char *p = a.data(), *q = b.data();
    auto same = [](const char *x, const char *y, auto word) {
        decltype(word) u, v;
        __builtin_memcpy(&u, x, sizeof u);
        __builtin_memcpy(&v, y, sizeof v);
        return u == v;
    };
    if (n >= 8) {
        // Words from the front, and the last word (overlapping) for the rest.
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (!same(p + i, q + i, uint64_t{})) return false;
        return same(p + n - 8, q + n - 8, uint64_t{});
    }
    if (n >= 4) return same(p, q, uint32_t{}) && same(p + n - 4, q + n - 4, uint32_t{});
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

// Where the last c lies in s; npos when there is none.
inline size_t FindLastByte(std::string_view s, char c) {
    const char *p = s.data();
    size_t i = s.size();
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi8(c);
    auto hits = [p, needle](size_t at) { return bytes_detail::Equal(p + at, needle); };
    for (; i >= 16; i -= 16)
        if (unsigned found = hits(i - 16)) return i - 16 + unsigned(31 - __builtin_clz(found));
    if (i > 0 && s.size() >= 16) {
        // The first bytes as the start of a block that overlaps what was read.
        unsigned found = hits(0) & ((1u << i) - 1);
        return found ? unsigned(31 - __builtin_clz(found)) : std::string_view::npos;
    }
#endif
    while (i-- > 0)
        if (p[i] == c) return i;
    return std::string_view::npos;
}

// Where the first of a, b or c lies in s at or after from; npos when none does.
inline size_t FindAnyOf(std::string_view s, char a, char b, char c, size_t from = 0) {
#ifdef __SSE2__
    const __m128i na = _mm_set1_epi8(a), nb = _mm_set1_epi8(b), nc = _mm_set1_epi8(c);
    auto hits = [=](const char *p) {
        return bytes_detail::Equal(p, na) | bytes_detail::Equal(p, nb) | bytes_detail::Equal(p, nc);
    };
#else
    auto hits = nullptr;
#endif
    return bytes_detail::FindFirst(s, from, hits, [=](char x) { return x == a || x == b || x == c; });
}

}  // namespace win16
