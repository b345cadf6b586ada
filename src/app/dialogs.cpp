#include "app/dialogs.hpp"

#include <cstring>

#include "app/shell.hpp"
#include "console/console.hpp"
#include "video/frame.hpp"

namespace tarvolen {
namespace {

// Shadow, clear, double frame: every box of the conversion.
void DrawBox(int c1, int r1, int c2, int r2, std::uint8_t attr) {
  ScrPutAttr(48, c1 + 2, r1 + 1, c2 + 2, r2 + 1);
  ScrClear(c1, r1, c2, r2, attr);
  ScrPutBox(c1, r1, c2, r2, 1);
}

// A composed line written from `col` must end on its own row: the name in
// it is shortened at the front with "...".
std::string Compose(const std::string& head, const std::string& name, const std::string& tail,
                    int col) {
  const std::size_t room = static_cast<std::size_t>(kCols - col);
  std::string line = head + name + tail;
  if (line.size() <= room) return line;
  const std::size_t keep = room - head.size() - tail.size() - 3;
  return head + "..." + name.substr(name.size() - keep) + tail;
}

char ChooseOneOrTwo() {
  for (;;) {
    const int k = GetKey();
    if (k == '1' || k == '2') return static_cast<char>(k);
  }
}

}  // namespace

void ScreenInteraction::restore_backdrop() { ScrPop(0); }

char ScreenInteraction::summary(const std::string& symfile, std::int64_t numgroups,
                                std::int64_t numobjects) {
  ErrorMsg = Compose("The file [", ScreenText(symfile), "]", 21);
  DrawBox(18, 6, 67, 16, 4);
  ScrPutS(ErrorMsg, 14, 21, 7);
  ScrPutS("Contains:", 14, 21, 8);
  GotoXY(27, 11);
  PutNumber(numgroups);
  ScrPutS("Group(s)", 14, 30, 10);
  GotoXY(27, 12);
  PutNumber(numobjects);
  ScrPutS("Objects", 14, 30, 11);
  ScrPutS("Press [1] to write objects to SEPERATE files", 14, 21, 13);
  ScrPutS("Press [2] to write objects to a SINGLE file", 14, 21, 14);
  ScrPutS("Enter [1/2] --> ", 14, 25, 15);
  return ChooseOneOrTwo();
}

std::string ScreenInteraction::output_name() {
  NamePromptBox();
  std::string word;
  Keyboard().ReadWord(word);
  Keyboard().ReadChar(newline);
  SetCursorType(0);
  return word;
}

char ScreenInteraction::file_exists(const std::string& studio_name, OpenFailure why, int err) {
  const std::string name = ScreenText(studio_name);
  switch (why) {
    case OpenFailure::Exists:
      ErrorMsg = Compose("A file with name [", name, "] already exists!", 20);
      break;
    case OpenFailure::NotPlainName:
      ErrorMsg = Compose("Cannot create [", name, "]: not a plain file name", 20);
      break;
    case OpenFailure::IsInput:
      ErrorMsg = Compose("Cannot create [", name, "]: it is the file being converted", 20);
      break;
    case OpenFailure::CannotCreate:
      ErrorMsg = Compose("Cannot create [", name, "]: " + std::string(std::strerror(err)), 20);
      break;
  }
  DrawBox(18, 6, 67, 12, 4);
  ScrPutS(ErrorMsg, 14, 20, 7);
  ScrPutS("Press [1] to Enter a new name for object", 14, 20, 8);
  ScrPutS("Press [2] to Overwrite existing file", 14, 20, 9);
  ScrPutS("Enter [1/2] --> ", 14, 20, 11);
  // The answer may empty a file: only a key pressed once the question is
  // on the screen counts.
  DiscardTypeahead();
  return ChooseOneOrTwo();
}

void ScreenInteraction::progress(std::string_view name_token, const std::string& studio_name) {
  DrawBox(20, 6, 63, 17, 30);
  ScrPutS("Converting Object: ", 30, 22, 8);
  ScrPutS(name_token, 31, 41, 8);
  ScrPutS("To 3D-Studio File:", 30, 22, 10);
  ScrPutS(ScreenText(studio_name), 31, 41, 10);
  ScrPutS("In Progress  ", 30, 22, 13);
  ScrPutS("-", 30, 35, 13);
}

void ScreenInteraction::spin(char frame) { ScrPutS(std::string_view(&frame, 1), 30, 35, 13); }

void ScreenInteraction::completion(const std::string& studio_name) {
  ScrPutS("Conversion Complete: ", 30, 22, 15);
  ScrPutS(ScreenText(studio_name), 31, 43, 15);
  Delay(2000);
}

void ScreenInteraction::end_of_file() {
  ScrPutS("Expected End of file reached", 31, 27, 16);
  Delay(1500);
}

void ScreenInteraction::error(const ErrorReport& report) {
  Error(20, 11, ScreenText(report.message));
}

void ScreenInteraction::working(std::uint64_t, std::uint64_t) { Idle(); }

}  // namespace tarvolen
