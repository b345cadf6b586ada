#include "convert/read/number_fast.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/read/number.hpp"

namespace tarvolen {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t format_index_minus_one(std::string_view word, char* out, bool padded) {
#if defined(__SSE2__)
  if (padded) {
    if (const std::size_t n = index_minus_one_padded(word, out)) return n;
  }
#else
  (void)padded;
#endif
  // Digits without sign or leading zero, short enough: count down in the text.
  std::size_t i = !word.empty() && word[0] == '+' ? 1 : 0;
  const std::size_t first = i;
  while (i < word.size() && is_digit(word[i])) ++i;
  const std::size_t n = i - first;
  if (n == 0 || n > 18 || word[first] == '0') {
    const std::int64_t v = index_value(word);
    return format_integer(v == std::numeric_limits<std::int64_t>::min() ? v : v - 1, out);
  }
  for (std::size_t k = 0; k < n; ++k) out[k] = word[first + k];
  std::size_t j = n - 1;
  while (out[j] == '0') out[j--] = '9';
  --out[j];
  if (out[0] == '0' && n > 1) {
    for (std::size_t k = 1; k < n; ++k) out[k - 1] = out[k];
    return n - 1;
  }
  return n;
}

namespace {

// A number with an exponent whose value, written out, has at most five
// integer digits and ten decimals: the exponent only moves the point, and
// the same reasoning as for plain decimals makes the digits exact. Returns
// 0 when the word is not such a number.
std::size_t shifted_text(std::string_view w, char* out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
  char digits[48];
  std::size_t nd = 0;
  long point = 0;  // digits before the decimal point, before the exponent
  while (i < w.size() && is_digit(w[i])) {
    if (nd == sizeof digits) return 0;
    digits[nd++] = w[i++];
    ++point;
  }
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && is_digit(w[i])) {
      if (nd == sizeof digits) return 0;
      digits[nd++] = w[i++];
    }
  }
  ++i;  // 'e' or 'E'
  bool exp_negative = false;
  if (w[i] == '+' || w[i] == '-') exp_negative = w[i++] == '-';
  long exp = 0;
  for (std::size_t k = 0; i < w.size() && is_digit(w[i]); ++i, ++k) {
    if (k == 4) return 0;
    exp = exp * 10 + (w[i] - '0');
  }
  point += exp_negative ? -exp : exp;
  std::size_t lead = 0;
  while (lead < nd && digits[lead] == '0') {
    ++lead;
    --point;
  }
  while (nd > lead && digits[nd - 1] == '0') --nd;
  if (lead == nd) {
    out[0] = '0';
    return 1;
  }
  const long sig = static_cast<long>(nd - lead);
  if (point > 5 || sig - point > 10) return 0;
  std::size_t k = 0;
  if (negative) out[k++] = '-';
  if (point <= 0) {
    out[k++] = '0';
    out[k++] = '.';
    for (long z = 0; z < -point; ++z) out[k++] = '0';
    for (std::size_t d = lead; d < nd; ++d) out[k++] = digits[d];
    return k;
  }
  for (long d = 0; d < point; ++d) {
    const std::size_t at = lead + static_cast<std::size_t>(d);
    out[k++] = at < nd ? digits[at] : '0';
  }
  if (sig > point) {
    out[k++] = '.';
    for (std::size_t d = lead + static_cast<std::size_t>(point); d < nd; ++d) out[k++] = digits[d];
  }
  return k;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// A number with an exponent of 1 to 4 digits, "[-]digits[.digits]e[+-]d",
// of at most 16 bytes inside a padded block: the same text as
// shifted_text(), its digits moved as a whole. Returns 0 for anything else
// (then the scanning path decides).
std::size_t ShiftedPadded(std::string_view word, char* out) {
  using namespace fast_detail;
  const char* p = word.data();
  DecimalShape d;
  if (!Shape(word, d) || !d.exponent_next()) return 0;
  const unsigned len = d.len, s = d.s, f = d.f, dot = d.dot, int_len = d.int_len();
  const Classes& c = d.c;
  const unsigned in_word = (1u << len) - 1;
  const unsigned nd = int_len + d.frac_len();
  if (nd == 0) return 0;
  // The exponent: a sign, then 1 to 4 digits (what follows them is no part
  // of the number).
  unsigned e = f + 1;
  const bool exp_negative = e < len && p[e] == '-';
  if (e < len && (p[e] == '+' || p[e] == '-')) ++e;
  const unsigned exp_digits = static_cast<unsigned>(__builtin_ctz(~((c.digit & in_word) >> e)));
  if (exp_digits == 0 || exp_digits > 4 || e + exp_digits > len) return 0;
  int exp = 0;
  for (unsigned k = e; k < e + exp_digits; ++k) exp = exp * 10 + (p[k] - '0');
  // The mantissa's digits without the point, at buf[0, nd).
  alignas(16) char word16[32] = {};
  _mm_store_si128(reinterpret_cast<__m128i*>(word16), d.v);
  char buf[48];
  std::memcpy(buf, word16 + s, 16);
  std::memcpy(buf + int_len, word16 + dot + 1, 16);
  const unsigned nonzero_at = c.digit & ~c.zero & d.prefix;  // word positions
  if (nonzero_at == 0) {
    out[0] = '0';
    return 1;
  }
  const auto index_of = [&](unsigned q) { return q < dot ? q - s : q - s - 1; };
  const unsigned lead = index_of(static_cast<unsigned>(__builtin_ctz(nonzero_at)));
  const unsigned last = index_of(31 - static_cast<unsigned>(__builtin_clz(nonzero_at)));
  const int sig = static_cast<int>(last - lead + 1);
  const int point = static_cast<int>(int_len) + (exp_negative ? -exp : exp) - static_cast<int>(lead);
  if (point > 5 || sig - point > 10) return 0;
  const char* const digits = buf + lead;
  std::size_t k = 0;
  if (s) out[k++] = '-';
  static constexpr char kZeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0',
                                      '0', '0', '0', '0', '0', '0', '0', '0'};
  if (point <= 0) {
    std::memcpy(out + k, "0.", 2);
    std::memcpy(out + k + 2, kZeros, 16);
    k += 2 + static_cast<std::size_t>(-point);
    std::memcpy(out + k, digits, 16);
    return k + static_cast<std::size_t>(sig);
  }
  std::memcpy(out + k, digits, 16);
  if (sig <= point) {
    std::memcpy(out + k + sig, kZeros, 16);
    return k + static_cast<std::size_t>(point);
  }
  out[k + static_cast<std::size_t>(point)] = '.';
  std::memcpy(out + k + point + 1, digits + point, 16);
  return k + static_cast<std::size_t>(sig) + 1;
}

}  // namespace
#endif

