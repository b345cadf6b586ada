// Shortcuts of the number formats: the same text as the exact rules of
// number.hpp, taken from a word's own digits where that is provably exact,
// else through the exact rules.
#pragma once

#include <cstddef>
#include <cstdint>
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

// format_coordinate_word() for a word inside a padded block that
// coordinate_padded() left (an exponent, a long or unusual word).
std::size_t format_coordinate_padded_rest(std::string_view word, char* out);

// The text of index_value(word) - 1 (saturating at the 64-bit limits), in
// the integer format. `out` must hold 24 bytes. Returns the bytes written.
std::size_t format_index_minus_one(std::string_view word, char* out, bool padded = false);

#if defined(__SSE2__)
namespace fast_detail {
// 16 bytes 0xff, then 16 bytes 0: loaded from kSlide + 16 - i, the first
// i bytes set.
alignas(32) inline constexpr unsigned char kSlide[32] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
inline __m128i Prefix(unsigned i) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlide + 16 - i));
}
// Bit i of each mask describes byte i of the 16 bytes at p.
struct Classes {
  unsigned digit, zero, dot, exp;
};
inline unsigned Mask(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
inline unsigned DigitMask(__m128i v) {
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  return Mask(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t));
}
// The 8 bytes of `x` (16 bytes, the first at the lowest end) from byte k on.
inline std::uint64_t Window(unsigned __int128 x, unsigned k) { return static_cast<std::uint64_t>(x >> (8 * k)); }
// The value of the first n (0 to 8) of the digit bytes in `w`, read as
// text: the digits moved to the top, the rest shifted out, then summed in
// pairs, fours and eights.
[[gnu::always_inline]] inline std::uint64_t DigitsValue(std::uint64_t w, unsigned n) {
  if (n == 0) return 0;
  // Less '0' in every byte; a borrow from a byte past the digits only
  // reaches bytes above it, which the shift drops.
  std::uint64_t d = (w - 0x3030303030303030ULL) << (8 * (8 - n));
  d = d * 10 + (d >> 8);
  return (((d & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
          (((d >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >> 32;
}
inline constexpr std::uint64_t kPow10Int[] = {1,      10,      100,      1000,      10000,     100000,
                                              1000000, 10000000, 100000000};
inline constexpr double kPow10Double[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
[[gnu::always_inline]] inline Classes Classify(__m128i v) {
  Classes c;
  c.digit = DigitMask(v);
  c.zero = Mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
  c.dot = Mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
  c.exp = Mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('e')), _mm_cmpeq_epi8(v, _mm_set1_epi8('E'))));
  return c;
}
// Where "[-]digits[.digits]" lies at the start of a word of 1 to 16 bytes
// (16 readable from its start), positions counted in bytes of the word.
struct DecimalShape {
  __m128i v;       // the 16 bytes
  Classes c;       // their classes
  unsigned len;    // the word's length
  unsigned s;      // 1 after a minus sign, else 0
  unsigned f;      // the end of the digits and the point
  unsigned prefix; // mask of the bytes [s, f)
  unsigned dots;   // mask of the point, if any
  unsigned dot;    // the point's position, or f
  unsigned int_len() const { return dot - s; }
  unsigned frac_len() const { return dots ? f - dot - 1 : 0; }
  // An 'e' or 'E' right after the number: maybe an exponent.
  bool exponent_next() const { return f < len && ((c.exp >> f) & 1) != 0; }
};
// False for an empty or longer word, a '+' sign or a second point.
[[gnu::always_inline]] inline bool Shape(std::string_view word, DecimalShape& d) {
  const char* p = word.data();
  d.len = static_cast<unsigned>(word.size());
  if (word.empty() || word.size() > 16 || p[0] == '+') return false;
  d.v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  d.c = Classify(d.v);
  d.s = p[0] == '-' ? 1 : 0;
  const unsigned body = ((d.c.digit | d.c.dot) & ((1u << d.len) - 1)) >> d.s;
  d.f = d.s + static_cast<unsigned>(__builtin_ctz(~body));
  d.prefix = ((1u << d.f) - 1) & ~((1u << d.s) - 1);
  d.dots = d.c.dot & d.prefix;
  if ((d.dots & (d.dots - 1)) != 0) return false;
  d.dot = d.dots ? static_cast<unsigned>(__builtin_ctz(d.dots)) : d.f;
  return true;
}
}  // namespace fast_detail

// The common coordinate "[-]digits[.digits]" of 1 to 16 bytes inside a
// padded block (16 bytes readable from word.data()), with at most five
// integer digits and ten decimals: the same text as
// format_coordinate_word(), found with bit masks. Returns 0 for anything
// else (then format_coordinate_word() decides). `out` must hold kCoordMax
// bytes.
[[gnu::always_inline]] inline std::size_t coordinate_padded(std::string_view word, char* out) {
  using namespace fast_detail;
  const char* p = word.data();
  DecimalShape d;
  if (!Shape(word, d) || d.exponent_next()) return 0;
  const unsigned int_len = d.int_len(), frac_len = d.frac_len(), s = d.s, dot = d.dot;
  const Classes& c = d.c;
  if (int_len == 0 || int_len > 5 || frac_len > 10) return 0;
  if (int_len > 1 && p[s] == '0') return 0;  // leading zeros
  std::size_t end = d.f;
  if (d.dots) {
    // Trailing zeros of the fraction go, and the point with them.
    const unsigned nonzero = c.digit & ~c.zero & d.prefix & ~((2u << dot) - 1);
    end = nonzero ? 32 - static_cast<unsigned>(__builtin_clz(nonzero)) : dot;
  }
  if (__builtin_expect(int_len == 1 && p[s] == '0' && end == dot, 0)) {
    out[0] = '0';  // zero, negative zero included
    return 1;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), d.v);
  return end;
}

// format_shortest_word() for the commonest word inside a padded block:
// coordinate_padded()'s text when it has an integer part other than 0 and
// a fraction (then the fixed form is the shortest). Returns 0 for anything
// else. `out` must hold 32 bytes.
[[gnu::always_inline]] inline std::size_t shortest_padded(std::string_view word, char* out) {
  const std::size_t n = coordinate_padded(word, out);
  if (n <= 1) return 0;
  const unsigned sign = out[0] == '-' ? 1 : 0;
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const unsigned point = fast_detail::Mask(_mm_cmpeq_epi8(text, _mm_set1_epi8('.')));
  return out[sign] != '0' && (point & ((1u << n) - 1)) != 0 ? n : 0;
}

// The value of the common coordinate "[-]digits[.digits]" of 1 to 16
// bytes inside a padded block (16 bytes readable from word.data()), with
// at most 8 digits on either side of the point and 15 in all: an exact
// integer over an exact power of ten, one correctly rounded division, so
// the double of coordinate_value(word). False for anything else.
[[gnu::always_inline]] inline bool coordinate_value_padded(std::string_view word, double& value) {
  using namespace fast_detail;
  DecimalShape d;
  if (!Shape(word, d) || d.exponent_next()) return false;
  const unsigned int_len = d.int_len(), frac_len = d.frac_len(), s = d.s, dot = d.dot;
  if (int_len > 8 || frac_len > 8 || int_len + frac_len == 0 || int_len + frac_len > 15) return false;
  unsigned __int128 x;
  std::memcpy(&x, word.data(), 16);
  const std::uint64_t m = DigitsValue(Window(x, s), int_len) * kPow10Int[frac_len] +
                          DigitsValue(Window(x, dot + 1), frac_len);
  const double a = static_cast<double>(m) / kPow10Double[frac_len];
  value = s ? -a : a;
  return true;
}

// The value of the leading digits (1 to 16) of an index word inside a
// padded block (16 bytes readable from word.data()), as index_value(word)
// gives it. False when the word does not begin with a digit or is longer
// than 16 bytes.
[[gnu::always_inline]] inline bool index_value_padded(std::string_view word, std::int64_t& value) {
  using namespace fast_detail;
  const std::size_t len = word.size();
  if (len == 0 || len > 16) return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word.data()));
  const unsigned n = static_cast<unsigned>(__builtin_ctz(~(DigitMask(v) & ((1u << len) - 1))));
  if (n == 0) return false;
  unsigned __int128 x;
  std::memcpy(&x, word.data(), 16);
  const std::uint64_t u = n <= 8 ? DigitsValue(Window(x, 0), n)
                                 : DigitsValue(Window(x, 0), n - 8) * 100000000 + DigitsValue(Window(x, n - 8), 8);
  value = static_cast<std::int64_t>(u);
  return true;
}

// The common index word inside a padded block (16 bytes readable from
// word.data()): at most 16 bytes that begin with a digit other than 0. The
// value of its leading digits less one is formed in a register and stored
// once: the last digit that is not 0 loses one, the zeros after it become
// nines. Returns 0 for anything else (then format_index_minus_one()
// decides). `out` must hold 24 bytes.
[[gnu::always_inline]] inline std::size_t index_minus_one_padded(std::string_view word, char* out) {
  using namespace fast_detail;
  const std::size_t len = word.size();
  if (len == 0 || len > 16 || word[0] == '0') return 0;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word.data()));
  const unsigned n = static_cast<unsigned>(__builtin_ctz(~(DigitMask(v) & ((1u << len) - 1))));
  if (n == 0) return 0;
  const unsigned zero = Mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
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
