/*
 * Draws a window as a run of growing rectangles, each cleared and framed over the one before, then
 * adds the shadow and title on top.
 */
#include "video/explode.hpp"

#include <string>

#include "video/frame.hpp"
#include "video/screen.hpp"

namespace tarvolen {

ExplodeResult ExplodeWin(int x1, int y1, int x2, int y2, std::uint8_t Attr, std::string_view Title,
                        std::uint8_t SAttr) {
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  if (width < 1 || height < 1 || x1 < 0 || y1 < 0 || x2 > 79 || y2 > 24) return kExplodeRefused;

  const std::string framed = " " + std::string(Title) + " ";

  // The longer side moves by the whole ratio of the sides. A 40 by 10 window has stepx 4 and start
  // 4, so its first rectangle is inset by 16 columns and 4 rows, leaving 8 by 2.
  int stepx = 1, stepy = 1, start;
  if (height > width) {
    stepy = height / width;
    start = width / 2 - 1;
  } else {
    stepx = width / height;
    start = height / 2 - 1;
  }
  for (int i = start; i >= 0; --i) {
    const int c1 = x1 + stepx * i, r1 = y1 + stepy * i;
    const int c2 = x2 - stepx * i, r2 = y2 - stepy * i;
    ScrClear(c1, r1, c2, r2, Attr);
    if (i > 0) {
      ScrPutBox(c1, r1, c2, r2, 0);
      ScrPause(30);
    } else {
      ScrPutBox(x1, y1, x2, y2, 1);
    }
  }

  if (x2 < 79) ScrPutAttr(SAttr, x2 + 1, y1 + 1, x2 + 1, y2);
  if (y2 < 24) ScrPutAttr(SAttr, x1 + 1, y2 + 1, x2 + 1 > 79 ? 79 : x2 + 1, y2 + 1);

  // The two columns taken off keep the corners of the frame clear of the title.
  if (Title == "NONE" || static_cast<int>(framed.size()) > width - 2) return kExplodeNoTitle;
  ScrPutS(framed, Attr, x1 + width / 2 - static_cast<int>(framed.size()) / 2, y1);
  return kExplodeDrawn;
}

}  // namespace tarvolen
