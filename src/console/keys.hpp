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

// Key codes.
inline constexpr int kKeyExtended = 0;  // an extended key: its scan code follows
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
// The code of a typed character that has no code page 437 glyph (shown as ■).
inline constexpr int kNoGlyph = 254;

// PC scan codes of the extended keys.
inline constexpr int kScanUnknown = 0;  // a key sequence not known here
inline constexpr int kScanShiftTab = 15;
inline constexpr int kScanF1 = 59;      // F1-F10 are 59-68
inline constexpr int kScanHome = 71;
inline constexpr int kScanUp = 72;
inline constexpr int kScanPgUp = 73;
inline constexpr int kScanLeft = 75;
inline constexpr int kScanRight = 77;
inline constexpr int kScanEnd = 79;
inline constexpr int kScanDown = 80;
inline constexpr int kScanPgDn = 81;
inline constexpr int kScanIns = 82;
inline constexpr int kScanDel = 83;
inline constexpr int kScanF11 = 133;
inline constexpr int kScanF12 = 134;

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
    emit_(kKeyExtended);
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

// The PC scan code of Alt with this key of the main block (a letter, a
// digit or punctuation), 0 when none.
int AltScanCode(char ch);

}  // namespace tarvolen
