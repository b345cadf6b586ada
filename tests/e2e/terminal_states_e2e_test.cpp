// tarvolen in the states around its screens: an eight-colour console, a
// suspension with a resize in between, a long typed name, NO_COLOR set but
// empty, a terminal that goes away without a hang-up signal.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <stdexcept>

#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

const std::string kTarvolen = TARVOLEN_BINARY_DIR "/tarvolen";

}  // namespace

// The Linux console has eight colours: the margins of a larger window are
// black and the too-small notice is light grey on black (readable, never
// grey on grey), the screen keeps its palette, the cursor is hidden on the
// notice.
TEST(TerminalStates, EightColourConsoleKeepsItsOwnColoursOutsideTheScreen) {
  PtyTerm t(100, 30);
  t.start({kTarvolen}, ".", {"TERM=linux"});
  // (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows in.
  ASSERT_TRUE(t.wait_text("Copyright (c) Halvern Technologies 1993", 26)) << t.screen_text();
  EXPECT_EQ(t.cell(0, 0).bg, 0);
  EXPECT_EQ(t.cell(5, 10).bg, 0);
  EXPECT_EQ(t.cell(95, 20).bg, 0);
  // The backdrop: light red shade (red, bold) on light grey.
  EXPECT_EQ(t.cell(10, 3).text, "▓");
  EXPECT_EQ(t.cell(10, 3).fg, 1);
  EXPECT_TRUE(t.cell(10, 3).bold);
  EXPECT_EQ(t.cell(10, 3).bg, 7);
  // The title: black on light grey.
  EXPECT_EQ(t.cell(29, 2).fg, 0);
  EXPECT_EQ(t.cell(29, 2).bg, 7);

  t.resize(60, 20);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_text("Terminal too small: 60x20, 80x25 needed", 0)) << t.screen_text();
  for (int col : {0, 10, 30}) {
    EXPECT_EQ(t.cell(col, 0).fg, 7) << col;
    EXPECT_EQ(t.cell(col, 0).bg, 0) << col;
  }
  EXPECT_TRUE(t.wait_for([&] { return !t.cursor_visible(); }));
  t.resize(80, 25);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
}

// NO_COLOR counts when it has a value; set but empty, the colours stay.
TEST(TerminalStates, EmptyNoColorKeepsTheColours) {
  PtyTerm t;
  t.start({kTarvolen}, ".", {"NO_COLOR="});
  ASSERT_TRUE(t.wait_text("Copyright (c) Halvern Technologies 1993", 24)) << t.screen_text();
  EXPECT_EQ(t.cell(19, 0).fg, 0);
  EXPECT_EQ(t.cell(19, 0).bg, 7);
  EXPECT_FALSE(t.cell(19, 0).reverse);
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Ctrl-Z in an interactive shell, the window resized while the shell has
// the terminal, then fg: the size is read again on resume.
TEST(TerminalStates, ResumeAfterSuspendTakesTheNewSize) {
  TempDir dir;
  for (const auto& [cols, rows] : {std::pair{90, 28}, std::pair{60, 20}}) {
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    PtyTerm t;
    t.start({"/bin/bash", "--norc", "--noprofile", "-i"}, dir.path().string(), {"PS1=$ ", "HISTFILE=/dev/null"});
    t.send(kTarvolen + "\r");
    ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
    // Ctrl-Z: the shell takes the terminal back (sent again until the
    // shell says so, in case the first came while the job was still being
    // made the terminal's foreground).
    bool stopped = false;
    for (int i = 0; i < 20 && !stopped; ++i) {
      t.send("\x1a");
      stopped = t.wait_for([&] { return t.output().find("Stopped") != std::string::npos; },
                           std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(stopped) << t.output();
    t.resize(cols, rows);
    t.send("fg\r");
    if (cols >= 80) {
      // (90 - 80) / 2 = 5 columns and (28 - 25) / 2 = 1 row in.
      ASSERT_TRUE(t.wait_text("Enter Selection", 17)) << t.screen_text();
      EXPECT_EQ(t.row_text(17).substr(0, 5), "     ");
      EXPECT_NE(t.row_text(17).find("Enter Selection"), std::string::npos);
      t.send("3");
    } else {
      ASSERT_TRUE(t.wait_text("Terminal too small: 60x20, 80x25 needed", 0)) << t.screen_text();
      t.send("3");  // waits until the menu can be seen again, then exits
      t.wait_for([] { return false; }, std::chrono::milliseconds(300));
      EXPECT_EQ(t.output().find("$ ", t.output().find("Terminal too small")), std::string::npos);
      t.resize(80, 25);
      t.signal(SIGWINCH);
    }
    ASSERT_TRUE(t.wait_text("$ ", -1)) << t.screen_text();
    t.send("exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

// A name longer than its field scrolls inside the prompt box; after the
// "Unable to open" box, the next key reaches the menu.
TEST(TerminalStates, LongTypedNameStaysInItsBoxAndNoKeyIsLost) {
  TempDir dir;
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  std::string name;
  for (int i = 0; i < 90; ++i) name += static_cast<char>('a' + i % 26);
  t.send(name);
  // The field holds columns 26-62: the last 36 characters, the cursor after them.
  ASSERT_TRUE(t.wait_text(name.substr(54), 16)) << t.screen_text();
  EXPECT_NE(t.row_text(16).find("║ Enter Filename: " + name.substr(54) + " ║▓"), std::string::npos)
      << t.row_text(16);
  EXPECT_EQ(t.cell(63, 16).text, "║");
  // The box's bottom border is whole: nothing wrapped onto it.
  std::string bottom = "╚";
  for (int i = 0; i < 54; ++i) bottom += "═";
  EXPECT_NE(t.row_text(17).find(bottom + "╝"), std::string::npos) << t.row_text(17);
  t.send("\r");
  ASSERT_TRUE(t.wait_text("Unable to open file --> ", -1)) << t.screen_text();
  t.send("x");
  ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
}

// The other side of the terminal closes while a conversion runs and no
// SIGHUP reaches the program (here: blocked): it ends as on a hang-up.
TEST(TerminalStates, TerminalGoneWithoutAHangupSignalEndsTheProgram) {
  TempDir dir;
  const std::string gen = TARVOLEN_BINARY_DIR "/bench/gen_sym";
  const std::string sym = dir / "big.sym";
  ASSERT_EQ(std::system((gen + " 20 " + sym + " --vertices 300000 --objects-max 1 >/dev/null").c_str()), 0);
  sigset_t hup, old;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &hup, &old), 0);  // inherited by the program
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send(sym + "\r");
  ASSERT_TRUE(t.wait_text("Converting Object:", 8, std::chrono::seconds(30))) << t.screen_text();
  t.hangup();
  EXPECT_EQ(t.wait_exit(std::chrono::seconds(20)), 0);
}
