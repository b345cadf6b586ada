// Shortcuts of the number formats: the same text as the exact rules of
// number.hpp, taken from a word's own digits where that is provably exact,
// else through the exact rules.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolen {

// The same text as format_coordinate(coordinate_value(word)), taken from the
// word's own digits where that is provably exact (short plain decimals), else
// through the double. `out` must hold kCoordMax bytes.
// With `padded`, 16 bytes from word.data() on may be read (the words of a
// file block), which lets short words take a branch-free path.
std::size_t format_coordinate_word(std::string_view word, char* out, bool padded = false);

// The text of index_value(word) - 1 (saturating at the 64-bit limits), in
// the integer format. `out` must hold 24 bytes. Returns the bytes written.
std::size_t format_index_minus_one(std::string_view word, char* out, bool padded = false);

#if defined(__SSE2__)
namespace index_detail {
// 16 bytes 0xff, then 16 bytes 0: loaded from kSlide + 16 - i, the first
// i bytes set.
alignas(32) inline constexpr unsigned char kSlide[32] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
inline __m128i Prefix(unsigned i) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlide + 16 - i));
}
}  // namespace index_detail

// The common index word inside a padded block (16 bytes readable from
// word.data()): at most 16 bytes that begin with a digit other than 0. The
// value of its leading digits less one is formed in a register and stored
// once: the last digit that is not 0 loses one, the zeros after it become
// nines. Returns 0 for anything else (then format_index_minus_one()
// decides). `out` must hold 24 bytes.
[[gnu::always_inline]] inline std::size_t index_minus_one_padded(std::string_view word, char* out) {
  using index_detail::Prefix;
  const std::size_t len = word.size();
  if (len == 0 || len > 16 || word[0] == '0') return 0;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word.data()));
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const unsigned digit =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t)));
  const unsigned n = static_cast<unsigned>(__builtin_ctz(~(digit & ((1u << len) - 1))));
  if (n == 0) return 0;
  const unsigned zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))));
  const unsigned h = 31 - static_cast<unsigned>(__builtin_clz(~zero & ((1u << n) - 1)));
  // Byte h gains 0xff (less one), the bytes (h, n) gain 9 ('0' -> '9').
  const __m128i upto_h = Prefix(h + 1);
  const __m128i minus = _mm_andnot_si128(Prefix(h), upto_h);
  const __m128i nines = _mm_and_si128(_mm_andnot_si128(upto_h, Prefix(n)), _mm_set1_epi8(9));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_add_epi8(v, minus), nines));
  if (__builtin_expect(h == 0 && word[0] == '1' && n > 1, 0)) {
    std::memset(out, '9', n - 1);  // a power of ten: one digit less
    return n - 1;
  }
  return n;
}
#endif

// The shortest text that reads back as the double of the word's
// coordinate value (std::to_chars' choice between fixed and scientific),
// with a value past the range of a double taken as the largest finite one
// of its sign: the same text as format_shortest(coordinate_value(word)),
// taken from the word's own digits for plain decimals of at most 15
// significant digits. `out` must hold 32 bytes.
// With `padded`, 16 bytes from word.data() on may be read.
std::size_t format_shortest_word(std::string_view word, char* out, bool padded = false);

}  // namespace tarvolen
