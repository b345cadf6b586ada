#include "console/keys.hpp"

#include <cstring>

#include "video/cp437.hpp"

namespace tarvolen {
namespace {

// Scan codes of the "ESC [ n ~" keys.
int tilde_key(int n) {
  switch (n) {
    case 1: case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11: case 12: case 13: case 14: case 15: return kScanF1 + (n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return kScanF1 + 5 + (n - 17);  // F6-F10
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return kScanUnknown;
  }
}

// Scan codes of the final letters of "ESC [ x" and "ESC O x".
int letter_key(char c) {
  switch (c) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': case 'Q': case 'R': case 'S': return kScanF1 + (c - 'P');  // F1-F4
    default: return kScanUnknown;
  }
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

int AltScanCode(char ch) {
  // The PC keyboard's rows, as their keys' scan codes run.
  static const char* const rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const int starts[] = {16, 30, 44};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (int i = 0; i < 3; ++i)
    if (const char* p = std::strchr(rows[i], ch); p && ch != 0) return starts[i] + static_cast<int>(p - rows[i]);
  if (ch == '\\') return 43;
  if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

void KeyDecoder::feed(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) byte(static_cast<unsigned char>(bytes[i]));
}

void KeyDecoder::expire() {
  if (pending_ == "\x1b") character(kKeyEsc, "\x1b");
  pending_.clear();
}

// Tries to finish the escape sequence in pending_. True when it is complete
// (emitted or dropped), false when it needs more bytes.
bool KeyDecoder::try_escape() {
  const std::string& p = pending_;
  if (p.size() < 2) return false;
  const char second = p[1];
  if (second == '[' || second == 'O') {
    if (p.size() < 3) return false;
    // Linux console function keys: ESC [ [ A..E.
    if (second == '[' && p[2] == '[') {
      if (p.size() < 4) return false;
      extended(p[3] >= 'A' && p[3] <= 'E' ? kScanF1 + (p[3] - 'A') : kScanUnknown);
      return true;
    }
    const char last = p.back();
    if (last >= 0x40 && last <= 0x7E) {
      // Parameters, e.g. "1;5" in ESC [ 1 ; 5 A: the first number is the key.
      int first = 0;
      bool any = false;
      for (std::size_t i = 2; i + 1 < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
        first = first * 10 + (p[i] - '0');
        any = true;
        if (first > 1000) break;
      }
      int scan = 0;
      if (last == '~') {
        scan = any ? tilde_key(first) : 0;
      } else if (last == 'Z' && second == '[') {
        scan = kScanShiftTab;
      } else {
        scan = letter_key(last);
      }
      extended(scan);  // 0 for a key not known here: still a key press
      return true;
    }
    if (p.size() > 16) return true;  // runaway sequence: dropped
    return false;
  }
  if (second == '\x1b') {
    // Esc pressed twice: the first is a key of its own.
    character(kKeyEsc, "\x1b");
    pending_.erase(0, 1);
    return false;
  }
  // Alt with a key: ESC then the key's byte.
  const int scan = AltScanCode(second);
  if (scan) {
    extended(scan);
  } else {
    character(kKeyEsc, "\x1b");
    const std::string rest = p.substr(1);
    pending_.clear();
    feed(rest);
    return pending_.empty();
  }
  return true;
}

void KeyDecoder::byte(unsigned char b) {
  if (!pending_.empty()) {
    if (pending_[0] == '\x1b') {
      pending_ += static_cast<char>(b);
      if (try_escape()) pending_.clear();
      return;
    }
    // A UTF-8 character in progress.
    if ((b & 0xC0) != 0x80) {
      pending_.clear();  // broken sequence: dropped, this byte starts anew
    } else {
      pending_ += static_cast<char>(b);
      const auto lead = static_cast<unsigned char>(pending_[0]);
      const std::size_t len = utf8_length(lead);
      if (pending_.size() < len) return;
      char32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3F);
      std::string text;
      text.swap(pending_);
      const int code = UnicodeToCp437(cp);
      character(code >= 0 ? code : kNoGlyph, std::move(text));
      return;
    }
  }
  if (b == 0x1b) {
    pending_.assign(1, static_cast<char>(0x1b));
    return;
  }
  if (b >= 0x80) {
    if (!utf8_) {
      const int code = UnicodeToCp437(b);  // Latin-1
      character(code >= 0 ? code : kNoGlyph, std::string(1, static_cast<char>(b)));
      return;
    }
    if (b >= 0xC0 && b < 0xF8) pending_.assign(1, static_cast<char>(b));
    return;
  }
  switch (b) {
    case '\r':
    case '\n':
      character(kKeyEnter, "\r");
      return;
    case 127:
    case 8:
      character(kKeyBackspace, "\b");
      return;
    default:
      character(b, std::string(1, static_cast<char>(b)));
  }
}

}  // namespace tarvolen
