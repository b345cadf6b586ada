// The out-of-line parts of the object pass's sinks.
#include <cmath>
#include <limits>
#include <string>

#include "convert/asc_sink.hpp"
#include "convert/mesh_sink.hpp"

namespace tarvolen {

// Parses the word with index_value and writes one less. The smallest 64-bit value is written
// unchanged, since subtracting one from it would overflow.
std::size_t format_index_exact(std::string_view word, char* out) {
  const std::int64_t v = index_value(word);
  return format_integer(v == std::numeric_limits<std::int64_t>::min() ? v : v - 1, out);
}

// Text of a cut word holds just its first bytes, so the number comes from the digest. WordReader
// resets that digest at its next overlong word, so this must run before then.
[[gnu::noinline]] std::size_t format_cut_coordinate(const Word& w, char* out, bool exact) {
  const std::string text = w.digest->coordinate_text();
  return exact ? format_coordinate(coordinate_value(text), out) : format_coordinate_word(text, out);
}

[[gnu::noinline]] std::size_t format_cut_index(const Word& w, int drop, char* out, bool exact) {
  const std::string text = w.digest->index_text(drop);
  return exact ? format_index_exact(text, out) : format_index_minus_one(text, out);
}

// A value that is not finite becomes the largest double with its sign kept, and beyond is set.
double CoordinateOf(const Word& w, bool& beyond) {
  const double v = w.cut ? coordinate_value(w.digest->coordinate_text()) : coordinate_value(w.text);
  beyond = !std::isfinite(v);
  return beyond ? std::copysign(std::numeric_limits<double>::max(), v) : v;
}

// Parses the word without its last drop bytes and subtracts one. With drop 2, "12))" has size 4,
// so n is 2, v reaches 12 and the result is 11.
std::int64_t FaceIndexOf(const Word& w, int drop) {
  // The common word: up to nine digits (and closing parentheses).
  if (!w.cut && !w.text.empty() && w.text.size() <= 9 + static_cast<std::size_t>(drop) &&
      static_cast<unsigned char>(w.text[0] - '0') <= 9) {
    const std::size_t n =
        w.text.size() > static_cast<std::size_t>(drop) ? w.text.size() - static_cast<std::size_t>(drop) : 0;
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // A byte below '0' wraps to a large unsigned value, so the one test against 9 stops at it
      // too.
      const unsigned d = static_cast<unsigned char>(w.text[i]) - '0';
      if (d > 9) break;
      v = v * 10 + d;
    }
    return v - 1;
  }
  std::int64_t v;
  if (w.cut) {
    v = index_value(w.digest->index_text(drop));
  } else {
    const std::size_t n = w.text.size();
    v = index_value(w.text.substr(0, n > static_cast<std::size_t>(drop) ? n - drop : 0));
  }
  return v == std::numeric_limits<std::int64_t>::min() ? v : v - 1;
}

void MeshSink::coordinate(int k, const Word& w) {
  if (text_) {
    // The shortest text, taken from the word's digits where that is
    // provably the same; a value beyond a double's range is written as
    // the largest one.
    len_[k] = w.cut ? format_shortest_word(w.digest->coordinate_text(), t_[k])
                    : format_shortest_word(w.text, t_[k], w.padded);
    std::string_view t(t_[k], len_[k]);
    // With the sign gone, one comparison catches both the positive and the negative extreme.
    if (!t.empty() && t[0] == '-') t.remove_prefix(1);
    counts_.coords_outside += t == "1.7976931348623157e+308";
    return;
  }
  bool beyond = false;
  v_[k] = CoordinateOf(w, beyond);
  counts_.coords_outside += beyond;
}

}  // namespace tarvolen
