#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

const std::string kProbe = TARVOLEN_BINARY_DIR "/tests/e2e/console_probe";

// The terminal was given back: alternate screen left, cursor shown.
void ExpectRestored(PtyTerm& t) {
  EXPECT_FALSE(t.altscreen());
  EXPECT_TRUE(t.cursor_visible());
}

}  // namespace

TEST(ConsoleE2E, GridAppearsWithGlyphsAndColours) {
  PtyTerm t;
  t.start({kProbe});
  ASSERT_TRUE(t.wait_text("BLINK", 2)) << t.screen_text();
  ASSERT_TRUE(t.wait_for([&] { return !t.cursor_visible(); }));
  EXPECT_EQ(t.row_text(0).substr(0, 5), "PROBE");
  // Yellow (PC 14) on blue (PC 1): terminal colours 11 on 4.
  const TermCell p = t.cell(0, 0);
  EXPECT_EQ(p.fg, 11);
  EXPECT_EQ(p.bg, 4);
  EXPECT_EQ(t.row_text(1).substr(0, std::string("☺♥⌂░▒▓╔═╗█▀■").size()), "☺♥⌂░▒▓╔═╗█▀■");
  // White (PC 15) on red (PC 4): 15 on 1.
  EXPECT_EQ(t.cell(3, 1).fg, 15);
  EXPECT_EQ(t.cell(3, 1).bg, 1);
  // Bit 7 blinks; light red (PC 12) is terminal colour 9.
  EXPECT_TRUE(t.cell(0, 2).blink);
  EXPECT_EQ(t.cell(0, 2).fg, 9);
  EXPECT_FALSE(t.cursor_visible());
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
  ExpectRestored(t);
}

TEST(ConsoleE2E, EscapeSequenceKeyArrivesAsZeroAndScanCode) {
  PtyTerm t;
  t.start({kProbe});
  ASSERT_TRUE(t.wait_text("PROBE", 0));
  t.send("\x1b[A");
  ASSERT_TRUE(t.wait_text("0 72 ", 5)) << t.row_text(5);
  t.send("\x1bn\xc3\xa9");
  ASSERT_TRUE(t.wait_text("0 72 0 49 130 ", 5)) << t.row_text(5);
  t.send("\x1b");  // Esc alone, after the sequence time-out
  ASSERT_TRUE(t.wait_text("130 27 ", 5)) << t.row_text(5);
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ConsoleE2E, EscapeByteInANameIsAGlyphNotACommand) {
  PtyTerm t;
  t.start({kProbe, "a\x1b[2J\x07" "b\x9b" "1m"});
  ASSERT_TRUE(t.wait_text("1m", 3)) << t.screen_text();
  EXPECT_EQ(t.row_text(3).substr(0, std::string("a←[2J•b¢1m").size()), "a←[2J•b¢1m");
  EXPECT_EQ(t.row_text(0).substr(0, 5), "PROBE");  // not cleared
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ConsoleE2E, ClosingTheTerminalEndsTheProgramCleanly) {
  PtyTerm t;
  t.start({kProbe});
  ASSERT_TRUE(t.wait_text("PROBE", 0));
  t.hangup();
  EXPECT_EQ(t.wait_exit(), 0);

  // The hang-up signal as the terminal closes, seen from a side that can
  // still read what the program writes last: it gives the terminal back.
  PtyTerm u;
  u.start({kProbe});
  ASSERT_TRUE(u.wait_text("PROBE", 0));
  u.signal(SIGHUP);
  EXPECT_EQ(u.wait_exit(), 0);
  ExpectRestored(u);
}

TEST(ConsoleE2E, SignalsEndWith128PlusSignalAndRestore) {
  for (int sig : {SIGINT, SIGTERM}) {
    PtyTerm t;
    t.start({kProbe});
    ASSERT_TRUE(t.wait_text("PROBE", 0));
    t.signal(sig);
    EXPECT_EQ(t.wait_exit(), 128 + sig);
    ExpectRestored(t);
  }
}

TEST(ConsoleE2E, CtrlCFromTheKeyboardInterrupts) {
  PtyTerm t;
  t.start({kProbe});
  ASSERT_TRUE(t.wait_text("PROBE", 0));
  t.send("\x03");
  EXPECT_EQ(t.wait_exit(), 128 + SIGINT);
  ExpectRestored(t);
}

