#include "app/shell.hpp"

#include "app/dialogs.hpp"
#include "app/palette.hpp"
#include "console/console.hpp"
#include "convert/pass/convert.hpp"
#include "video/frame.hpp"

namespace tarvolen {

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

}  // namespace

std::string FitName(const std::string& head, const std::string& name, const std::string& tail) {
  const std::size_t whole = head.size() + name.size() + tail.size();
  if (whole <= kMaxMessage) return head + name + tail;
  const std::size_t fixed = head.size() + tail.size() + 3;
  if (fixed >= kMaxMessage) return head + name + tail;  // Error() keeps its end
  return head + "..." + name.substr(name.size() - (kMaxMessage - fixed)) + tail;
}

void ScreenGen1(ScreenImage& Buffer) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    Buffer[static_cast<std::size_t>(i)] = 178;  // the medium shade
    Buffer[static_cast<std::size_t>(i) + 1] = kBackdrop;
  }
  for (int col = 0; col < kCols; ++col)
    for (int row : {0, 24}) {
      Buffer[CellOffset(col, row)] = ' ';
      Buffer[CellOffset(col, row) + 1] = kTitleBar;
    }
  ScrPutWindow(Buffer, 0, 0, 79, 24, 0, 0);
  ScrPutS("Symbolics -> 3D Studio Conversion Program", kTitleBar, 19, 0);
  ScrPutS("Copyright (c) Halvern Technologies 1993", kTitleBar, 20, 24);
  ScrPush();
}

int MainMenu() {
  ScrPop(0);
  ScrPutPanel(22, 5, 56, 19, kMenu, 1);
  ScrPutS("Symbolics -> 3D Studio", kTitleBar, 25, 6);
  ScrPutS("File Conversion Program", kTitleBar, 25, 7);
  ScrPutS(Separator('\xcc', '\xcd', '\xb9'), kMenu, 22, 8);
  ScrPutS("PROGRAM            MAIN MENU", kTitleBar, 25, 9);
  ScrPutS(Separator('\xcc', '\xcd', '\xb9'), kMenu, 22, 10);
  ScrPutS("1. File Conversion", kMenu, 25, 12);
  ScrPutS("2. About Halvern Technologies", kMenu, 25, 13);
  ScrPutS("3. Exit", kMenu, 25, 14);
  ScrPutS("Enter Selection", kTitleBar, 25, 16);
  return KeyWait("123");
}

void NamePromptBox() {
  ScrPutPanel(8, 15, 63, 17, kPanel, 1);
  SetCursorType(2);
  ScrPutS("Enter Filename: ", kPrompt, 10, 16);
  GotoXY(27, 17);
  // A stream left failed by an earlier prompt would give "NONE" for ever.
  Keyboard().clear();
  // The name is typed in the box: from the cursor to its right border.
  Keyboard().set_field(kNameField);
}

std::string FileNamePrompt() {
  ScrPush();
  NamePromptBox();
  std::string filename;
  char newline = 0;  // the line end after the name
  Keyboard().ReadLine(filename, 79);
  Keyboard().ReadChar(newline);
  if (newline != '\n') Keyboard().skip_line();  // a longer line: its rest is no answer
  if (filename.empty()) filename = "NONE";
  SetCursorType(0);
  ScrPop(1);
  return filename;
}

void About() {
  ScrPutPanel(22, 5, 56, 19, kMenu, 0);
  for (int row : {5, 19}) {
    ScrPutS("*", kAboutStar, 22, row);
    ScrPutS("\xdf\xdf", kAboutBar, 23, row);
    ScrPutS("*", kAboutStar, 54, row);
    ScrPutS("\xdf\xdf", kAboutBar, 55, row);
  }
  ScrPutS("SOFTWARE", kTitleBar, 25, 6);
  ScrPutS("FOR YOUR", kTitleBar, 27, 7);
  ScrPutS("SUCCESS...", kTitleBar, 29, 8);
  ScrPutS(Separator('\xc3', '\xc4', '\xb4'), kMenu, 22, 9);
  ScrPutS(Separator('\xc3', '\xc4', '\xb4'), kMenu, 22, 11);
  ScrPutS("For more information on our", kMenu, 25, 12);
  ScrPutS("company's products, write to:", kMenu, 25, 13);
  ScrPutS("4410 Quarry Lane, Suite 12", kTitleBar, 27, 15);
  ScrPutS("Brenton Falls, OR 97999", kTitleBar, 27, 16);
  ScrPutS("Tel 555-0142  Fax 555-0143", kTitleBar, 27, 17);
  ScrPutS("MetroNet ID: 71234,506", kTitleBar, 27, 18);
  ScrPutS("        PRESS any Key to Continue          ", kTitleBar, 19, 24);
  GetKey();
  ScrPop(0);
}

void Error(int x1, int y1, const std::string& message) {
  const std::string text =
      message.size() <= kMaxMessage ? message : "..." + message.substr(message.size() - (kMaxMessage - 3));
  const int len = static_cast<int>(text.size());
  // Keep the box and its shadow on the screen: x1 + len + 5 <= 79.
  if (x1 + len + 5 > 79) x1 = 79 - 5 - len;
  if (x1 < 0) x1 = 0;
  const int x2 = x1 + len + 3, y2 = y1 + 2;
  const bool saved = ScrPush() == 0;
  ScrPutPanel(x1, y1, x2, y2, kDialog, 1);
  ScrPutS(text, kDialogText, x1 + 2, y1 + 1);
  ScrPutS("PRESS ANY KEY TO RETUN TO THE MAIN MENU", kBlinkingNote, 20, 24);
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
  TextAttr(kNormal);
  ClrScr();
  SetCursorType(2);
  return 0;
}

}  // namespace tarvolen
