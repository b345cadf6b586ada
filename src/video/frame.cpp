#include "video/frame.hpp"

#include <new>

namespace tarvolen {

std::array<std::unique_ptr<ScreenImage>, kStackSlots> BufPtAr;
std::int16_t BufIdx = -1;

namespace {

void put_char(int col, int row, std::uint8_t ch) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  Screen()[row * 160 + col * 2] = ch;
}

}  // namespace

void ScrPutBox(int ulc, int ulr, int lrc, int lrr, int style) {
  if (style < 0 || style > 3 || lrc <= ulc || lrr <= ulr) return;
  put_char(ulc, ulr, culc[style]);
  for (int c = ulc + 1; c < lrc; ++c) put_char(c, ulr, horz[style]);
  put_char(lrc, ulr, curc[style]);
  for (int r = ulr + 1; r < lrr; ++r) {
    put_char(ulc, r, vert[style]);
    put_char(lrc, r, vert[style]);
  }
  put_char(ulc, lrr, cllc[style]);
  for (int c = ulc + 1; c < lrc; ++c) put_char(c, lrr, horz[style]);
  put_char(lrc, lrr, clrc[style]);
  // Report the part of the frame that lies on the screen.
  NotifyScreenChanged(ulc < 0 ? 0 : ulc, ulr < 0 ? 0 : ulr, lrc >= kCols ? kCols - 1 : lrc,
                      lrr >= kRows ? kRows - 1 : lrr);
}

std::int16_t ScrPush() {
  if (BufIdx >= kStackSlots - 1) return 1;
  auto* block = new (std::nothrow) ScreenImage;
  if (block == nullptr) return 2;
  *block = Screen();
  ++BufIdx;
  BufPtAr[static_cast<std::size_t>(BufIdx)].reset(block);
  return 0;
}

std::int16_t ScrPop(std::int16_t Remove) {
  if (BufIdx < 0) return 3;
  ScrPutWindow(*BufPtAr[static_cast<std::size_t>(BufIdx)], 0, 0, kCols - 1, kRows - 1, 0, 0);
  if (Remove != 0) {
    BufPtAr[static_cast<std::size_t>(BufIdx)].reset();
    --BufIdx;
  }
  return 0;
}

void ScrStackReset() {
  for (auto& slot : BufPtAr) slot.reset();
  BufIdx = -1;
}

}  // namespace tarvolen
