#include "convert/read/number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvolen {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

std::size_t format_shortest(double value, char* out) {
  if (!std::isfinite(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
  return static_cast<std::size_t>(std::to_chars(out, out + 32, value).ptr - out);
}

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

}  // namespace tarvolen
