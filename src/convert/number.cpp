#include "convert/number.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolen {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool g_exact = false;

// Length of the longest decimal-number prefix of `w`, 0 when there is none.
// Sets `has_exp` when the prefix carries an exponent.
std::size_t decimal_prefix(std::string_view w, bool& has_exp) {
  std::size_t i = 0;
  const std::size_t n = w.size();
  has_exp = false;
  if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && is_digit(w[i])) { ++i; ++digits; }
  if (i < n && w[i] == '.') {
    ++i;
    while (i < n && is_digit(w[i])) { ++i; ++digits; }
  }
  if (digits == 0) return 0;
  if (i < n && (w[i] == 'e' || w[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (w[j] == '+' || w[j] == '-')) ++j;
    if (j < n && is_digit(w[j])) {
      while (j < n && is_digit(w[j])) ++j;
      has_exp = true;
      return j;
    }
  }
  return i;
}

}  // namespace

double coordinate_value(std::string_view word) {
  bool has_exp = false;
  const std::size_t len = decimal_prefix(word, has_exp);
  if (len == 0) return 0.0;
  const std::string_view p = word.substr(0, len);
  std::size_t i = 0;
  const bool negative = p[0] == '-';
  if (p[0] == '+' || p[0] == '-') ++i;
  // The significant digits and where the point stands among them; a long
  // word gives at most kKeep of them (beyond the 767 that can matter for a
  // double), so the conversion below works on a short text.
  constexpr std::size_t kKeep = 800;
  char digits[kKeep];
  std::size_t nd = 0;
  long point = 0;
  bool started = false;
  for (; i < p.size() && is_digit(p[i]); ++i) {
    if (p[i] != '0') started = true;
    if (!started) continue;
    if (nd < kKeep) digits[nd++] = p[i];
    if (point < 1000000) ++point;
  }
  if (i < p.size() && p[i] == '.') {
    for (++i; i < p.size() && is_digit(p[i]); ++i) {
      if (p[i] != '0') started = true;
      if (!started) {
        if (point > -1000000) --point;
        continue;
      }
      if (nd < kKeep) digits[nd++] = p[i];
    }
  }
  long exp = 0;
  if (has_exp) {
    ++i;  // 'e' or 'E'
    const bool exp_negative = p[i] == '-';
    if (p[i] == '+' || p[i] == '-') ++i;
    for (; i < p.size(); ++i)
      if (exp < 1000000) exp = exp * 10 + (p[i] - '0');
    if (exp_negative) exp = -exp;
  }
  double v;
  const long total = point + exp;  // the value is 0.digits x 10^total
  if (nd == 0 || total < -400) {
    v = 0.0;
  } else if (total > 400) {
    v = std::numeric_limits<double>::infinity();
  } else {
    char text[kKeep + 16];
    std::size_t k = 0;
    text[k++] = '0';
    text[k++] = '.';
    std::memcpy(text + k, digits, nd);
    k += nd;
    text[k++] = 'e';
    const auto r = std::to_chars(text + k, text + sizeof text, total);
    k = static_cast<std::size_t>(r.ptr - text);
    const auto res = std::from_chars(text, text + k, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
      text[k] = '\0';
      v = std::strtod(text, nullptr);  // infinity or the nearest tiny value
    }
  }
  return negative ? -v : v;
}

std::int64_t index_value(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    i = 1;
  }
  // Up to 18 digits cannot overflow: the common case.
  std::uint64_t v = 0;
  const std::size_t quick_end = std::min(word.size(), i + 18);
  for (; i < quick_end; ++i) {
    const unsigned d = static_cast<unsigned char>(word[i]) - '0';
    if (d > 9) return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    v = v * 10 + d;
  }
  // Longer: go on with saturation at the 64-bit limits.
  constexpr std::uint64_t max_pos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t limit = negative ? max_pos + 1 : max_pos;
  for (; i < word.size() && is_digit(word[i]); ++i) {
    const unsigned d = static_cast<unsigned>(word[i] - '0');
    if (v > (limit - d) / 10) {
      v = limit;
      break;
    }
    v = v * 10 + d;
  }
  if (negative) return v == max_pos + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
  return static_cast<std::int64_t>(v);
}

void NumberDigest::reset() { *this = NumberDigest(); }

void NumberDigest::Index::step(char c) {
  if (state == 2) return;
  if (state == 0) {
    state = 1;
    if (c == '+' || c == '-') {
      negative = c == '-';
      return;
    }
  }
  if (!is_digit(c)) {
    state = 2;
    return;
  }
  if (digits.empty() && c == '0') return;
  if (digits.size() < kIndexDigits) digits.push_back(c);
}

