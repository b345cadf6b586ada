#include "app/dialogs.hpp"

#include <cstring>

#include "app/palette.hpp"
#include "app/shell.hpp"
#include "console/console.hpp"
#include "video/frame.hpp"

namespace tarvolen {
namespace {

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

OutputMode ScreenInteraction::summary(const std::string& symfile, std::int64_t numgroups,
                                      std::int64_t numobjects) {
  const std::string ErrorMsg = Compose("The file [", ScreenText(symfile), "]", 21);
  ScrPutPanel(18, 6, 67, 16, kDialog, 1);
  ScrPutS(ErrorMsg, kDialogText, 21, 7);
  ScrPutS("Contains:", kDialogText, 21, 8);
  GotoXY(27, 11);
  PutNumber(numgroups);
  ScrPutS("Group(s)", kDialogText, 30, 10);
  GotoXY(27, 12);
  PutNumber(numobjects);
  ScrPutS("Objects", kDialogText, 30, 11);
  ScrPutS("Press [1] to write objects to SEPERATE files", kDialogText, 21, 13);
  ScrPutS("Press [2] to write objects to a SINGLE file", kDialogText, 21, 14);
  ScrPutS("Enter [1/2] --> ", kDialogText, 25, 15);
  return ChooseOneOrTwo() == '2' ? OutputMode::Single : OutputMode::Separate;
}

std::string ScreenInteraction::output_name() {
  NamePromptBox();
  std::string word;
  char newline = 0;  // the character after the word, normally the line end
  Keyboard().ReadWord(word);
  Keyboard().ReadChar(newline);
  SetCursorType(0);
  return word;
}

FileExistsAnswer ScreenInteraction::file_exists(const std::string& studio_name, OpenFailure why,
                                               int err) {
  const std::string name = ScreenText(studio_name);
  std::string ErrorMsg;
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
    case OpenFailure::Symlink:
      ErrorMsg = Compose("Cannot create [", name, "]: it is a symbolic link", 20);
      break;
    case OpenFailure::NotRegular:
      ErrorMsg = Compose("Cannot create [", name, "]: not a regular file", 20);
      break;
    case OpenFailure::CannotCreate:
      ErrorMsg = Compose("Cannot create [", name, "]: " + std::string(std::strerror(err)), 20);
      break;
  }
  ScrPutPanel(18, 6, 67, 12, kDialog, 1);
  ScrPutS(ErrorMsg, kDialogText, 20, 7);
  ScrPutS("Press [1] to Enter a new name for object", kDialogText, 20, 8);
  ScrPutS("Press [2] to Overwrite existing file", kDialogText, 20, 9);
  ScrPutS("Enter [1/2] --> ", kDialogText, 20, 11);
  // The answer may empty a file: only a key pressed once the question is
  // on the screen counts.
  DiscardTypeahead();
  return ChooseOneOrTwo() == '1' ? FileExistsAnswer::NewName : FileExistsAnswer::Overwrite;
}

void ScreenInteraction::progress(std::string_view name_token, const std::string& studio_name) {
  ScrPutPanel(20, 6, 63, 17, kPanel, 1);
  ScrPutS("Converting Object: ", kPanel, 22, 8);
  ScrPutS(name_token, kPanelValue, 41, 8);
  ScrPutS("To 3D-Studio File:", kPanel, 22, 10);
  ScrPutS(ScreenText(studio_name), kPanelValue, 41, 10);
  ScrPutS("In Progress  ", kPanel, 22, 13);
  ScrPutS("-", kPanel, 35, 13);
}

void ScreenInteraction::spin(char frame) { ScrPutS(std::string_view(&frame, 1), kPanel, 35, 13); }

void ScreenInteraction::completion(const std::string& studio_name) {
  ScrPutS("Conversion Complete: ", kPanel, 22, 15);
  ScrPutS(ScreenText(studio_name), kPanelValue, 43, 15);
  Delay(2000);
}

void ScreenInteraction::end_of_file() {
  ScrPutS("Expected End of file reached", kPanelValue, 27, 16);
  Delay(1500);
}

void ScreenInteraction::error(const ErrorReport& report) {
  const std::string file = ScreenText(report.file);
  switch (report.kind) {
    case ErrorKind::OpenInput:
      Error(20, 11, FitName("Unable to open file --> ", file, ""));
      break;
    case ErrorKind::OutputNotCreated:
      Error(20, 11, FitName("", file, " --> Already Exists, Rename!"));
      break;
    case ErrorKind::UnexpectedEof:
      Error(20, 11, FitName("Unexpected End of File Reached in --> ", file, ""));
      break;
    case ErrorKind::WriteFailed:
      Error(20, 11, FitName("Unable to write file --> ", file, ""));
      break;
  }
}

void ScreenInteraction::working(std::uint64_t, std::uint64_t) { Idle(); }

}  // namespace tarvolen
