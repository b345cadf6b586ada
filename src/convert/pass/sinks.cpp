// The out-of-line parts of the object pass's sinks.
#include <cmath>
#include <limits>
#include <string>

#include "convert/pass/asc_sink.hpp"
#include "convert/pass/mesh_sink.hpp"

namespace tarvolen {

const char* NameNotQuoted(std::string_view token) {
  const bool opens = !token.empty() && token.front() == '"';
  const bool closes = token.size() >= 2 && token.back() == '"';
  if (opens && closes) return nullptr;
  return opens ? "does not end in a quote" : closes ? "does not begin with a quote" : "is not in quotes";
}

std::size_t format_index_exact(std::string_view word, char* out) {
  const std::int64_t v = index_value(word);
  return format_integer(v == std::numeric_limits<std::int64_t>::min() ? v : v - 1, out);
}

[[gnu::noinline]] std::size_t format_cut_coordinate(const Word& w, char* out, bool exact) {
  const std::string text = w.digest->coordinate_text();
  return exact ? format_coordinate(coordinate_value(text), out) : format_coordinate_word(text, out);
}

[[gnu::noinline]] std::size_t format_cut_index(const Word& w, int drop, char* out, bool exact) {
  const std::string text = w.digest->index_text(drop);
  return exact ? format_index_exact(text, out) : format_index_minus_one(text, out);
}

namespace {

// The value of the common coordinate word, with coordinate_value()'s
// rule (the longest decimal prefix counts), when it has at most 15 digits
// and a power of ten within 10^22 either way: an exact integer times or
// over an exact power of ten, one correctly rounded operation. False for
// any other word.
bool ShortCoordinate(std::string_view w, double& value) {
  constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  const std::size_t n = w.size();
  const bool negative = n > 0 && w[0] == '-';
  if (n > 0 && (w[0] == '+' || w[0] == '-')) ++i;
  std::int64_t m = 0;
  int digits = 0, scale = 0;
  for (; i < n && static_cast<unsigned char>(w[i] - '0') <= 9; ++i, ++digits) {
    if (digits == 15) return false;
    m = m * 10 + (w[i] - '0');
  }
  if (i < n && w[i] == '.') {
    for (++i; i < n && static_cast<unsigned char>(w[i] - '0') <= 9; ++i, ++digits, --scale) {
      if (digits == 15) return false;
      m = m * 10 + (w[i] - '0');
    }
  }
  if (digits == 0) return false;
  if (i < n && (w[i] == 'e' || w[i] == 'E')) {
    std::size_t j = i + 1;
    const bool exp_negative = j < n && w[j] == '-';
    if (j < n && (w[j] == '+' || w[j] == '-')) ++j;
    int e = 0, exp_digits = 0;
    for (; j < n && static_cast<unsigned char>(w[j] - '0') <= 9; ++j, ++exp_digits) {
      if (exp_digits == 4) return false;
      e = e * 10 + (w[j] - '0');
    }
    if (exp_digits > 0) scale += exp_negative ? -e : e;  // else the 'e' is no part of the number
  }
  if (scale < -22 || scale > 22) return false;
  const double v = scale < 0 ? static_cast<double>(m) / kPow10[-scale] : static_cast<double>(m) * kPow10[scale];
  value = negative ? -v : v;
  return true;
}

}  // namespace

double CoordinateOfRest(const Word& w, bool& beyond) {
  double v;
  if (w.cut) v = coordinate_value(w.digest->coordinate_text());
  else if (!ShortCoordinate(w.text, v)) v = coordinate_value(w.text);
  beyond = !std::isfinite(v);
  return beyond ? std::copysign(std::numeric_limits<double>::max(), v) : v;
}

std::int64_t FaceIndexOfRest(const Word& w, int drop) {
  std::int64_t v;
  if (w.cut) {
    v = index_value(w.digest->index_text(drop));
    return v == std::numeric_limits<std::int64_t>::min() ? v : v - 1;
  }
  const std::string_view t = IndexText(w.text, drop);
  // The common word: up to nine digits.
  if (!t.empty() && t.size() <= 9 && static_cast<unsigned char>(t[0] - '0') <= 9) {
    v = 0;
    for (const char c : t) {
      const unsigned d = static_cast<unsigned char>(c) - '0';
      if (d > 9) break;
      v = v * 10 + d;
    }
    return v - 1;
  }
  v = index_value(t);
  return v == std::numeric_limits<std::int64_t>::min() ? v : v - 1;
}

void MeshSink::coordinate_text_rest(int k, const Word& w) {
  // The shortest text, taken from the word's digits where that is provably
  // the same; a value beyond a double's range is written as the largest one.
  len_[k] = w.cut ? format_shortest_word(w.digest->coordinate_text(), t_[k])
                  : format_shortest_word(w.text, t_[k], w.padded);
  std::string_view t(t_[k], len_[k]);
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  counts_.coords_outside += t == "1.7976931348623157e+308";
}

}  // namespace tarvolen
