// The exploding window: single-line frames grow from the centre, 30 ms
// apart, then the double frame, the shadow and a centred title.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvolen {

enum ExplodeResult : std::int16_t {
  kExplodeDrawn = 0,    // drawn with its title
  kExplodeRefused = 1,  // rectangle empty, negative, or past column 79 or row 24: nothing drawn
  kExplodeNoTitle = 2,  // drawn without a title (Title is "NONE" or " Title " does not fit)
};

ExplodeResult ExplodeWin(int x1, int y1, int x2, int y2, std::uint8_t Attr, std::string_view Title,
                        std::uint8_t SAttr);

}  // namespace tarvolen