void NumberDigest::step(char c) {
  switch (state_) {
    case kStart:
      state_ = kInt;
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        return;
      }
      [[fallthrough]];
    case kInt:
      if (is_digit(c)) {
        any_digit_ = true;
        if (c != '0') started_ = true;
        if (!started_) return;
        if (digits_.size() < kKeep) digits_.push_back(c);
        if (point_ < 1000000) ++point_;
        return;
      }
      if (c == '.') {
        state_ = kFrac;
        return;
      }
      state_ = (c == 'e' || c == 'E') && any_digit_ ? kExpMark : kDone;
      return;
    case kFrac:
      if (is_digit(c)) {
        any_digit_ = true;
        if (c != '0') started_ = true;
        if (!started_) {
          if (point_ > -1000000) --point_;
          return;
        }
        if (digits_.size() < kKeep) digits_.push_back(c);
        return;
      }
      state_ = (c == 'e' || c == 'E') && any_digit_ ? kExpMark : kDone;
      return;
    case kExpMark:
      if (c == '+' || c == '-') {
        exp_negative_ = c == '-';
        state_ = kExpSign;
        return;
      }
      [[fallthrough]];
    case kExpSign:
    case kExpDigits:
      if (!is_digit(c)) {
        state_ = kDone;
        return;
      }
      state_ = kExpDigits;
      exp_valid_ = true;
      if (exp_ < 1000000) exp_ = exp_ * 10 + (c - '0');
      return;
    case kDone:
      return;
  }
}

void NumberDigest::feed(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (state_ != kDone) step(c);
    index_[0].step(c);
    // The lagging index readers take each byte once one or two more came.
    if (fed_ >= 1) index_[1].step(last_[1]);
    if (fed_ >= 2) index_[2].step(last_[0]);
    last_[0] = last_[1];
    last_[1] = c;
    ++fed_;
  }
}

std::string NumberDigest::coordinate_text() const {
  if (!any_digit_) return {};
  std::string t = negative_ ? "-0" : "0";
  if (digits_.empty()) return t;
  const long total = point_ + (exp_valid_ ? (exp_negative_ ? -exp_ : exp_) : 0);
  t += '.';
  t += digits_;
  t += 'e';
  t += std::to_string(total);
  return t;
}

std::string NumberDigest::index_text(int drop) const {
  const Index& x = index_[drop < 0 ? 0 : drop > 2 ? 2 : drop];
  if (x.digits.empty()) return "0";
  return (x.negative ? "-" : "") + x.digits;
}

std::string count_digits(std::string_view word) {
  std::string out;
  for (char c : word)
    if (is_digit(c)) out.push_back(c);
  return out;
}

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

std::size_t format_integer(std::int64_t value, char* out) {
  // The unsigned magnitude, so that INT64_MIN prints too.
  std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t k = 0;
  if (value < 0) out[k++] = '-';
  std::size_t len = 1;
  for (std::uint64_t t = 10; len < 20 && m >= t; t *= 10) ++len;
  // Digits are written from the last one back, two at a time.
  char* p = out + k + len;
  while (m >= 100) {
    const std::size_t r = static_cast<std::size_t>(m % 100) * 2;
    m /= 100;
    *--p = kPairs[r + 1];
    *--p = kPairs[r];
  }
  if (m >= 10) {
    *--p = kPairs[m * 2 + 1];
    *--p = kPairs[m * 2];
  } else {
    *--p = static_cast<char>('0' + m);
  }
  return k + len;
}

void SetExactNumbers(bool on) { g_exact = on; }

namespace {

#if defined(__SSE2__)
// Bit i describes byte i of the 16 bytes at p.
struct Classes {
  unsigned digit, zero, dot, exp;
};

inline Classes Classify(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  Classes c;
  c.digit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t)));
  c.zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))));
  c.dot = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
  c.exp = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('e')), _mm_cmpeq_epi8(v, _mm_set1_epi8('E')))));
  return c;
}

// The common coordinate "[-]digits[.digits]" of at most 16 bytes, 16 bytes
// readable: the same text as the scanning path, found with bit masks.
// Returns 0 for anything else (then the scanning path decides).
std::size_t CoordinatePadded(const char* p, std::size_t len, char* out) {
  const Classes c = Classify(p);
  const unsigned in_word = (1u << len) - 1;
  const unsigned s = p[0] == '-' ? 1 : 0;
  if (p[0] == '+') return 0;
  const unsigned body = ((c.digit | c.dot) & in_word) >> s;
  const unsigned f = s + static_cast<unsigned>(__builtin_ctz(~body));  // end of the number
  const unsigned prefix = ((1u << f) - 1) & ~((1u << s) - 1);
  const unsigned dots = c.dot & prefix;
  if ((dots & (dots - 1)) != 0) return 0;          // a second point
  if (f < len && ((c.exp >> f) & 1)) return 0;       // maybe an exponent
  const unsigned dot = dots ? static_cast<unsigned>(__builtin_ctz(dots)) : f;
  const unsigned int_len = dot - s;
  const unsigned frac_len = dots ? f - dot - 1 : 0;
  if (int_len == 0 || int_len > 5 || frac_len > 10) return 0;
  if (int_len > 1 && p[s] == '0') return 0;         // leading zeros
  std::memcpy(out, p, 16);
  std::size_t end = dot;
  if (dots) {
    const unsigned nonzero = c.digit & ~c.zero & prefix & ~((2u << dot) - 1);
    if (nonzero) end = 32 - static_cast<unsigned>(__builtin_clz(nonzero));
  } else {
    end = f;
  }
  if (int_len == 1 && p[s] == '0' && end == dot) {
    out[0] = '0';  // zero, negative zero included
    return 1;
  }
  return end;
}

