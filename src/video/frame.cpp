/*
 * Draws frames and shadowed panels into the cells of the current screen, and keeps a stack of
 * whole-screen copies. A push copies the screen to the heap, and a pop puts the top copy back
 * through ScrPutWindow. The stack is shared by all callers, so pushes and removing pops must pair
 * up.
 */
#include "video/frame.hpp"

#include <array>
#include <memory>
#include <new>

namespace tarvolen {

namespace {

// The save stack: BufPtAr[0..BufIdx] hold the saved images, the top at BufIdx.
std::array<std::unique_ptr<ScreenImage>, kStackSlots> BufPtAr;
// -1 means an empty stack.
std::int16_t BufIdx = -1;

// Drops cells off the screen, so a frame that is partly outside still shows its visible part.
void put_char(int col, int row, std::uint8_t ch) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  Screen()[CellOffset(col, row)] = ch;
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

void ScrPutPanel(int ulc, int ulr, int lrc, int lrr, std::uint8_t Attr, int style,
                 std::uint8_t ShadowAttr) {
  // The shadow goes first because it overlaps the panel, whose clear then covers the shared cells.
  ScrPutAttr(ShadowAttr, ulc + 2, ulr + 1, lrc + 2, lrr + 1);
  ScrClear(ulc, ulr, lrc, lrr, Attr);
  ScrPutBox(ulc, ulr, lrc, lrr, style);
}

ScrResult ScrPush() {
  if (BufIdx >= kStackSlots - 1) return kScrStackFull;
  auto* block = new (std::nothrow) ScreenImage;
  if (block == nullptr) return kScrNoMemory;
  *block = Screen();
  // The index moves only once the copy exists, so a failed push leaves the stack as it was.
  ++BufIdx;
  BufPtAr[static_cast<std::size_t>(BufIdx)].reset(block);
  return kScrOk;
}

ScrResult ScrPop(std::int16_t Remove) {
  if (BufIdx < 0) return kScrStackEmpty;
  ScrPutWindow(*BufPtAr[static_cast<std::size_t>(BufIdx)], 0, 0, kCols - 1, kRows - 1, 0, 0);
  // With Remove zero the image stays on top and can be restored again.
  if (Remove != 0) {
    BufPtAr[static_cast<std::size_t>(BufIdx)].reset();
    --BufIdx;
  }
  return kScrOk;
}

void ScrStackReset() {
  for (auto& slot : BufPtAr) slot.reset();
  BufIdx = -1;
}

}  // namespace tarvolen
