#include "video/frame.hpp"

#include <gtest/gtest.h>

#include "support/screen_text.hpp"

using namespace tarvolen;
using namespace testing_support;

namespace {

struct Frames : ::testing::Test {
  void SetUp() override {
    ResetScreen();
    ScrClear(0, 0, 79, 24, 7);
  }
  void TearDown() override { ScrStackReset(); }
};

void Paint(char ch) {
  ScrClear(0, 0, 79, 24, 7);
  ScrPutS(std::string(1, ch), 7, 0, 0);
}

}  // namespace

TEST_F(Frames, FourStylesOnASmallBox) {
  const std::vector<std::string> want[4] = {
      {"┌──┐", "│  │", "└──┘"},
      {"╔══╗", "║  ║", "╚══╝"},
      {"╒══╕", "│  │", "╘══╛"},
      {"╓──╖", "║  ║", "╙──╜"},
  };
  for (int style = 0; style < 4; ++style) {
    SetUp();
    ScrPutBox(2, 1, 5, 3, style);
    EXPECT_EQ(Picture(2, 1, 5, 3), want[style]) << style;
  }
}

TEST_F(Frames, SmallestFrameIsFourCorners) {
  ScrPutBox(10, 5, 11, 6, 1);
  EXPECT_EQ(CellChar(10, 5), 201);
  EXPECT_EQ(CellChar(11, 5), 187);
  EXPECT_EQ(CellChar(10, 6), 200);
  EXPECT_EQ(CellChar(11, 6), 188);
  EXPECT_EQ(RowText(5, 8, 13), "  ╔╗  ");
  EXPECT_EQ(RowText(6, 8, 13), "  ╚╝  ");
}

TEST_F(Frames, WholeScreenFrame) {
  ScrPutBox(0, 0, 79, 24, 0);
  EXPECT_EQ(RowText(0), "┌" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "─"; return s; }() + "┐");
  EXPECT_EQ(RowText(24, 0, 1), "└─");
  EXPECT_EQ(RowText(24, 78, 79), "─┘");
  for (int r = 1; r < 24; ++r) {
    EXPECT_EQ(CellChar(0, r), 179);
    EXPECT_EQ(CellChar(79, r), 179);
    EXPECT_EQ(CellChar(1, r), ' ');
  }
}

TEST_F(Frames, FrameKeepsAttributesAndInside) {
  ScrPutAttr(0x4E, 0, 0, 20, 10);
  ScrPutS("inside", 0x1F, 4, 4);
  ScrPutBox(2, 2, 12, 6, 1);
  EXPECT_TRUE(AttrIs(0x4E, 2, 2, 12, 2));
  EXPECT_EQ(RowText(4, 2, 12), "║ inside  ║");
  EXPECT_TRUE(AttrIs(0x1F, 4, 4, 9, 4));
}

TEST_F(Frames, FramesThatCannotBeDrawnDrawNothing) {
  const ScreenImage before = Screen();
  const int cases[][5] = {
      {10, 5, 10, 8, 1},  // one column wide
      {10, 5, 14, 5, 1},  // one row high
      {14, 5, 10, 8, 1},  // reversed
      {10, 5, 14, 8, 4},  // style out of range
      {10, 5, 14, 8, -1},
  };
  for (const auto& c : cases) ScrPutBox(c[0], c[1], c[2], c[3], c[4]);
  EXPECT_EQ(Screen(), before);
  ScrPutBox(75, 22, 90, 30, 0);  // off the screen in part: the visible part only
  EXPECT_EQ(RowText(22, 75, 79), "┌────");
  EXPECT_EQ(CellChar(75, 24), 179);
}

TEST_F(Frames, SaveStack) {
  // Empty stack.
  EXPECT_EQ(ScrPop(0), kScrStackEmpty);
  EXPECT_EQ(ScrPop(1), kScrStackEmpty);

  // Push, draw, pop(0) twice: the saved screen both times, still on the stack.
  Paint('A');
  const ScreenImage a = Screen();
  EXPECT_EQ(ScrPush(), 0);
  EXPECT_EQ(Screen(), a);
  Paint('x');
  EXPECT_EQ(ScrPop(0), 0);
  EXPECT_EQ(Screen(), a);
  Paint('y');
  EXPECT_EQ(ScrPop(0), 0);
  EXPECT_EQ(Screen(), a);

  // Two saves in order: pop(1) gives B, then pop(0) gives A and keeps it.
  Paint('B');
  const ScreenImage b = Screen();
  EXPECT_EQ(ScrPush(), 0);
  Paint('z');
  EXPECT_EQ(ScrPop(1), 0);
  EXPECT_EQ(Screen(), b);
  EXPECT_EQ(ScrPop(0), 0);
  EXPECT_EQ(Screen(), a);
  // A was the only image left: taken off, the stack is empty.
  Paint('w');
  EXPECT_EQ(ScrPop(1), 0);
  EXPECT_EQ(Screen(), a);
  Paint('v');
  const ScreenImage v = Screen();
  EXPECT_EQ(ScrPop(0), kScrStackEmpty);
  EXPECT_EQ(Screen(), v);
}

TEST_F(Frames, TenPushesThenTheEleventhIsRefused) {
  for (int i = 0; i < 10; ++i) {
    Paint(static_cast<char>('0' + i));
    EXPECT_EQ(ScrPush(), 0) << i;
  }
  Paint('!');
  const ScreenImage bang = Screen();
  EXPECT_EQ(ScrPush(), kScrStackFull);
  EXPECT_EQ(Screen(), bang);
  // The ten images come back in reverse order, then the stack is empty.
  for (int i = 9; i >= 0; --i) {
    EXPECT_EQ(ScrPop(1), 0) << i;
    EXPECT_EQ(CellChar(0, 0), '0' + i);
  }
  EXPECT_EQ(ScrPop(1), kScrStackEmpty);
}
