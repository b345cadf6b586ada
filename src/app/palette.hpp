// The attribute bytes of the program's panels (bits 0-3 foreground, 4-6
// background, 7 blink).
#pragma once

#include <cstdint>

namespace tarvolen {

inline constexpr std::uint8_t kNormal = 7;          // light grey on black: the screen left at the end
inline constexpr std::uint8_t kTitleBar = 112;      // black on light grey: title lines, headings
inline constexpr std::uint8_t kMenu = 113;          // blue on light grey: the menu and About panels
inline constexpr std::uint8_t kBackdrop = 124;      // light red on light grey: the shaded backdrop
inline constexpr std::uint8_t kShadow = 48;         // black on cyan: every panel's shadow
inline constexpr std::uint8_t kDialog = 4;          // red on black: dialogs and the message box
inline constexpr std::uint8_t kDialogText = 14;     // yellow on black: their texts
inline constexpr std::uint8_t kPanel = 30;          // yellow on blue: progress panel, name prompt
inline constexpr std::uint8_t kPanelValue = 31;     // white on blue: names in the progress panel
inline constexpr std::uint8_t kPrompt = 27;         // light cyan on blue: "Enter Filename: "
inline constexpr std::uint8_t kBlinkingNote = 244;  // blinking red on light grey: "PRESS ANY KEY..."
inline constexpr std::uint8_t kAboutStar = 31;      // white on blue: the About panel's corner stars
inline constexpr std::uint8_t kAboutBar = 79;       // white on red: the About panel's corner bars

}  // namespace tarvolen