std::size_t format_coordinate_padded_rest(std::string_view word, char* out) {
#if defined(__SSE2__)
  if (const std::size_t n = ShiftedPadded(word, out)) return n;
#endif
  return format_coordinate_word(word, out, false);
}

std::size_t format_coordinate_word(std::string_view word, char* out, bool padded) {
#if defined(__SSE2__)
  if (padded) {
    if (const std::size_t n = coordinate_padded(word, out)) return n;
    return format_coordinate_padded_rest(word, out);
  }
#else
  (void)padded;
#endif
  // Plain decimal with at most five integer digits (after leading zeros) and
  // at most ten decimals: the double nearest to it lies within 2^-37 of it,
  // and it is its own shortest decimal, so rounding gives back its digits.
  // They are copied through as they are scanned.
  const char* s = word.data();
  const std::size_t n = word.size();
  std::size_t i = 0;
  std::size_t k = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out[k++] = '-';
    ++i;
  }
  const std::size_t sign_len = k;
  const std::size_t int_start = i;
  while (i < n && s[i] == '0') ++i;
  const std::size_t sig_start = i;
  // At most six digits are copied: more than five go the slow way anyway.
  while (i < n && is_digit(s[i])) {
    if (i - sig_start < 6) out[k++] = s[i];
    ++i;
  }
  const std::size_t sig_len = i - sig_start;
  const bool int_digits = i > int_start;
  if (sig_len == 0) out[k++] = '0';
  std::size_t frac_len = 0;
  std::size_t dot = 0;
  if (i < n && s[i] == '.') {
    dot = k;
    out[k++] = '.';
    ++i;
    const std::size_t frac_start = i;
    while (i < n && is_digit(s[i]) && i - frac_start <= 10) out[k++] = s[i++];
    while (i < n && is_digit(s[i])) ++i;
    frac_len = i - frac_start;
  }
  if (!int_digits && frac_len == 0) {
    out[0] = '0';  // no number at all
    return 1;
  }
  const bool exponent_follows =
      i < n && (s[i] == 'e' || s[i] == 'E') &&
      ((i + 1 < n && is_digit(s[i + 1])) ||
       (i + 2 < n && (s[i + 1] == '+' || s[i + 1] == '-') && is_digit(s[i + 2])));
  if (exponent_follows) {
    const std::size_t n_exp = shifted_text(word, out);
    return n_exp ? n_exp : format_coordinate(coordinate_value(word), out);
  }
  if (sig_len > 5 || frac_len > 10) return format_coordinate(coordinate_value(word), out);
  if (dot != 0) {
    while (out[k - 1] == '0') --k;
    if (k == dot + 1) k = dot;
  }
  if (sig_len == 0 && k == sign_len + 1) {
    out[0] = '0';  // zero, negative zero included
    return 1;
  }
  return k;
}

