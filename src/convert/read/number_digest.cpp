/*
 * Condenses a number that arrives in pieces into short texts of the same value. feed() drives one
 * state machine for the coordinate and three index readers, which trail the newest byte by zero,
 * one and two bytes. The text methods only read that state, so they fit after the last byte, and
 * reset() must come before the next word.
 */
#include "convert/read/number_digest.hpp"

#include <string>

namespace tarvolen {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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
  // "007" keeps just "7"; an all-zero word keeps nothing, which index_text() gives as "0" without
  // a sign.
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
        // Counts on after digits_ is full, so dropped integer digits still add to the magnitude.
        if (point_ < 1000000) ++point_;
        return;
      }
      if (c == '.') {
        state_ = kFrac;
        return;
      }
      // Without a digit before it, an 'e' ends the number.
      state_ = (c == 'e' || c == 'E') && any_digit_ ? kExpMark : kDone;
      return;
    case kFrac:
      if (is_digit(c)) {
        any_digit_ = true;
        if (c != '0') started_ = true;
        if (!started_) {
          // Zeros before the first significant digit move the point left: 0.0012 keeps "12" with
          // point_ at -2.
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
      // The bound stops a long exponent from overflowing.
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
    // Shifted only after both lagging readers have used the old bytes; last_ also carries them
    // into the next feed() call.
    last_[0] = last_[1];
    last_[1] = c;
    ++fed_;
  }
}

std::string NumberDigest::coordinate_text() const {
  if (!any_digit_) return {};
  std::string t = negative_ ? "-0" : "0";
  if (digits_.empty()) return t;
  // For 120.5e3, digits "1205" and point_ 3 give "0.1205e6".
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

}  // namespace tarvolen
