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
