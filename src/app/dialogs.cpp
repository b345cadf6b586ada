#include "app/dialogs.hpp"

#include <cstring>

#include "app/palette.hpp"
#include "app/shell.hpp"
#include "console/console.hpp"
#include "video/frame.hpp"

namespace tarvolen {
namespace {

// A composed line written from `col` must end by column `last` (its box's
// last inner column, or the row's end): the name in it is shortened at the
// front with "...". Lines that fit are left as they are.
std::string Compose(const std::string& head, const std::string& name, const std::string& tail, int col,
                    int last = kCols - 1) {
  const std::size_t room = static_cast<std::size_t>(last - col + 1);
  std::string line = head + name + tail;
  if (line.size() <= room) return line;
  if (head.size() + tail.size() + 3 >= room) return line.substr(0, room);
  const std::size_t keep = room - head.size() - tail.size() - 3;
  return head + "..." + name.substr(name.size() - keep) + tail;
}

// The boxes' last inner columns: the dialogs (18-67) and the progress
// panel (20-63).
constexpr int kDialogLast = 66;
constexpr int kPanelLast = 62;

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
  const std::string ErrorMsg = Compose("The file [", ScreenText(symfile), "]", 21, kDialogLast);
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
  if (newline != '\n') Keyboard().skip_line();  // more than a word: the rest is no answer
  SetCursorType(0);
  return word;
}

FileExistsAnswer ScreenInteraction::file_exists(const std::string& out_name, OpenFailure why,
                                               int err) {
  const std::string name = ScreenText(out_name);
  ScrPutPanel(18, 6, 67, 12, kDialog, 1);
  if (why == OpenFailure::Exists) {
    ScrPutS(Compose("A file with name [", name, "] already exists!", 20, kDialogLast), kDialogText, 20, 7);
    ScrPutS("Press [1] to Enter a new name for object", kDialogText, 20, 8);
    ScrPutS("Press [2] to Overwrite existing file", kDialogText, 20, 9);
    ScrPutS("Enter [1/2] --> ", kDialogText, 20, 11);
    // The answer may empty a file: only a key pressed once the question is
    // on the screen counts.
    DiscardTypeahead();
    return ChooseOneOrTwo() == '1' ? FileExistsAnswer::NewName : FileExistsAnswer::Overwrite;
  }
  // The name cannot be written whatever the answer: the reason, and the
  // choices that can work (a new name, or going on without this object).
  std::string reason;
  switch (why) {
    case OpenFailure::NotPlainName: reason = "not a plain file name"; break;
    case OpenFailure::IsInput: reason = "it is the file being converted"; break;
    case OpenFailure::Symlink: reason = "it is a symbolic link"; break;
    case OpenFailure::NotRegular: reason = "not a regular file"; break;
    case OpenFailure::CannotCreate: reason = std::strerror(err); break;
    case OpenFailure::Exists: break;
  }
  const std::string one_line = "Cannot create [" + name + "]: " + reason;
  int row = 7;
  if (one_line.size() <= static_cast<std::size_t>(kDialogLast - 20 + 1)) {
    ScrPutS(one_line, kDialogText, 20, row++);
  } else {
    // Too long for one row: the name on the first, the reason below.
    ScrPutS(Compose("Cannot create [", name, "]:", 20, kDialogLast), kDialogText, 20, row++);
    ScrPutS(Compose("", reason, "", 20, kDialogLast), kDialogText, 20, row++);
  }
  ScrPutS("Press [1] to Enter a new name for object", kDialogText, 20, row++);
  ScrPutS("Press [2] to Skip this object", kDialogText, 20, row);
  ScrPutS("Enter [1/2] --> ", kDialogText, 20, 11);
  DiscardTypeahead();
  return ChooseOneOrTwo() == '1' ? FileExistsAnswer::NewName : FileExistsAnswer::Skip;
}

void ScreenInteraction::progress(std::string_view name_token, const std::string& out_name) {
  ScrPutPanel(20, 6, 63, 17, kPanel, 1);
  ScrPutS("Converting Object: ", kPanel, 22, 8);
  ScrPutS(Compose("", std::string(name_token), "", 41, kPanelLast), kPanelValue, 41, 8);
  ScrPutS("To 3D-Studio File:", kPanel, 22, 10);
  ScrPutS(Compose("", ScreenText(out_name), "", 41, kPanelLast), kPanelValue, 41, 10);
  ScrPutS("In Progress  ", kPanel, 22, 13);
  ScrPutS("-", kPanel, 35, 13);
}

void ScreenInteraction::spin(char frame) { ScrPutS(std::string_view(&frame, 1), kPanel, 35, 13); }

void ScreenInteraction::completion(const std::string& out_name) {
  ScrPutS("Conversion Complete: ", kPanel, 22, 15);
  ScrPutS(Compose("", ScreenText(out_name), "", 43, kPanelLast), kPanelValue, 43, 15);
  Delay(2000);
}

void ScreenInteraction::end_of_file(std::int64_t skipped) {
  if (skipped > 0) {
    ScrPutS("Objects skipped: ", kPanel, 22, 12);
    ScrPutS(std::to_string(skipped), kPanelValue, 39, 12);
  }
  ScrPutS("Expected End of file reached", kPanelValue, 27, 16);
  Delay(1500);
}

void ScreenInteraction::error(const ErrorReport& report) {
  const std::string file = ScreenText(report.file);
  switch (report.kind) {
    case Problem::CannotOpen:
      Error(20, 11, FitName("Unable to open file --> ", file, ""));
      break;
    case Problem::OutputNotMade:
      Error(20, 11, FitName("", file, " --> Already Exists, Rename!"));
      break;
    case Problem::UnexpectedEndOfFile:
      Error(20, 11, FitName("Unexpected End of File Reached in --> ", file, ""));
      break;
    case Problem::WriteFailed:
      // With the system's reason: a full disk, a file size limit.
      Error(20, 11, FitName("Unable to write file --> ", file, report.err ? ": " + std::string(std::strerror(report.err)) : ""));
      break;
    default:  // the run tells no other problem as an error
      break;
  }
}

void ScreenInteraction::working(std::uint64_t, std::uint64_t) { Idle(); }

}  // namespace tarvolen
