// The exploding window: single-line frames grow from the centre, 30 ms
// apart, then the double frame, the shadow and a centred title.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvolen {

// Returns 0 drawn with its title; 1 rectangle refused (empty, negative, or
// past column 79 or row 24), nothing drawn; 2 drawn without a title (Title
// is "NONE" or " Title " does not fit between the corners).
std::int16_t ExplodeWin(int x1, int y1, int x2, int y2, std::uint8_t Attr, std::string_view Title,
                        std::uint8_t SAttr);

}  // namespace tarvolen
