// The text screen: a grid of 80 x 25 cells, 4000 bytes, row by row.
//
// The cell in column X of row Y lies at byte Y * 160 + X * 2: first the code
// page 437 character, then the attribute (bits 0-3 foreground, 4-6
// background, 7 blink). Coordinates are 0-based, column before row; a
// rectangle is given by its upper-left and lower-right corners, both
// included. Every operation here keeps to the grid whatever its arguments:
// cells off the screen are skipped, a reversed rectangle changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvolen {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;
inline constexpr int kScreenBytes = kCols * kRows * 2;

using ScreenImage = std::array<std::uint8_t, kScreenBytes>;
static_assert(sizeof(ScreenImage) == 4000, "a screen image is the 4000 bytes of the text screen");

// The grid itself: what the display shows and what tests read.
ScreenImage& Screen();

// Told which rectangle of cells changed after each operation, and when the
// cursor moved or changed shape. At most one observer is attached.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void cells_changed(int StartCol, int StartRow, int StopCol, int StopRow) = 0;
  virtual void cursor_changed() = 0;
};
void SetScreenObserver(ScreenObserver* observer);
// Tells the observer that cells changed (for writers outside this file).
void NotifyScreenChanged(int StartCol, int StartRow, int StopCol, int StopRow);

// Pauses of the screen effects go through this service (real time in the
// program, recorded in tests). Without one, pauses sleep.
class PauseService {
 public:
  virtual ~PauseService() = default;
  virtual void pause(int milliseconds) = 0;
};
void SetPauseService(PauseService* service);
void ScrPause(int milliseconds);

// Sets the attribute of every cell of the rectangle to the low 8 bits of Attr.
void ScrPutAttr(int Attr, int StartCol, int StartRow, int StopCol, int StopRow);
// Writes String from (Col, Row) on in consecutive cells (past column 79 on
// the next row), each with Attr; stops at the last cell of the screen.
void ScrPutS(std::string_view String, std::uint8_t Attr, int Col, int Row);
// Blanks the rectangle: character 32 in ClrAttr.
void ScrClear(int StartCol, int StartRow, int StopCol, int StopRow, std::uint8_t ClrAttr);
// Copies the rectangle of Buffer (a full screen image, read at the
// rectangle's own coordinates) onto the screen at (TargetCol, TargetRow).
void ScrPutWindow(const ScreenImage& Buffer, int StartCol, int StartRow, int StopCol,
                  int StopRow, int TargetCol, int TargetRow);

// The cursor's shape as start and stop scan lines. A start line with bit 5
// set, or after the stop line, means hidden.
void GetCurrentCursor(std::int16_t* CurStartLine, std::int16_t* CurStopLine);
void SetCurrentCursor(std::int16_t CurStartLine, std::int16_t CurStopLine);
bool CursorVisible();

// The hardware cursor's cell (0-based), where console output goes.
struct CursorPos {
  int col = 0;
  int row = 0;
};
CursorPos GetCursorPos();
void SetCursorPos(int col, int row);

// Where the cell in column `col` of row `row` starts in a screen image: its
// character byte, with the attribute byte after it.
inline constexpr std::size_t CellOffset(int col, int row) {
  return static_cast<std::size_t>(row * kCols * 2 + col * 2);
}

}  // namespace tarvolen
