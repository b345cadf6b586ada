#include "convert/number.hpp"

#include <algorithm>
#include <cerrno>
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
  std::string_view p = word.substr(0, len);
  bool negative = false;
  if (p[0] == '+' || p[0] == '-') {
    negative = p[0] == '-';
    p.remove_prefix(1);
  }
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; strtod
    // gives infinity or the nearest tiny value, which is what the number is.
    std::string copy(p);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || ptr != p.data() + p.size()) {
    v = 0.0;  // cannot happen for a validated prefix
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
  // Accumulate as a negative number so that INT64_MIN is reachable.
  std::int64_t v = 0;
  constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  bool saturated = false;
  for (; i < word.size() && is_digit(word[i]); ++i) {
    const int d = word[i] - '0';
    if (saturated) continue;
    if (v < (lo + d) / 10) {
      saturated = true;
      continue;
    }
    v = v * 10 - d;
  }
  if (saturated) return negative ? lo : std::numeric_limits<std::int64_t>::max();
  if (negative) return v;
  return v == lo ? std::numeric_limits<std::int64_t>::max() : -v;
}

std::string count_digits(std::string_view word) {
  std::string out;
  for (char c : word)
    if (is_digit(c)) out.push_back(c);
  return out;
}

std::size_t format_integer(std::int64_t value, char* out) {
  char tmp[20];
  std::size_t n = 0;
  // Work with the unsigned magnitude so that INT64_MIN prints too.
  std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    tmp[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  std::size_t k = 0;
  if (value < 0) out[k++] = '-';
  while (n > 0) out[k++] = tmp[--n];
  return k;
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

std::size_t format_coordinate_word(std::string_view word, char* out) {
  // Plain decimal with at most five integer digits (after leading zeros) and
  // at most ten decimals: the double nearest to it lies within 2^-37 of it,
  // so rounding that double to ten decimals gives back the word's own digits.
  std::size_t i = 0;
  const std::size_t n = word.size();
  bool negative = false;
  if (i < n && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  const std::size_t int_start = i;
  while (i < n && is_digit(word[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_start = i, frac_end = i;
  if (i < n && word[i] == '.') {
    frac_start = ++i;
    while (i < n && is_digit(word[i])) ++i;
    frac_end = i;
  }
  const bool exponent_follows =
      i < n && (word[i] == 'e' || word[i] == 'E') &&
      ((i + 1 < n && is_digit(word[i + 1])) ||
       (i + 2 < n && (word[i + 1] == '+' || word[i + 1] == '-') && is_digit(word[i + 2])));
  std::size_t lead = int_start;
  while (lead < int_end && word[lead] == '0') ++lead;
  std::size_t trail = frac_end;
  while (trail > frac_start && word[trail - 1] == '0') --trail;
  const bool any_digit = int_end > int_start || frac_end > frac_start;
  if (!any_digit) {
    out[0] = '0';
    return 1;
  }
  if (exponent_follows || int_end - lead > 5 || frac_end - frac_start > 10)
    return format_coordinate(coordinate_value(word), out);
  const bool zero = lead == int_end && trail == frac_start;
  if (zero) {
    out[0] = '0';
    return 1;
  }
  std::size_t k = 0;
  if (negative) out[k++] = '-';
  if (lead == int_end) {
    out[k++] = '0';
  } else {
    std::memcpy(out + k, word.data() + lead, int_end - lead);
    k += int_end - lead;
  }
  if (trail > frac_start) {
    out[k++] = '.';
    std::memcpy(out + k, word.data() + frac_start, trail - frac_start);
    k += trail - frac_start;
  }
  return k;
}

}  // namespace tarvolen
