#include "app/shell.hpp"

#include "app/dialogs.hpp"
#include "console/console.hpp"
#include "convert/convert.hpp"
#include "video/frame.hpp"

namespace tarvolen {

std::string ErrorMsg;
char newline = 0;

namespace {

// A separator of 35 characters from frame edge to frame edge.
std::string Separator(char left, char middle, char right) {
  return std::string(1, left) + std::string(33, middle) + std::string(1, right);
}

// Waits for one of the keys in `allowed`; every other key is ignored.
int KeyWait(std::string_view allowed) {
  for (;;) {
    const int k = GetKey();
    if (k > 0 && allowed.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

// Longest message the box can hold on the screen from column 0.
constexpr std::size_t kMaxMessage = 74;

// Shortens `message` to kMaxMessage characters at the front of its file name.
std::string FitMessage(const std::string& message) {
  if (message.size() <= kMaxMessage) return message;
  const std::string exists = " --> Already Exists, Rename!";
  std::size_t name_start = 0, name_end = message.size();
  if (message.size() > exists.size() &&
      message.compare(message.size() - exists.size(), exists.size(), exists) == 0) {
    name_end = message.size() - exists.size();
  } else if (const auto arrow = message.find("--> "); arrow != std::string::npos) {
    name_start = arrow + 4;
  }
  const std::size_t fixed = message.size() - (name_end - name_start);
  if (fixed + 3 >= kMaxMessage) return "..." + message.substr(message.size() - (kMaxMessage - 3));
  const std::size_t keep = kMaxMessage - fixed - 3;
  return message.substr(0, name_start) + "..." + message.substr(name_end - keep, keep) +
         message.substr(name_end);
}

}  // namespace

void ScreenGen1(ScreenImage& Buffer) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    Buffer[static_cast<std::size_t>(i)] = 178;
    Buffer[static_cast<std::size_t>(i) + 1] = 124;
  }
  for (int col = 0; col < kCols; ++col)
    for (int row : {0, 24}) {
      Buffer[static_cast<std::size_t>(row * 160 + col * 2)] = ' ';
      Buffer[static_cast<std::size_t>(row * 160 + col * 2 + 1)] = 112;
    }
  ScrPutWindow(Buffer, 0, 0, 79, 24, 0, 0);
  ScrPutS("Symbolics -> 3D Studio Conversion Program", 112, 19, 0);
  ScrPutS("Copyright (c) Halvern Technologies 1993", 112, 20, 24);
  ScrPush();
}

int MainMenu() {
  ScrPop(0);
  ScrClear(22, 5, 56, 19, 7);
  ScrPutAttr(48, 24, 6, 58, 20);
  ScrPutAttr(113, 22, 5, 56, 19);
  ScrPutBox(22, 5, 56, 19, 1);
  ScrPutS("Symbolics -> 3D Studio", 112, 25, 6);
  ScrPutS("File Conversion Program", 112, 25, 7);
  ScrPutS(Separator('\xcc', '\xcd', '\xb9'), 113, 22, 8);
  ScrPutS("PROGRAM            MAIN MENU", 112, 25, 9);
  ScrPutS(Separator('\xcc', '\xcd', '\xb9'), 113, 22, 10);
  ScrPutS("1. File Conversion", 113, 25, 12);
  ScrPutS("2. About Halvern Technologies", 113, 25, 13);
  ScrPutS("3. Exit", 113, 25, 14);
  ScrPutS("Enter Selection", 112, 25, 16);
  return KeyWait("123");
}

void NamePromptBox() {
  ScrPutAttr(48, 10, 16, 65, 18);
  ScrClear(8, 15, 63, 17, 30);
  ScrPutBox(8, 15, 63, 17, 1);
  SetCursorType(2);
  ScrPutS("Enter Filename: ", 27, 10, 16);
  GotoXY(27, 17);
  // A stream left failed by an earlier prompt would give "NONE" for ever.
  Keyboard().clear();
}

std::string FileNamePrompt() {
  ScrPush();
  NamePromptBox();
  std::string filename;
  Keyboard().ReadLine(filename, 79);
  Keyboard().ReadChar(newline);
  if (filename.empty()) filename = "NONE";
  SetCursorType(0);
  ScrPop(1);
  return filename;
}

void About() {
  ScrClear(22, 5, 56, 19, 7);
  ScrPutAttr(48, 24, 6, 58, 20);
  ScrPutAttr(113, 22, 5, 56, 19);
  ScrPutBox(22, 5, 56, 19, 0);
  for (int row : {5, 19}) {
    ScrPutS("*", 31, 22, row);
    ScrPutS("\xdf\xdf", 79, 23, row);
    ScrPutS("*", 31, 54, row);
    ScrPutS("\xdf\xdf", 79, 55, row);
  }
  ScrPutS("SOFTWARE", 112, 25, 6);
  ScrPutS("FOR YOUR", 112, 27, 7);
  ScrPutS("SUCCESS...", 112, 29, 8);
  ScrPutS(Separator('\xc3', '\xc4', '\xb4'), 113, 22, 9);
  ScrPutS(Separator('\xc3', '\xc4', '\xb4'), 113, 22, 11);
  ScrPutS("For more information on our", 113, 25, 12);
  ScrPutS("company's products, write to:", 113, 25, 13);
  ScrPutS("4410 Quarry Lane, Suite 12", 112, 27, 15);
  ScrPutS("Brenton Falls, OR 97999", 112, 27, 16);
  ScrPutS("Tel 555-0142  Fax 555-0143", 112, 27, 17);
  ScrPutS("MetroNet ID: 71234,506", 112, 27, 18);
  ScrPutS("        PRESS any Key to Continue          ", 112, 19, 24);
  GetKey();
  ScrPop(0);
}

void Error(int x1, int y1, const std::string& message) {
  const std::string text = FitMessage(message);
  const int len = static_cast<int>(text.size());
  // Keep the box and its shadow on the screen: x1 + len + 5 <= 79.
  if (x1 + len + 5 > 79) x1 = 79 - 5 - len;
  if (x1 < 0) x1 = 0;
  const int x2 = x1 + len + 3, y2 = y1 + 2;
  const bool saved = ScrPush() == 0;
  ScrPutAttr(48, x1 + 2, y1 + 1, x2 + 2, y2 + 1);
  ScrClear(x1, y1, x2, y2, 4);
  ScrPutBox(x1, y1, x2, y2, 1);
  ScrPutS(text, 14, x1 + 2, y1 + 1);
  ScrPutS("PRESS ANY KEY TO RETUN TO THE MAIN MENU", 244, 20, 24);
  GetKey();
  // Take back only the screen this box saved.
  if (saved) ScrPop(1);
}

int RunProgram() {
  ScreenImage firstscreen;
  int ExitFlag = 0;
  ScreenGen1(firstscreen);
  SetCursorType(0);
  ScreenInteraction dialogs;
  while (!ExitFlag) {
    switch (MainMenu()) {
      case '1':
        convert(FileNamePrompt(), dialogs);
        break;
      case '2':
        About();
        break;
      case '3':
        ExitFlag = 1;
        break;
    }
  }
  TextAttr(7);
  ClrScr();
  SetCursorType(2);
  return 0;
}

}  // namespace tarvolen
