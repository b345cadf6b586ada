/*
 * Checks ExplodeWin against literal characters, attributes and return codes on a grid filled with
 * dots. The fixture installs a pause service that copies the screen at each pause, so the
 * animation frames can be examined after the call has returned. Tests that loop over cases call
 * SetUp() again to get a fresh grid and an empty record.
 */
#include "video/explode.hpp"

#include <gtest/gtest.h>

#include "support/screen_text.hpp"

using namespace tarvolen;
using namespace testing_support;

namespace {

// Records each pause with the screen as it stood when the pause began.
struct RecordingPause : PauseService {
  std::vector<int> pauses;
  std::vector<ScreenImage> shots;
  // Returns at once instead of sleeping. Both vectors grow together, so shots[i] is the screen at
  // pauses[i].
  void pause(int ms) override {
    pauses.push_back(ms);
    shots.push_back(Screen());
  }
};

struct Explode : ::testing::Test {
  void SetUp() override {
    ResetScreen();
    ScrClear(0, 0, 79, 24, 7);
    // The dots show which cells a window overwrote and which the shadow merely recoloured.
    for (int r = 0; r < kRows; ++r) ScrPutS(std::string(80, '.'), 7, 0, r);
    rec.pauses.clear();
    rec.shots.clear();
    SetPauseService(&rec);
  }
  // The recorder is a member of the fixture, so it is detached before it is destroyed.
  void TearDown() override { SetPauseService(nullptr); }
  RecordingPause rec;
};

// The single frame (c1,r1)-(c2,r2) stands in `img`, with blanks inside.
::testing::AssertionResult SingleFrameAt(const ScreenImage& img, int c1, int r1, int c2, int r2) {
  // Reads only characters; the frame's attributes are not compared.
  auto ch = [&](int c, int r) { return img[CellOffset(c, r)]; };
  if (ch(c1, r1) != 218 || ch(c2, r1) != 191 || ch(c1, r2) != 192 || ch(c2, r2) != 217)
    return ::testing::AssertionFailure() << "corners missing";
  for (int c = c1 + 1; c < c2; ++c)
    if (ch(c, r1) != 196 || ch(c, r2) != 196) return ::testing::AssertionFailure() << "top/bottom";
  for (int r = r1 + 1; r < r2; ++r) {
    if (ch(c1, r) != 179 || ch(c2, r) != 179) return ::testing::AssertionFailure() << "sides";
    for (int c = c1 + 1; c < c2; ++c)
      if (ch(c, r) != ' ') return ::testing::AssertionFailure() << "inside not blank";
  }
  // Just outside the frame nothing of it is drawn.
  if (c1 > 0 && (ch(c1 - 1, r1) == 196 || ch(c1 - 1, r1) == 218))
    return ::testing::AssertionFailure() << "larger frame already drawn";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(Explode, FrameSequences) {
  // Frames run from the innermost outwards and stop one step short of the window. The first case
  // grows by 4 columns and 1 row on each side, from 14,6-65,18 to the final 10,5-69,19; the tall
  // one grows by 1 column and 2 rows. The two smallest windows have no frames at all.
  const struct {
    int x1, y1, x2, y2;
    std::vector<std::array<int, 4>> frames;
  } cases[] = {
      {10, 5, 69, 19,
       {{34, 11, 45, 13}, {30, 10, 49, 14}, {26, 9, 53, 15}, {22, 8, 57, 16}, {18, 7, 61, 17},
        {14, 6, 65, 18}}},
      {30, 2, 39, 22, {{34, 10, 35, 14}, {33, 8, 36, 16}, {32, 6, 37, 18}, {31, 4, 38, 20}}},
      {10, 5, 11, 6, {}},
      {10, 5, 12, 7, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(ExplodeWin(c.x1, c.y1, c.x2, c.y2, 0x1F, "NONE", 48), 2);
    // One 30 ms pause is expected per frame. This must be an ASSERT, because the loop below
    // indexes rec.shots by frame number.
    ASSERT_EQ(rec.pauses, std::vector<int>(c.frames.size(), 30)) << c.x1 << "," << c.y1;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      const auto& f = c.frames[i];
      EXPECT_TRUE(SingleFrameAt(rec.shots[i], f[0], f[1], f[2], f[3])) << "frame " << i;
    }
    // The final window: double frame, cleared in Attr.
    EXPECT_EQ(CellChar(c.x1, c.y1), 201);
    EXPECT_EQ(CellChar(c.x2, c.y2), 188);
    EXPECT_TRUE(AttrIs(0x1F, c.x1, c.y1, c.x2, c.y2));
    // A 2 by 2 window is all border and has no inner cell to test.
    if (c.x2 - c.x1 > 1 && c.y2 - c.y1 > 1) {
      EXPECT_EQ(CellChar(c.x1 + 1, c.y1 + 1), 0x20);
    }
    // Shadow: right column from y1+1, bottom row from x1+1, characters kept.
    EXPECT_TRUE(AttrIs(48, c.x2 + 1, c.y1 + 1, c.x2 + 1, c.y2 + 1));
    EXPECT_TRUE(AttrIs(48, c.x1 + 1, c.y2 + 1, c.x2 + 1, c.y2 + 1));
    // The shadow is offset by one cell, so the cells level with the window's top right and bottom
    // left corners keep attribute 7. For 10,5-69,19 these are (70,5) and (10,20).
    EXPECT_EQ(CellAttr(c.x2 + 1, c.y1), 7);
    EXPECT_EQ(CellAttr(c.x1, c.y2 + 1), 7);
    EXPECT_EQ(CellChar(c.x2 + 1, c.y2 + 1), '.');
  }
}

TEST_F(Explode, OneRowWindowDrawsOnlyShadowAndTitle) {
  EXPECT_EQ(ExplodeWin(10, 5, 29, 5, 0x1F, "Hi", 48), 0);
  EXPECT_TRUE(rec.pauses.empty());
  // " Hi " takes 4 of the 20 columns, leaving 8 dots on each side.
  EXPECT_EQ(RowText(5, 10, 29), "........ Hi ........");
  EXPECT_TRUE(AttrIs(48, 11, 6, 30, 6));
  EXPECT_EQ(CellAttr(10, 6), 7);
  // Stops at column 17 because the title begins at 18.
  EXPECT_TRUE(AttrIs(7, 10, 5, 17, 5));  // no clear on a one-row window
}

TEST_F(Explode, Titles) {
  // A title gains a space on each side and is centred: "AB" becomes 4 wide, so it starts at 10 +
  // (20 - 4) / 2 = 18. Only the exact spelling "NONE" suppresses it, while "none" is drawn like
  // other text. The result is 0 with a title and 2 without.
  const struct {
    const char* title;
    int x1, y1, x2, y2;
    int result;
    int col;  // where the framed title starts, -1 none
  } cases[] = {
      {"AB", 10, 5, 29, 12, 0, 18},
      {"", 10, 5, 29, 12, 0, 19},
      {"NONE", 10, 5, 29, 12, 2, -1},
      {"none", 10, 5, 29, 12, 0, 17},
      {"0123456789ABCDEF", 10, 5, 29, 12, 0, 11},   // 18 framed = width - 2: fits
      {"0123456789ABCDEFG", 10, 5, 29, 12, 2, -1},  // 19 framed: does not
      {"A", 10, 5, 11, 8, 2, -1},                   // width 2: nothing fits
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(ExplodeWin(c.x1, c.y1, c.x2, c.y2, 0x1F, c.title, 48), c.result) << c.title;
    if (c.col >= 0) {
      const std::string framed = std::string(" ") + c.title + " ";
      EXPECT_EQ(RowText(c.y1, c.col, c.col + static_cast<int>(framed.size()) - 1), framed) << c.title;
    } else {
      // With no title, the top edge must be an unbroken double line between the corners.
      for (int col = c.x1 + 1; col < c.x2; ++col) EXPECT_EQ(CellChar(col, c.y1), 205) << c.title;
    }
  }
}

TEST_F(Explode, EdgesOfTheScreenAndRefusedRectangles) {
  EXPECT_EQ(ExplodeWin(70, 20, 79, 24, 0x1F, "NONE", 48), 2);
  EXPECT_EQ(CellAttr(79, 21), 0x1F);  // the window's own edge, no shadow beyond it
  // Everything left of the window keeps its attribute, so a shadow clipped at the right edge has
  // not wrapped round to another row.
  EXPECT_TRUE(AttrIs(7, 0, 0, 69, 24));

  SetUp();
  EXPECT_EQ(ExplodeWin(60, 10, 79, 20, 0x1F, "NONE", 48), 2);
  EXPECT_TRUE(AttrIs(48, 61, 21, 79, 21));  // bottom shadow ends at column 79

  // In order: columns reversed, rows reversed, right edge past 79, bottom past 24, negative left,
  // negative top.
  const int refused[][4] = {{20, 5, 19, 8}, {10, 8, 20, 7}, {10, 5, 80, 8}, {10, 5, 20, 25},
                            {-1, 5, 20, 8}, {10, -2, 20, 8}};
  for (const auto& r : refused) {
    SetUp();
    const ScreenImage before = Screen();
    EXPECT_EQ(ExplodeWin(r[0], r[1], r[2], r[3], 0x1F, "T", 48), 1);
    // A refusal must leave the whole screen as it was, with neither title nor shadow drawn.
    EXPECT_EQ(Screen(), before);
    EXPECT_TRUE(rec.pauses.empty());
  }
}
