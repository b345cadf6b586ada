// Frames in four line styles and the stack of saved screens.
#pragma once

#include <cstdint>

#include "video/screen.hpp"

namespace tarvolen {

// Frame styles: 0 single, 1 double, 2 double horizontal / single vertical,
// 3 single horizontal / double vertical (code page 437 characters).
inline constexpr std::uint8_t culc[4] = {218, 201, 213, 214};
inline constexpr std::uint8_t curc[4] = {191, 187, 184, 183};
inline constexpr std::uint8_t cllc[4] = {192, 200, 212, 211};
inline constexpr std::uint8_t clrc[4] = {217, 188, 190, 189};
inline constexpr std::uint8_t horz[4] = {196, 205, 205, 196};
inline constexpr std::uint8_t vert[4] = {179, 186, 179, 186};

// Draws a frame's characters on the rectangle's edge; attributes and the
// inside are left alone. A style outside 0-3, or a frame less than two
// cells wide or high, draws nothing; cells off the screen are skipped.
void ScrPutBox(int ulc, int ulr, int lrc, int lrr, int style);

// A panel: its shadow (the rectangle moved two columns right and one row
// down) given ShadowAttr with its characters kept, the rectangle blanked in
// Attr, and a frame of `style` on its edge.
void ScrPutPanel(int ulc, int ulr, int lrc, int lrr, std::uint8_t Attr, int style,
                 std::uint8_t ShadowAttr = 48);

// The save stack holds up to 10 whole-screen images.
inline constexpr int kStackSlots = 10;

// Results of the operations that can run out of something.
enum ScrResult : std::int16_t {
  kScrOk = 0,
  kScrStackFull = 1,
  kScrNoMemory = 2,
  kScrStackEmpty = 3,
};

// Saves the screen on top: kScrOk, kScrStackFull or kScrNoMemory.
ScrResult ScrPush();
// Restores the top image; Remove non-zero also drops it: kScrOk, or
// kScrStackEmpty with nothing changed.
ScrResult ScrPop(std::int16_t Remove);
// Empties the stack (tests and start-up).
void ScrStackReset();

}  // namespace tarvolen