namespace {

// The fixed text `t` of a value (as CoordinatePadded writes it) is its
// shortest text unless the scientific form would be shorter: true when it
// stands.
bool FixedIsShortest(const char* t, std::size_t n) {
  const std::size_t sign = t[0] == '-' ? 1 : 0;
  const char* d = t + sign;
  const std::size_t len = n - sign;
  std::size_t sig;
  if (len >= 2 && d[0] == '0' && d[1] == '.') {
    std::size_t z = 0;
    while (2 + z < len && d[2 + z] == '0') ++z;
    sig = len - 2 - z;
  } else if (std::find(d, d + len, '.') != d + len) {
    return true;  // an integer part and a fraction: the fixed form is shorter
  } else {
    std::size_t tz = 0;
    while (tz + 1 < len && d[len - 1 - tz] == '0') ++tz;
    sig = len - tz;
  }
  // Exponents here have two digits: at most five integer digits, ten decimals.
  return len <= sig + (sig > 1 ? 1 : 0) + 4;
}

}  // namespace

std::size_t format_shortest_word(std::string_view word, char* out, bool padded) {
#if defined(__SSE2__)
  // The common short decimal, found with bit masks: its fixed text is the
  // digit-copied one of the .asc format, a negative zero keeping its sign.
  if (padded) {
    if (const std::size_t n = coordinate_padded(word, out)) {
      if (n == 1 && out[0] == '0') {
        if (word[0] != '-') return 1;
        out[0] = '-';
        out[1] = '0';
        return 2;
      }
      if (FixedIsShortest(out, n)) return n;
    }
  }
#else
  (void)padded;
#endif
  // A plain decimal of at most 15 significant digits is the shortest text
  // of its double once its redundant zeros are gone: two such decimals
  // never share a double. It stands in the fixed form unless the
  // scientific one would be shorter, as std::to_chars chooses.
  const char* s = word.data();
  const std::size_t n = word.size();
  std::size_t i = 0;
  const bool negative = n > 0 && s[0] == '-';
  if (n > 0 && (s[0] == '+' || s[0] == '-')) ++i;
  const std::size_t int_start = i;
  while (i < n && is_digit(s[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_start = i, frac_end = i;
  if (i < n && s[i] == '.') {
    frac_start = ++i;
    while (i < n && is_digit(s[i])) ++i;
    frac_end = i;
  }
  const bool any_digit = int_end > int_start || frac_end > frac_start;
  const bool exponent = i < n && (s[i] == 'e' || s[i] == 'E');
  std::size_t is = int_start;  // first integer digit that is not a leading zero
  while (is < int_end && s[is] == '0') ++is;
  std::size_t fe = frac_end;  // end of the fraction without trailing zeros
  while (fe > frac_start && s[fe - 1] == '0') --fe;
  const std::size_t int_len = int_end - is, frac_len = fe - frac_start;
  std::size_t lead = 0;  // zeros after the point before the first other digit
  if (int_len == 0)
    while (frac_start + lead < fe && s[frac_start + lead] == '0') ++lead;
  std::size_t int_zeros = 0;  // trailing zeros of an integer without fraction
  if (frac_len == 0)
    while (int_zeros < int_len && s[int_end - 1 - int_zeros] == '0') ++int_zeros;
  const std::size_t sig = int_len > 0 ? int_len - int_zeros + frac_len : frac_len - lead;
  // (An integer part of more than 15 digits may not be exact in a double,
  // and its fixed form shows the double's own digits.)
  if (exponent && any_digit &&
      ((i + 1 < n && is_digit(s[i + 1])) ||
       (i + 2 < n && (s[i + 1] == '+' || s[i + 1] == '-') && is_digit(s[i + 2])))) {
    // An exponent that only moves the point: the fixed text as the .asc
    // format writes it, when it is also the shortest.
    if (const std::size_t m = shifted_text(word, out)) {
      if (m == 1 && out[0] == '0') {
        if (!negative) return 1;
        out[0] = '-';
        out[1] = '0';
        return 2;
      }
      if (FixedIsShortest(out, m)) return m;
    }
  }
  if (!any_digit || exponent || sig > 15 || int_len > 15) return format_shortest(coordinate_value(word), out);
  std::size_t k = 0;
  if (sig == 0) {
    if (negative) out[k++] = '-';
    out[k++] = '0';
    return k;
  }
  // Lengths of both forms; the exponent has at least two digits.
  const long e10 = int_len > 0 ? static_cast<long>(int_len) - 1 : -static_cast<long>(lead) - 1;
  const long abs_e = e10 < 0 ? -e10 : e10;
  const std::size_t sci = sig + (sig > 1 ? 1 : 0) + 2 + (abs_e >= 100 ? 3 : 2);
  std::size_t fixed;
  if (int_len > 0) {
    // Integer digits, and the fraction's when any remain. Trailing zeros
    // of an integer stay.
    fixed = int_len + (frac_len > 0 ? 1 + frac_len : 0);
  } else {
    fixed = 2 + frac_len;
  }
  if (fixed > sci) return format_shortest(coordinate_value(word), out);
  if (negative) out[k++] = '-';
  if (int_len > 0) {
    std::memcpy(out + k, s + is, int_len);
    k += int_len;
  } else {
    out[k++] = '0';
  }
  if (frac_len > 0) {
    out[k++] = '.';
    std::memcpy(out + k, s + frac_start, frac_len);
    k += frac_len;
  }
  return k;
}

}  // namespace tarvolen