// An index word of plain digits (no sign, no leading zero) of at most 16
// bytes, minus one, with bit masks. Returns 0 for anything else.
std::size_t IndexPadded(const char* p, std::size_t len, char* out) {
  const Classes c = Classify(p);
  const unsigned digits = c.digit & ((1u << len) - 1);
  const unsigned n = static_cast<unsigned>(__builtin_ctz(~digits));
  if (n == 0 || p[0] == '0') return 0;
  std::memcpy(out, p, 16);
  const unsigned nonzero = ~c.zero & ((1u << n) - 1);
  const unsigned h = 31 - static_cast<unsigned>(__builtin_clz(nonzero));  // last digit not 0
  --out[h];
  for (unsigned k = h + 1; k < n; ++k) out[k] = '9';
  if (h == 0 && out[0] == '0' && n > 1) {
    for (unsigned k = 1; k < n; ++k) out[k - 1] = out[k];
    return n - 1;
  }
  return n;
}
#endif

}  // namespace

std::size_t format_index_minus_one(std::string_view word, char* out, bool padded) {
#if defined(__SSE2__)
  if (padded && !g_exact && !word.empty() && word.size() <= 16) {
    if (const std::size_t n = IndexPadded(word.data(), word.size(), out)) return n;
  }
#else
  (void)padded;
#endif
  // Digits without sign or leading zero, short enough: count down in the text.
  std::size_t i = !word.empty() && word[0] == '+' ? 1 : 0;
  const std::size_t first = i;
  while (i < word.size() && is_digit(word[i])) ++i;
  const std::size_t n = i - first;
  if (g_exact || n == 0 || n > 18 || word[first] == '0') {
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

std::size_t format_coordinate(double value, char* out) {
  std::size_t k = 0;
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (value < 0) out[k++] = '-';
  const double mag = std::fabs(value);
  if (std::isinf(mag)) {
    std::memcpy(out + k, "inf", 3);
    return k + 3;
  }
  // Below 10^-10 nothing shows: "0", or "-0" for a negative value.
  if (mag < 1e-10) {
    out[k++] = '0';
    return k;
  }
  // Round the shortest decimal that reads back as this double to ten places.
  // A dropped tail of exactly 5 rounds toward zero, so 1.5e-10 stays
  // 0.0000000001; anything above it rounds up.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, mag, std::chars_format::scientific);
  char digits[24];
  int nd = 0;
  const char* p = sci;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
  // digits[i] has place value 10^(exp10 - i). fixed[] holds one spare
  // leading place for a carry, the integer places and ten decimals.
  const int int_len = (exp10 >= 0 ? exp10 + 1 : 1) + 1;
  const int len = int_len + 10;
  char fixed[kCoordMax];
  std::memset(fixed, '0', static_cast<std::size_t>(len));
  const int first = int_len - 1 - exp10;  // position of digits[0]
  const int keep = std::max(0, std::min(nd, len - first));
  for (int i = 0; i < keep; ++i) fixed[first + i] = digits[i];
  if (keep < nd) {
    const char d = digits[keep];
    bool rest_nonzero = false;
    for (int i = keep + 1; i < nd; ++i) rest_nonzero = rest_nonzero || digits[i] != '0';
    if (d > '5' || (d == '5' && rest_nonzero)) {
      int i = len - 1;
      while (fixed[i] == '9') fixed[i--] = '0';
      ++fixed[i];
    }
  }
  int ip = 0;
  while (ip < int_len - 1 && fixed[ip] == '0') ++ip;
  std::memcpy(out + k, fixed + ip, static_cast<std::size_t>(int_len - ip));
  k += static_cast<std::size_t>(int_len - ip);
  int fe = len;
  while (fe > int_len && fixed[fe - 1] == '0') --fe;
  if (fe > int_len) {
    out[k++] = '.';
    std::memcpy(out + k, fixed + int_len, static_cast<std::size_t>(fe - int_len));
    k += static_cast<std::size_t>(fe - int_len);
  }
  return k;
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

std::size_t format_coordinate_word(std::string_view word, char* out, bool padded) {
#if defined(__SSE2__)
  if (padded && !g_exact && !word.empty() && word.size() <= 16) {
    if (const std::size_t n = CoordinatePadded(word.data(), word.size(), out)) return n;
  }
#else
  (void)padded;
#endif
  // Plain decimal with at most five integer digits (after leading zeros) and
  // at most ten decimals: the double nearest to it lies within 2^-37 of it,
  // and it is its own shortest decimal, so rounding gives back its digits.
  // They are copied through as they are scanned.
  if (g_exact) return format_coordinate(coordinate_value(word), out);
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

}  // namespace tarvolen
