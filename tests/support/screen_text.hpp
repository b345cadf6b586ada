// Reading the screen grid as text, for comparing with literal pictures.
#pragma once

#include <string>
#include <vector>

#include "video/cp437.hpp"
#include "video/frame.hpp"
#include "video/screen.hpp"

namespace testing_support {

// The character and attribute of one cell of the screen.
inline std::uint8_t CellChar(int col, int row) { return tarvolen::Screen()[tarvolen::CellOffset(col, row)]; }
inline std::uint8_t CellAttr(int col, int row) { return tarvolen::Screen()[tarvolen::CellOffset(col, row) + 1]; }
// A code page 437 character as UTF-8 text.
inline std::string Cp437Utf8(std::uint8_t ch) { return tarvolen::Utf8(tarvolen::kCp437[ch]); }

// One row of the grid, columns c1..c2, as UTF-8 glyphs.
inline std::string RowText(int row, int c1 = 0, int c2 = tarvolen::kCols - 1,
                           const tarvolen::ScreenImage& img = tarvolen::Screen()) {
  std::string s;
  for (int c = c1; c <= c2; ++c) s += Cp437Utf8(img[tarvolen::CellOffset(c, row)]);
  return s;
}

// Rows r1..r2 of a screen image with one letter per cell for its attribute:
// n 7, T 112, M 113, b 124, s 48, d 4, y 14, p 30, w 31, c 27, ! 244, r 79,
// ? any other.
inline std::vector<std::string> AttrLines(const tarvolen::ScreenImage& img, int r1, int r2) {
  std::vector<std::string> lines;
  for (int r = r1; r <= r2; ++r) {
    std::string line;
    for (int c = 0; c < tarvolen::kCols; ++c) {
      switch (img[tarvolen::CellOffset(c, r) + 1]) {
        case 7: line += 'n'; break;
        case 112: line += 'T'; break;
        case 113: line += 'M'; break;
        case 124: line += 'b'; break;
        case 48: line += 's'; break;
        case 4: line += 'd'; break;
        case 14: line += 'y'; break;
        case 30: line += 'p'; break;
        case 31: line += 'w'; break;
        case 27: line += 'c'; break;
        case 244: line += '!'; break;
        case 79: line += 'r'; break;
        default: line += '?';
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The whole grid as 25 lines of text.
inline std::vector<std::string> ScreenLines(const tarvolen::ScreenImage& img = tarvolen::Screen()) {
  std::vector<std::string> lines;
  for (int r = 0; r < tarvolen::kRows; ++r) lines.push_back(RowText(r, 0, tarvolen::kCols - 1, img));
  return lines;
}

// A rectangle of the grid as lines of text.
inline std::vector<std::string> Picture(int c1, int r1, int c2, int r2) {
  std::vector<std::string> lines;
  for (int r = r1; r <= r2; ++r) lines.push_back(RowText(r, c1, c2));
  return lines;
}

// The attribute of every cell of a rectangle equals `attr`.
inline bool AttrIs(int attr, int c1, int r1, int c2, int r2) {
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c)
      if (CellAttr(c, r) != attr) return false;
  return true;
}

// A blank screen and an empty save stack.
inline void ResetScreen() {
  tarvolen::Screen().fill(0);
  tarvolen::ScrStackReset();
}

}  // namespace testing_support
