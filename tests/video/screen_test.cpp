/*
 * Checks the text screen's drawing calls, cursor state and change notices against a screen of 80
 * by 25 cells, two bytes per cell. The fixture paints a known pattern and keeps a copy of it; a
 * test then draws and either reads cells back or counts those that differ from the copy. Tests
 * that need several clean starts call SetUp again by hand, since the framework runs it just once
 * per test.
 */
#include "video/screen.hpp"

#include <gtest/gtest.h>

#include "support/screen_text.hpp"

using namespace tarvolen;
using namespace testing_support;

namespace {

struct Screens : ::testing::Test {
  void SetUp() override {
    ResetScreen();
    // A recognisable pattern: character 'a'+col%26, attribute row.
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        Screen()[CellOffset(c, r)] = static_cast<std::uint8_t>('a' + c % 26);
        Screen()[CellOffset(c, r) + 1] = static_cast<std::uint8_t>(r);
      }
    // Taken after the pattern is painted, or changed() would report the pattern itself.
    before = Screen();
  }
  // Cells that differ from `before`, as "col,row" strings.
  std::vector<std::string> changed() const {
    // Compares both bytes of a cell, so a write that stores the values already there goes unseen.
    // Tests therefore draw with attributes that differ from the number of the row they hit.
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        if (Screen()[CellOffset(c, r)] != before[CellOffset(c, r)] ||
            Screen()[CellOffset(c, r) + 1] != before[CellOffset(c, r) + 1])
          out.push_back(std::to_string(c) + "," + std::to_string(r));
    return out;
  }
  ScreenImage before{};
};

}  // namespace

TEST_F(Screens, CellLayoutIsRowTimes160PlusColTimes2) {
  ScrPutS("Z", 0x1E, 7, 3);
  // Character at 3 * 160 + 14 = 494, its attribute in the next byte, 495.
  EXPECT_EQ(Screen()[3 * 160 + 7 * 2], 'Z');
  EXPECT_EQ(Screen()[3 * 160 + 7 * 2 + 1], 0x1E);
}

