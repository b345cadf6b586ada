/*
 * Encodes a code point as UTF-8 bytes, or finds its code page 437 byte by searching kCp437.
 */
#include "video/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tarvolen {

// The lead byte carries the top bits and each later byte six more: U+00E9 gives 0xC3, then 0xA9.
std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

int UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  if (cp < 0x20) return static_cast<int>(cp);  // control keys keep their codes
  // The upper half goes first, so a character also found below 32 gets its code from 128 up.
  for (int i = 128; i < 256; ++i)
    if (kCp437[i] == cp) return i;
  for (int i = 1; i < 32; ++i)
    if (kCp437[i] == cp) return i;
  if (kCp437[127] == cp) return 127;
  return -1;
}

}  // namespace tarvolen