TEST(ConsoleE2E, KeysTypedDuringAPauseStayQueued) {
  PtyTerm t;
  t.start({kProbe});
  ASSERT_TRUE(t.wait_text("PROBE", 0));
  t.send("pab");
  ASSERT_TRUE(t.wait_text("112 97 98 ", 5)) << t.row_text(5);
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ConsoleE2E, ResizeRedrawsAndTooSmallShowsANoticeAndKeepsKeys) {
  PtyTerm t;
  t.start({kProbe});
  ASSERT_TRUE(t.wait_text("PROBE", 0));
  t.resize(60, 20);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_text("Terminal too small: 60x20, 80x25 needed", 0)) << t.screen_text();
  t.send("xy");  // typed while nothing can be seen: they wait
  t.wait_for([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(t.screen_text().find("120"), std::string::npos) << t.screen_text();
  t.resize(80, 25);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_text("PROBE", 0)) << t.screen_text();
  EXPECT_TRUE(t.wait_text("BLINK", 2));
  ASSERT_TRUE(t.wait_text("120 121 ", 5)) << t.row_text(5);
  t.send("z");
  ASSERT_TRUE(t.wait_text("120 121 122 ", 5)) << t.row_text(5);
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ConsoleE2E, ALargerWindowShowsTheScreenInItsMiddle) {
  PtyTerm t(100, 30);
  t.start({kProbe});
  // (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows in.
  ASSERT_TRUE(t.wait_text("PROBE", 2)) << t.screen_text();
  EXPECT_EQ(t.row_text(2).find("PROBE"), 10u) << t.row_text(2);
  EXPECT_TRUE(t.wait_text("BLINK", 4));
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ConsoleE2E, NoColorDrawsInMonochrome) {
  PtyTerm t;
  t.start({kProbe}, ".", {"NO_COLOR=1"});
  ASSERT_TRUE(t.wait_text("BLINK", 2));
  // PROBE: yellow (bright) on blue; the glyphs: bright white on red; BLINK:
  // blinking bright red on black: no colour at all, bold for brightness,
  // reverse for a light background.
  for (int col : {0, 2}) {
    for (int row : {0, 1, 2}) {
      EXPECT_EQ(t.cell(col, row).fg, -1) << col << "," << row;
      EXPECT_EQ(t.cell(col, row).bg, -1) << col << "," << row;
      EXPECT_TRUE(t.cell(col, row).bold) << col << "," << row;
    }
  }
  EXPECT_FALSE(t.cell(0, 0).reverse);
  EXPECT_TRUE(t.cell(0, 1).reverse);
  EXPECT_TRUE(t.cell(0, 2).blink);
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ConsoleE2E, RefusesASmallTerminalOrNoTerminal) {
  PtyTerm t(60, 20);
  t.start({kProbe});
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_NE(t.output().find("at least 80x25"), std::string::npos) << t.output();
  EXPECT_EQ(t.output().find("\x1b["), std::string::npos);  // terminal untouched

  TempDir dir;
  const std::string cmd = kProbe + " </dev/null >" + (dir / "out") + " 2>" + (dir / "err");
  const int st = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(read_file(dir / "err").find("must be a terminal"), std::string::npos);
}

TEST(ConsoleE2E, NonUtf8LocaleDrawsBoxesWithTheLineDrawingSet) {
  PtyTerm t;
  t.start({kProbe}, ".", {"LANG=C"});
  ASSERT_TRUE(t.wait_text("BLINK", 2)) << t.screen_text();
  // The double-line corner shows as the terminal's line-drawing corner,
  // the heart as a plain ASCII stand-in; nothing is left blank or raw.
  EXPECT_EQ(t.cell(6, 1).text, "┌");
  EXPECT_EQ(t.cell(7, 1).text, "─");
  const std::string heart = t.cell(1, 1).text;
  ASSERT_EQ(heart.size(), 1u);
  EXPECT_GT(heart[0], ' ');
  EXPECT_LT(heart[0], 127);
  t.send("q");
  EXPECT_EQ(t.wait_exit(), 0);
}
