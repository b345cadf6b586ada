// The program's shell: title screen, main menu, file-name prompt, About
// panel and message box.
#pragma once

#include <string>

#include "video/screen.hpp"

namespace tarvolen {

// Builds the title image in Buffer, shows it with the two title lines and
// saves the screen as the backdrop, the bottom entry of the save stack.
void ScreenGen1(ScreenImage& Buffer);

// Restores the backdrop, draws the menu and waits for '1', '2' or '3'.
int MainMenu();

// The name prompt's box (columns 8-63, rows 15-17) with its shadow and
// text, the normal cursor placed after the text, ready for typing.
void NamePromptBox();
// The cells a typed name has in the prompt box: from the cursor (column 27)
// to the box's right border.
inline constexpr int kNameField = 37;

// The file-name prompt over the menu: the typed name, "NONE" for an empty one.
std::string FileNamePrompt();

// The About panel; any key closes it and brings the backdrop back.
void About();

// The message box with its upper-left corner at (x1, y1); any key closes
// it and the screen beneath comes back. A message too wide for the screen
// moves the box left, and one too wide even at column 0 keeps its end,
// after "...".
void Error(int x1, int y1, const std::string& message);

// Longest message the box can hold on the screen from column 0.
inline constexpr std::size_t kMaxMessage = 74;

// head + name + tail, the name shortened at its front with "..." so that the
// whole fits the message box.
std::string FitName(const std::string& head, const std::string& name, const std::string& tail);

// The whole program from the title screen to the shutdown. Returns 0.
int RunProgram();

}  // namespace tarvolen
