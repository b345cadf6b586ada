// Turning the bytes a terminal sends into PC key codes.
//
// A plain key gives its code page 437 code (Enter 13, Backspace 8, Esc 27,
// Tab 9); a character that code page 437 lacks gives kNoGlyph. An extended
// key (function, cursor, Shift+Tab, Alt with a letter or digit) gives two
// codes: 0, then its PC scan code; a key sequence not known here gives 0, 0.
// Every key press gives a code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvolen {

// The code of a typed character that has no code page 437 glyph (shown as ■).
inline constexpr int kNoGlyph = 254;

class KeyDecoder {
 public:
  using Emit = std::function<void(int code)>;

  explicit KeyDecoder(Emit emit, bool utf8 = true) : emit_(std::move(emit)), utf8_(utf8) {}

  // Feeds bytes as they arrive from the terminal.
  void feed(const char* bytes, std::size_t n);
  void feed(const std::string& s) { feed(s.data(), s.size()); }
  // True while a started sequence waits for more bytes.
  bool pending() const { return !pending_.empty(); }
  // While a code is emitted: the bytes the terminal sent for it, in the
  // terminal's encoding (empty for the codes of an extended key).
  const std::string& text() const { return text_; }
  // No more bytes came in time: a lone Esc is the Esc key; a broken sequence is dropped.
  void expire();

 private:
  void byte(unsigned char b);
  bool try_escape();
  void extended(int scan) {
    text_.clear();
    emit_(0);
    emit_(scan);
  }
  void character(int code, std::string text) {
    text_ = std::move(text);
    emit_(code);
  }

  Emit emit_;
  bool utf8_;
  std::string pending_;  // an escape sequence or a UTF-8 character in progress
  std::string text_;
};

// The PC scan code of Alt with this ASCII letter or digit, 0 when none.
int AltScanCode(char ch);

}  // namespace tarvolen
