// Number conversions of the geometry reader and the ASC writer.
//
// Words come in as byte views; nothing here reads outside the view it is given.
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

// With exact numbers on, every coordinate and index goes through the
// double or integer value instead of the digit-copying shortcuts (the same
// text, more slowly: for checking the shortcuts).
void SetExactNumbers(bool on);

// Space a formatted coordinate can take: sign, 309 integer digits, point,
// ten decimals, with room to spare.
inline constexpr std::size_t kCoordMax = 352;

// Writes `value` in the coordinate format: rounded to ten decimals, trailing
// zeros and a bare point removed, a minus sign for values below zero
// (negative zero gets none; a tiny negative value gives "-0").
// `out` must hold kCoordMax bytes. Returns the number of bytes written.
std::size_t format_coordinate(double value, char* out);

// The same text as format_coordinate(coordinate_value(word)), taken from the
// word's own digits where that is provably exact (short plain decimals), else
// through the double. `out` must hold kCoordMax bytes.
// With `padded`, 16 bytes from word.data() on may be read (the words of a
// file block), which lets short words take a branch-free path.
std::size_t format_coordinate_word(std::string_view word, char* out, bool padded = false);

// The text of index_value(word) - 1 (saturating at the 64-bit limits), in
// the integer format. `out` must hold 24 bytes. Returns the bytes written.
std::size_t format_index_minus_one(std::string_view word, char* out, bool padded = false);

// The numbers of a word too long to keep whole, gathered from all of its
// bytes as they stream past: short texts whose coordinate and index values
// are those of the whole word (leading zeros skipped, significant digits
// capped as coordinate_value() caps them, the exponent read at the end).
class NumberDigest {
 public:
  void reset();
  // The word's next bytes, in order.
  void feed(const char* p, std::size_t n);
  // A text with the coordinate value of the word.
  std::string coordinate_text() const;
  // A text with the index value of the word without its last `drop` bytes
  // (0, 1 or 2: the closing parentheses dropped from a face's C).
  std::string index_text(int drop) const;

 private:
  struct Index {
    int state = 0;  // 0 at the start, 1 in the digits, 2 done
    bool negative = false;
    std::string digits;  // significant digits, at most kIndexDigits
    void step(char c);
  };
  static constexpr std::size_t kIndexDigits = 24;  // more saturate all the same
  static constexpr std::size_t kKeep = 800;

  void step(char c);

  // Coordinate: the longest decimal prefix, read as coordinate_value() reads it.
  enum State { kStart, kInt, kFrac, kExpMark, kExpSign, kExpDigits, kDone };
  State state_ = kStart;
  bool negative_ = false;
  bool any_digit_ = false;
  bool started_ = false;
  std::string digits_;
  long point_ = 0;
  long exp_ = 0;
  bool exp_negative_ = false;
  bool exp_valid_ = false;
  // Index values of the word so far, of all but its last byte, and of all
  // but its last two.
  Index index_[3];
  char last_[2] = {0, 0};
  std::uint64_t fed_ = 0;
};

// A running number kept as decimal text: counting up costs one digit step.
class DecimalCounter {
 public:
  DecimalCounter() { reset(); }
  void reset() {
    digits_[0] = '0';
    len_ = 1;
  }
  void increment() {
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

// Decimal text of `value`, a minus sign first when negative. `out` must hold
// 20 bytes. Returns the number of bytes written.
std::size_t format_integer(std::int64_t value, char* out);

}  // namespace tarvolen
