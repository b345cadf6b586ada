/*
 * Drives the text screen, cursor and keyboard stream with scripted keys and checks what lands on
 * screen and what the reads return. The screen and Keyboard() are shared by the tests, so the
 * fixture resets both before each one. A test queues input in keys, then reads it through GetKey
 * or the stream. GotoXY counts columns and rows from 1, while GetCursorPos, RowText and AttrIs
 * count from 0.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include "support/screen_text.hpp"
#include "support/scripted_keys.hpp"

using namespace tarvolen;
using namespace testing_support;

namespace {

struct Console : ::testing::Test {
  void SetUp() override {
    ResetScreen();
    // Attribute 0x1E differs from the ones the tests set, so a cell they failed to change shows
    // up.
    ScrClear(0, 0, 79, 24, 0x1E);
    Keyboard().reset();
    GotoXY(1, 1);
  }
  void TearDown() override { Keyboard().reset(); }
  ScriptedKeys keys;
};

}  // namespace

// An extended key takes two reads, 0 and then its code. With the script used up, GetKey throws
// instead of waiting.
TEST_F(Console, KeyReadsAndEndOfInput) {
  keys.key(0);
  keys.key(72);
  keys.type("a");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 72);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_THROW(GetKey(), EndOfInput);
}

TEST_F(Console, CursorServices) {
  GotoXY(27, 11);
  EXPECT_EQ(GetCursorPos().col, 26);
  EXPECT_EQ(GetCursorPos().row, 10);
  GotoXY(81, 5);  // off the screen: ignored
  GotoXY(0, 5);
  GotoXY(5, 26);
  EXPECT_EQ(GetCursorPos().col, 26);
  EXPECT_EQ(GetCursorPos().row, 10);
  SetCursorType(0);
  EXPECT_FALSE(CursorVisible());
  SetCursorType(2);
  EXPECT_TRUE(CursorVisible());
  std::int16_t s, e;
  GetCurrentCursor(&s, &e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 7);
}

// Five digits and then two characters take the cursor from column 26 to 33. The attribute check
// reaches one cell past the text.
TEST_F(Console, PutNumberKeepsAttributesAndAdvances) {
  ScrPutAttr(4, 26, 10, 40, 10);
  GotoXY(27, 11);
  PutNumber(12345);
  PutNumber(-7);
  EXPECT_EQ(RowText(10, 26, 33), "12345-7 ");
  EXPECT_TRUE(AttrIs(4, 26, 10, 33, 10));
  EXPECT_EQ(GetCursorPos().col, 33);
}

TEST_F(Console, ClearUsesTheTextAttribute) {
  GotoXY(10, 10);
  TextAttr(7);
  ClrScr();
  EXPECT_TRUE(AttrIs(7, 0, 0, 79, 24));
  EXPECT_EQ(RowText(0), std::string(80, ' '));
  EXPECT_EQ(GetCursorPos().col, 0);
  EXPECT_EQ(GetCursorPos().row, 0);
}

TEST_F(Console, DelayGoesToTheKeySource) {
  Delay(2000);
  Delay(1500);
  EXPECT_EQ(keys.pauses, (std::vector<int>{2000, 1500}));
}

// The limit n leaves room for one character less: with 79, 78 are taken and the 'y' after them is
// the next one read.
TEST_F(Console, LineReadStopsBeforeTheDelimiterAndLimitsLength) {
  const struct {
    const char* name;
    std::string typed;
    std::size_t n;
    std::string line;
    int next;  // the character left in the stream, -1 none
  } cases[] = {
      {"plain line", "box.sym\n", 79, "box.sym", '\n'},
      {"empty line", "\n", 79, "", '\n'},
      {"leading blanks kept", "  a b\n", 79, "  a b", '\n'},
      {"78 characters", std::string(78, 'x') + "\n", 79, std::string(78, 'x'), '\n'},
      {"79 characters", std::string(78, 'x') + "yz\n", 79, std::string(78, 'x'), 'y'},
      {"backspace edits", "abd\bc\n", 79, "abc", '\n'},
      {"backspace on nothing", "\b\bab\n", 79, "ab", '\n'},
  };
  for (const auto& c : cases) {
    // Unread input, such as the "z" after the overlong line, would otherwise run into the next
    // case.
    Keyboard().reset();
    keys.keys.clear();
    keys.type(c.typed);
    std::string line;
    EXPECT_TRUE(Keyboard().ReadLine(line, c.n)) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
    char ch = 0;
    EXPECT_TRUE(Keyboard().ReadChar(ch)) << c.name;
    EXPECT_EQ(ch, static_cast<char>(c.next)) << c.name;
  }
}

TEST_F(Console, WordReadSkipsBlanksAndLineEnds) {
  keys.type("\n   \n  first second\nthird\n");
  std::string w;
  char ch;
  EXPECT_TRUE(Keyboard().ReadWord(w));
  EXPECT_EQ(w, "first");
  EXPECT_TRUE(Keyboard().ReadChar(ch));
  EXPECT_EQ(ch, ' ');
  EXPECT_TRUE(Keyboard().ReadWord(w));
  EXPECT_EQ(w, "second");
  std::string line;
  EXPECT_TRUE(Keyboard().ReadLine(line, 79));  // the rest of the line: empty
  EXPECT_EQ(line, "");
  // ReadLine left the Enter in the stream too; this takes it.
  EXPECT_TRUE(Keyboard().ReadChar(ch));
  EXPECT_TRUE(Keyboard().ReadWord(w));
  EXPECT_EQ(w, "third");
}

// Failure lasts until clear(). Keys typed meanwhile stay queued, so "more" is still there
// afterwards.
TEST_F(Console, EndOfInputLeavesTheStreamFailed) {
  std::string s;
  char ch;
  keys.type("  ");  // blanks, then the input ends without Enter
  EXPECT_FALSE(Keyboard().ReadWord(s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(Keyboard().failed());
  keys.type("more\n");  // a failed stream takes nothing more
  EXPECT_FALSE(Keyboard().ReadLine(s, 79));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(Keyboard().ReadChar(ch));
  EXPECT_FALSE(Keyboard().ReadWord(s));
  Keyboard().clear();
  EXPECT_TRUE(Keyboard().ReadWord(s));
  EXPECT_EQ(s, "more");
}

// The backspace takes 'b' off column 27, 'c' goes there and 'd' to 28, leaving the cursor at 29.
TEST_F(Console, TypingIsEchoedKeepingAttributes) {
  ScrPutAttr(30, 0, 16, 79, 16);
  GotoXY(27, 17);
  keys.type("ab\bcd\n");
  std::string w;
  Keyboard().ReadWord(w);
  EXPECT_EQ(w, "acd");
  EXPECT_EQ(RowText(16, 25, 30), " acd  ");
  EXPECT_TRUE(AttrIs(30, 26, 16, 29, 16));
  EXPECT_EQ(GetCursorPos().col, 29);
}

// Both codes must be dropped: 72 alone is 'H' and would give "Hok".
TEST_F(Console, ExtendedKeysAreNotTyped) {
  keys.key(0);
  keys.key(72);
  keys.type("ok\n");
  std::string w;
  Keyboard().ReadWord(w);
  EXPECT_EQ(w, "ok");
}
