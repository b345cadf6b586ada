// Frames in four line styles and the stack of saved screens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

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

// The save stack: up to 10 whole-screen images.
inline constexpr int kStackSlots = 10;
extern std::array<std::unique_ptr<ScreenImage>, kStackSlots> BufPtAr;
extern std::int16_t BufIdx;  // top slot, -1 when empty

// Saves the screen on top. 0 saved, 1 stack full, 2 no memory.
std::int16_t ScrPush();
// Restores the top image; Remove non-zero also drops it. 0 restored, 3 empty.
std::int16_t ScrPop(std::int16_t Remove);
// Empties the stack (tests and start-up).
void ScrStackReset();

}  // namespace tarvolen
