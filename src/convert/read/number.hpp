// Numbers of the geometry reader and the ASC writer: the exact rules.
//
// Words come in as byte views; nothing here reads outside the view it is
// given. number_fast.hpp has shortcuts that give the same text faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolen {

// Longest decimal prefix of `word` (sign, digits with an optional point, an
// optional exponent) as a double; 0 when the word has no such prefix.
double coordinate_value(std::string_view word);

// Optional '+' or '-' then decimal digits, up to the first other character;
// 0 without digits. Values beyond the 64-bit range saturate.
std::int64_t index_value(std::string_view word);

// The decimal digits of a count word, in their order; everything else dropped.
std::string count_digits(std::string_view word);

// Space a formatted coordinate can take: sign, 309 integer digits, point,
// ten decimals, with room to spare.
inline constexpr std::size_t kCoordMax = 352;

// Writes `value` in the coordinate format: rounded to ten decimals, trailing
// zeros and a bare point removed, a minus sign for values below zero
// (negative zero gets none; a tiny negative value gives "-0").
// `out` must hold kCoordMax bytes. Returns the number of bytes written.
std::size_t format_coordinate(double value, char* out);

// A running number kept as decimal text: counting up costs one digit step.
class DecimalCounter {
 public:
  DecimalCounter() { reset(); }
  void reset() {
    digits_[0] = '0';
    len_ = 1;
  }
  [[gnu::always_inline]] void increment() {
    std::size_t i = len_;
    while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
    if (i == 0) {
      // 99..9 became 00..0: one digit more.
      digits_[0] = '1';
      digits_[len_++] = '0';
    } else {
      ++digits_[i - 1];
    }
  }
  // Room for kMax bytes is needed at `out`.
  std::size_t write(char* out) const {
    for (std::size_t i = 0; i < kMax; ++i) out[i] = digits_[i];
    return len_;
  }
  static constexpr std::size_t kMax = 24;

 private:
  char digits_[kMax] = {};
  std::size_t len_ = 1;
};

// The shortest text that reads back as `value` (std::to_chars), a value
// past the range of a double (infinity) written as the largest finite one
// of its sign. `out` must hold 32 bytes. Returns the bytes written.
std::size_t format_shortest(double value, char* out);

// Decimal text of `value`, a minus sign first when negative. `out` must hold
// 20 bytes. Returns the number of bytes written.
std::size_t format_integer(std::int64_t value, char* out);

}  // namespace tarvolen
