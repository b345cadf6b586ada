/*
 * Keeps the text screen in memory as one process-wide image, with the cursor's shape and cell
 * beside it, and does the writes into that image. Each writer first clips its rectangle or skips
 * cells off the grid, then changes the bytes, and last reports the touched rectangle once through
 * notify, so an observer that reads Screen() finds finished cells. A call that touches no cell
 * reports nothing. The observer and the pause service are plain pointers, held without ownership
 * or locking.
 */
#include "video/screen.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvolen {
namespace {

ScreenImage g_screen{};
// Not owned: whoever attaches an observer must detach it with nullptr before destroying it,
// because only null is tested before a call.
ScreenObserver* g_observer = nullptr;
PauseService* g_pause = nullptr;
std::int16_t g_cursor_start = 6;
std::int16_t g_cursor_stop = 7;
CursorPos g_cursor_pos{};

inline void notify(int c1, int r1, int c2, int r2) {
  if (g_observer) g_observer->cells_changed(c1, r1, c2, r2);
}

// Clips a rectangle to the screen; false when nothing of it is left.
bool clip(int& c1, int& r1, int& c2, int& r2) {
  if (c2 < c1 || r2 < r1) return false;
  c1 = std::max(c1, 0);
  r1 = std::max(r1, 0);
  c2 = std::min(c2, kCols - 1);
  r2 = std::min(r2, kRows - 1);
  // A rectangle wholly off the screen is left reversed by the clamping: columns 85 to 90 become 85
  // to 79, which fails here.
  return c1 <= c2 && r1 <= r2;
}

}  // namespace

ScreenImage& Screen() { return g_screen; }

void SetScreenObserver(ScreenObserver* observer) { g_observer = observer; }

void NotifyScreenChanged(int StartCol, int StartRow, int StopCol, int StopRow) {
  if (StartCol <= StopCol && StartRow <= StopRow) notify(StartCol, StartRow, StopCol, StopRow);
}
void SetPauseService(PauseService* service) { g_pause = service; }

void ScrPause(int milliseconds) {
  if (g_pause) {
    g_pause->pause(milliseconds);
  } else if (milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void ScrPutAttr(int Attr, int StartCol, int StartRow, int StopCol, int StopRow) {
  if (!clip(StartCol, StartRow, StopCol, StopRow)) return;
  const auto a = static_cast<std::uint8_t>(Attr);
  for (int r = StartRow; r <= StopRow; ++r)
    for (int c = StartCol; c <= StopCol; ++c) g_screen[CellOffset(c, r) + 1] = a;
  notify(StartCol, StartRow, StopCol, StopRow);
}

void ScrPutS(std::string_view String, std::uint8_t Attr, int Col, int Row) {
  if (String.empty() || Col < 0 || Row < 0 || Col >= kCols || Row >= kRows) return;
  const int first = Row * kCols + Col;
  // The length is capped at 2000, the number of cells, before it is narrowed to int. The cells
  // left limit it further: from column 78 of row 24 (first = 1998) two characters are written at
  // most.
  const int count = std::min<int>(static_cast<int>(std::min<std::size_t>(String.size(), 2000)),
                                  kCols * kRows - first);
  std::uint8_t* p = g_screen.data() + first * 2;
  for (int i = 0; i < count; ++i) {
    p[i * 2] = static_cast<std::uint8_t>(String[static_cast<std::size_t>(i)]);
    p[i * 2 + 1] = Attr;
  }
  const int last = first + count - 1;
  // A string that wraps is reported as whole rows: five characters from column 78 of row 3 fill
  // cells 318 to 322, and 322 / 80 = 4, so rows 3 and 4 are reported in full width.
  if (last / kCols == Row)
    notify(Col, Row, last % kCols, Row);
  else
    notify(0, Row, kCols - 1, last / kCols);
}

void ScrClear(int StartCol, int StartRow, int StopCol, int StopRow, std::uint8_t ClrAttr) {
  if (!clip(StartCol, StartRow, StopCol, StopRow)) return;
  for (int r = StartRow; r <= StopRow; ++r)
    for (int c = StartCol; c <= StopCol; ++c) {
      g_screen[CellOffset(c, r)] = ' ';
      g_screen[CellOffset(c, r) + 1] = ClrAttr;
    }
  notify(StartCol, StartRow, StopCol, StopRow);
}

void ScrPutWindow(const ScreenImage& Buffer, int StartCol, int StartRow, int StopCol,
                  int StopRow, int TargetCol, int TargetRow) {
  if (StopCol < StartCol || StopRow < StartRow) return;
  int c1 = kCols, r1 = kRows, c2 = -1, r2 = -1;
  for (int r = StartRow; r <= StopRow; ++r) {
    const int tr = TargetRow + (r - StartRow);
    if (r < 0 || r >= kRows || tr < 0 || tr >= kRows) continue;
    for (int c = StartCol; c <= StopCol; ++c) {
      const int tc = TargetCol + (c - StartCol);
      if (c < 0 || c >= kCols || tc < 0 || tc >= kCols) continue;
      g_screen[CellOffset(tc, tr)] = Buffer[CellOffset(c, r)];
      g_screen[CellOffset(tc, tr) + 1] = Buffer[CellOffset(c, r) + 1];
      c1 = std::min(c1, tc);
      c2 = std::max(c2, tc);
      r1 = std::min(r1, tr);
      r2 = std::max(r2, tr);
    }
  }
  // c2 is still -1 when every cell was skipped.
  if (c2 >= 0) notify(c1, r1, c2, r2);
}

void GetCurrentCursor(std::int16_t* CurStartLine, std::int16_t* CurStopLine) {
  *CurStartLine = g_cursor_start;
  *CurStopLine = g_cursor_stop;
}

void SetCurrentCursor(std::int16_t CurStartLine, std::int16_t CurStopLine) {
  g_cursor_start = static_cast<std::int16_t>(CurStartLine & 0xFF);
  g_cursor_stop = static_cast<std::int16_t>(CurStopLine & 0xFF);
  if (g_observer) g_observer->cursor_changed();
}

bool CursorVisible() {
  return (g_cursor_start & 0x20) == 0 && g_cursor_start <= g_cursor_stop;
}

CursorPos GetCursorPos() { return g_cursor_pos; }

void SetCursorPos(int col, int row) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  g_cursor_pos = {col, row};
  if (g_observer) g_observer->cursor_changed();
}

}  // namespace tarvolen