TEST_F(Screens, RectanglesChangeExactlyTheirCells) {
  const struct {
    const char* name;
    int c1, r1, c2, r2;
    // Cells left after clipping to the screen: 78,23 to 90,30 keeps columns 78-79 and rows 23-24,
    // so 4.
    std::size_t cells;
  } cases[] = {
      {"one cell", 5, 5, 5, 5, 1},
      {"reversed columns", 10, 5, 9, 6, 0},
      {"reversed rows", 10, 6, 12, 5, 0},
      {"whole screen", 0, 0, 79, 24, 2000},
      {"partly off the screen", 78, 23, 90, 30, 4},
      {"wholly off the screen", 85, 0, 90, 2, 0},
      {"negative corner", -3, -3, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SetUp();
    // 0x4F is 79, above the highest row number 24, so every cell touched counts as changed.
    ScrPutAttr(0x4F, c.c1, c.r1, c.c2, c.r2);
    EXPECT_EQ(changed().size(), c.cells) << "ScrPutAttr " << c.name;
    SetUp();
    ScrClear(c.c1, c.r1, c.c2, c.r2, 0x4F);
    EXPECT_EQ(changed().size(), c.cells) << "ScrClear " << c.name;
  }
}

TEST_F(Screens, PutAttrKeepsCharactersAndStoresTheLowByte) {
  // 304 is 256 + 48, so 48 is stored.
  ScrPutAttr(304, 2, 1, 4, 2);
  EXPECT_TRUE(AttrIs(48, 2, 1, 4, 2));
  EXPECT_EQ(RowText(1, 0, 5), "abcdef");
  EXPECT_EQ(CellAttr(5, 1), 1);
  ScrClear(2, 1, 4, 2, 7);
  EXPECT_EQ(RowText(1, 0, 5), "ab   f");
  EXPECT_TRUE(AttrIs(7, 2, 1, 4, 2));
}

TEST_F(Screens, PutSWrapsToTheNextRowAndStopsAtTheLastCell) {
  ScrPutS("HELLO", 14, 78, 3);
  EXPECT_EQ(RowText(3, 78, 79), "HE");
  EXPECT_EQ(RowText(4, 0, 3), "LLOd");
  EXPECT_TRUE(AttrIs(14, 78, 3, 79, 3));
  EXPECT_TRUE(AttrIs(14, 0, 4, 2, 4));
  EXPECT_EQ(CellAttr(3, 4), 4);
  EXPECT_EQ(changed().size(), 5u);

  SetUp();
  ScrPutS("", 14, 10, 10);
  EXPECT_TRUE(changed().empty());

  SetUp();
  ScrPutS("ABCDEF", 14, 77, 24);  // runs past the last cell: cut there
  EXPECT_EQ(RowText(24, 77, 79), "ABC");
  EXPECT_EQ(changed().size(), 3u);

  SetUp();
  // The explicit length makes the view three bytes long.
  ScrPutS(std::string_view("\n\r\x01", 3), 7, 0, 0);  // control bytes are glyphs
  EXPECT_EQ(RowText(0, 0, 3), "◙♪☺d");
}

TEST_F(Screens, PutWindowCopiesFromTheImagesOwnCoordinates) {
  ScreenImage img{};
  for (int i = 0; i < kScreenBytes; i += 2) {
    img[i] = static_cast<std::uint8_t>('0' + (i / 2) % 10);
    img[i + 1] = 0x71;
  }
  // Source cell 10,5 lands on 0,0, and 10 columns by 3 rows give the 30 changes expected below.
  ScrPutWindow(img, 10, 5, 19, 7, 0, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 10; ++c) {
      EXPECT_EQ(CellChar(c, r), img[CellOffset(c + 10, r + 5)]);
      EXPECT_EQ(CellAttr(c, r), 0x71);
    }
  EXPECT_EQ(changed().size(), 30u);

  ScrPutWindow(img, 0, 0, 79, 24, 0, 0);
  EXPECT_EQ(Screen(), img);

  SetUp();
  ScrPutWindow(img, 19, 5, 10, 7, 0, 0);  // reversed: nothing
  // Ten cells are asked for, but only columns 75-79 remain in the last row, hence 5.
  ScrPutWindow(img, 70, 0, 79, 0, 75, 24);  // target runs off the screen: clipped
  EXPECT_EQ(changed().size(), 5u);
}

TEST_F(Screens, CursorShapeAndVisibility) {
  // Start values with 0x20 set hide the cursor even when start is below stop, as in 0x26, 7; so
  // does a start beyond the stop, as in 8, 7.
  const struct { std::int16_t start, stop; bool visible; } cases[] = {
      {6, 7, true}, {0x20, 0, false}, {0x26, 7, false}, {8, 7, false}, {11, 12, true}, {0, 13, true},
  };
  for (const auto& c : cases) {
    SetCurrentCursor(c.start, c.stop);
    std::int16_t s = -1, e = -1;
    GetCurrentCursor(&s, &e);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.stop);
    EXPECT_EQ(CursorVisible(), c.visible) << c.start << "-" << c.stop;
  }
  SetCurrentCursor(0x106, 0x207);  // low 8 bits only
  std::int16_t s, e;
  GetCurrentCursor(&s, &e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 7);
}

TEST_F(Screens, ObserverHearsTheChangedRectangle) {
  struct Rec : ScreenObserver {
    std::vector<std::array<int, 4>> rects;
    int cursor = 0;
    void cells_changed(int a, int b, int c, int d) override { rects.push_back({a, b, c, d}); }
    void cursor_changed() override { ++cursor; }
  } rec;
  SetScreenObserver(&rec);
  ScrPutS("abc", 7, 10, 2);
  // One letter fits in row 2 and two wrap to row 3; the notice is a single full-width rectangle
  // over both rows, 0,2 to 79,3.
  ScrPutS("abc", 7, 79, 2);
  ScrClear(3, 4, 5, 6, 7);
  ScrPutAttr(7, 5, 4, 3, 6);  // reversed: nothing to tell
  SetCursorPos(4, 4);
  // The observer is a local object, so it is detached before it goes out of scope.
  SetScreenObserver(nullptr);
  const std::vector<std::array<int, 4>> want = {{10, 2, 12, 2}, {0, 2, 79, 3}, {3, 4, 5, 6}};
  EXPECT_EQ(rec.rects, want);
  EXPECT_EQ(rec.cursor, 1);
}
