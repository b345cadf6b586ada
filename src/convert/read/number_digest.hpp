// The numbers of a word too long to keep, gathered as its bytes stream past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvolen {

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

}  // namespace tarvolen
