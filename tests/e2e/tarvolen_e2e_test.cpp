#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

const std::string kTarvolen = TARVOLEN_BINARY_DIR "/tarvolen";
const std::string kBoxSym = TARVOLEN_SOURCE_DIR "/examples/box.sym";
const std::string kBoxAsc = TARVOLEN_SOURCE_DIR "/examples/BOX.asc";

}  // namespace

TEST(TarvolenE2E, MenuConversionAboutAndExit) {
  TempDir dir;
  write_file(dir / "box.sym", read_file(kBoxSym));
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
  ASSERT_TRUE(t.wait_for([&] { return !t.cursor_visible(); }));
  // The terminal draws top to bottom: wait for the bottom row too.
  ASSERT_TRUE(t.wait_text("Copyright (c) Halvern Technologies 1993", 24)) << t.screen_text();
  EXPECT_NE(t.row_text(0).find("Symbolics -> 3D Studio Conversion Program"), std::string::npos);
  // Title: black on light grey; backdrop: light red shade on light grey;
  // menu: blue on light grey; shadow: black on cyan.
  EXPECT_EQ(t.cell(19, 0).fg, 0);
  EXPECT_EQ(t.cell(19, 0).bg, 7);
  EXPECT_EQ(t.cell(0, 1).text, "▓");
  EXPECT_EQ(t.cell(0, 1).fg, 9);
  EXPECT_EQ(t.cell(0, 1).bg, 7);
  EXPECT_EQ(t.cell(25, 12).text, "1");
  EXPECT_EQ(t.cell(25, 12).fg, 4);
  EXPECT_EQ(t.cell(25, 12).bg, 7);
  EXPECT_EQ(t.cell(22, 5).text, "╔");
  EXPECT_EQ(t.cell(57, 10).bg, 6);
  EXPECT_EQ(t.cell(57, 10).fg, 0);
  EXPECT_FALSE(t.cursor_visible());

  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  EXPECT_TRUE(t.wait_for([&] { return t.cursor_visible(); }));
  t.send("box.sym\r");
  ASSERT_TRUE(t.wait_text("Conversion Complete: BOX.asc", 15)) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Expected End of file reached", 16, std::chrono::seconds(5)));
  ASSERT_TRUE(t.wait_text("Enter Selection", 16, std::chrono::seconds(5))) << t.screen_text();
  EXPECT_EQ(read_file(dir / "BOX.asc"), read_file(kBoxAsc));

  t.send("2");
  ASSERT_TRUE(t.wait_text("PRESS any Key to Continue", 24));
  ASSERT_TRUE(t.wait_text("SOFTWARE", 6));
  t.send("x");
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));

  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(t.altscreen());
  EXPECT_TRUE(t.cursor_visible());
}

namespace {

// A single object big enough to take a while, and its complete conversion.
struct BigInput {
  TempDir dir;
  std::string sym = dir / "big.sym";
  std::string full;
  BigInput() {
    const std::string gen = TARVOLEN_BINARY_DIR "/bench/gen_sym";
    const std::string cmd = gen + " 20 " + sym + " --vertices 300000 --objects-max 1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gen_sym failed");
    const std::string conv = "cd " + (dir / "") + " && " TARVOLEN_BINARY_DIR "/sym2asc --quiet big.sym";
    if (std::system(conv.c_str()) != 0) throw std::runtime_error("sym2asc failed");
    full = read_file(dir / "PART00001.asc");
  }
};

}  // namespace

TEST(TarvolenE2E, SignalsDuringAConversionLeaveAFlushedPrefix) {
  BigInput big;
  for (int sig : {SIGINT, SIGTERM}) {
    TempDir out;
    PtyTerm t;
    t.start({kTarvolen}, out.path().string());
    ASSERT_TRUE(t.wait_text("Enter Selection", 16));
    t.send("1");
    ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
    t.send(big.sym + "\r");
    ASSERT_TRUE(t.wait_text("Converting Object:", 8, std::chrono::seconds(30))) << t.screen_text();
    t.signal(sig);
    EXPECT_EQ(t.wait_exit(std::chrono::seconds(30)), 128 + sig);
    EXPECT_FALSE(t.altscreen());
    EXPECT_TRUE(t.cursor_visible());
    // Whatever was written reached the file, and it is the start of the
    // complete conversion.
    const std::string part = read_file(out / "PART00001.asc");
    EXPECT_GT(part.size(), 0u);
    EXPECT_EQ(part, big.full.substr(0, part.size()));
  }
}

TEST(TarvolenE2E, ClosedTerminalAtAPromptEndsCleanly) {
  PtyTerm t;
  t.start({kTarvolen});
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send("half-typed");
  t.signal(SIGHUP);
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(t.altscreen());
  EXPECT_TRUE(t.cursor_visible());
}

#if defined(TARVOLEN_VALGRIND)
TEST(TarvolenE2E, NoMemoryErrorsOrLeaksUnderValgrind) {
  TempDir dir;
  write_file(dir / "box.sym", read_file(kBoxSym));
  PtyTerm t;
  t.start({TARVOLEN_VALGRIND, "--error-exitcode=99", "--leak-check=full",
           "--errors-for-leak-kinds=definite", "--quiet", kTarvolen},
          dir.path().string());
  ASSERT_TRUE(t.wait_text("Enter Selection", 16, std::chrono::seconds(60))) << t.screen_text();
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16, std::chrono::seconds(30)));
  t.send("box.sym\r");
  ASSERT_TRUE(t.wait_text("Expected End of file reached", 16, std::chrono::seconds(60)));
  ASSERT_TRUE(t.wait_text("Enter Selection", 16, std::chrono::seconds(30)));
  t.send("3");
  EXPECT_EQ(t.wait_exit(std::chrono::seconds(60)), 0) << t.output().substr(0, 2000);
  EXPECT_EQ(read_file(dir / "BOX.asc"), read_file(kBoxAsc));
}
#endif

namespace {

const std::string kTri = " :body POLYHEDRON :description a 3 b 1 "
                         ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                         ":numbered-faces-by-vertex ((1 1 2 3))) ";

}  // namespace

TEST(TarvolenE2E, KeyTypedDuringTheProgressPanelDoesNotAnswerTheFileExistsDialog) {
  TempDir dir;
  write_file(dir / "two.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  write_file(dir / "B.asc", "keep");
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send("two.sym\r");
  ASSERT_TRUE(t.wait_text("Enter [1/2] -->", 15)) << t.screen_text();
  t.send("1");
  // A's panel stands for two seconds after its completion line.
  ASSERT_TRUE(t.wait_text("Conversion Complete: A.asc", 15)) << t.screen_text();
  t.send("2");
  ASSERT_TRUE(t.wait_text("A file with name [B.asc] already exists!", 7)) << t.screen_text();
  // The typed-ahead 2 did not overwrite: the dialog still waits.
  ASSERT_FALSE(t.wait_text("Converting Object:", 8, std::chrono::milliseconds(500)));
  EXPECT_EQ(read_file(dir / "B.asc"), "keep");
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send("new\r");
  ASSERT_TRUE(t.wait_text("Conversion Complete: new.asc", 15)) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Enter Selection", 16, std::chrono::seconds(5)));
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(read_file(dir / "B.asc"), "keep");
  EXPECT_NE(read_file(dir / "new.asc").find("Named object: \"B\""), std::string::npos);
}

TEST(TarvolenE2E, TypedUtf8NamesOpenAndCreateThoseNames) {
  TempDir dir;
  write_file(dir / "caf\xc3\xa9.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send("caf\xc3\xa9.sym");
  ASSERT_TRUE(t.wait_text("Enter Filename: caf\xc3\xa9.sym", 16)) << t.screen_text();
  t.send("\r");
  ASSERT_TRUE(t.wait_text("The file [caf\xc3\xa9.sym]", 7)) << t.screen_text();
  t.send("2");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send("n\xc3\xa9\r");
  ASSERT_TRUE(t.wait_text("Expected End of file reached", 16)) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Enter Selection", 16, std::chrono::seconds(5)));
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_NE(read_file(dir / "n\xc3\xa9.asc").find("Named object: \"B\""), std::string::npos);
}

// Terminals it cannot drive are refused before the screen is touched.
TEST(TarvolenE2E, RefusesTerminalsItCannotDrive) {
  {
    TempDir dir;
    const std::string cmd = kTarvolen + " </dev/null >/dev/null 2>" + (dir / "err");
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_NE(read_file(dir / "err").find("must be a terminal (for scripts, use sym2asc)"),
              std::string::npos);
  }
  const struct {
    const char* term;
    const char* why;
  } rows[] = {
      {"TERM=dumb", "cannot place the cursor"},
      {"TERM=no-such-terminal", "unknown terminal type"},
  };
  for (const auto& r : rows) {
    PtyTerm t;
    t.start({kTarvolen}, ".", {r.term});
    EXPECT_EQ(t.wait_exit(), 1) << r.term;
    EXPECT_NE(t.output().find(r.why), std::string::npos) << t.output();
    EXPECT_EQ(t.output().find("\x1b["), std::string::npos) << r.term << ": the screen was touched";
  }
}

TEST(TarvolenE2E, HelpVersionAndStrayArguments) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } rows[] = {
      {{"--help"}, 0, "usage: tarvolen [--help | --version]"},
      {{"--version"}, 0, "tarvolen 1.0.0"},
      {{"--bogus"}, 2, "Try 'tarvolen --help' for more information."},
      {{"--help", "foo"}, 2, "unexpected argument 'foo'"},
      {{"--\x1b[2J"}, 2, "unexpected argument '--\\x1b[2J'"},
  };
  for (const auto& r : rows) {
    PtyTerm t;
    std::vector<std::string> argv{kTarvolen};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    t.start(argv);
    EXPECT_EQ(t.wait_exit(), r.status) << r.args[0];
    EXPECT_NE(t.output().find(r.says), std::string::npos) << t.output();
    EXPECT_FALSE(t.altscreen()) << r.args[0];
    EXPECT_EQ(t.output().find("\x1b["), std::string::npos) << r.args[0] << ": the screen was touched";
  }
}

namespace {

// A tarvolen just started: choice 1 at its menu, and `file` typed.
void ConvertFromMenu(PtyTerm& t, const std::string& file) {
  ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
  t.send("1");
  ASSERT_TRUE(t.wait_text("Enter Filename:", 16));
  t.send(file + "\r");
}

}  // namespace

// A file-size limit is that file's write failure: the message box names
// the file and the reason, the cut file is removed, and the program goes
// on to the menu and ends normally.
TEST(TarvolenE2E, AFileSizeLimitIsAWriteFailureWithItsReason) {
  TempDir dir;
  const std::string gen = TARVOLEN_BINARY_DIR "/bench/gen_sym";
  ASSERT_EQ(std::system((gen + " 2 " + (dir / "big.sym") + " --vertices 20000 --objects-max 1 >/dev/null").c_str()), 0);
  PtyTerm t;
  t.start({"/bin/sh", "-c", "ulimit -f 100 && exec " + kTarvolen}, dir.path().string());
  ConvertFromMenu(t, "big.sym");
  ASSERT_TRUE(t.wait_text("Unable to write file --> PART00001.asc: File too large", -1, std::chrono::seconds(20)))
      << t.screen_text();
  EXPECT_FALSE(std::filesystem::exists(dir / "PART00001.asc"));
  t.send("x");
  ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A directory in the way of the middle object of three: [2] skips it, the
// conversion goes on with the next, and the end tells how many were skipped.
TEST(TarvolenE2E, SkippingAnObjectGoesOnWithTheNext) {
  TempDir dir;
  write_file(dir / "scene.sym", read_file(TARVOLEN_SOURCE_DIR "/examples/scene.sym"));
  std::filesystem::create_directory(dir / "LEG.asc");
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  ConvertFromMenu(t, "scene.sym");
  ASSERT_TRUE(t.wait_text("Enter [1/2]", -1)) << t.screen_text();
  t.send("1");  // separate files
  ASSERT_TRUE(t.wait_text("Cannot create [LEG.asc]: Is a directory", 7, std::chrono::seconds(5))) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Press [2] to Skip this object", 9)) << t.screen_text();
  t.send("2");
  ASSERT_TRUE(t.wait_text("Conversion Complete: LAMP-SHADE.asc", 15, std::chrono::seconds(5))) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Objects skipped: 1", 12, std::chrono::seconds(5))) << t.screen_text();
  ASSERT_TRUE(t.wait_text("Expected End of file reached", 16));
  ASSERT_TRUE(t.wait_text("Enter Selection", 16, std::chrono::seconds(5))) << t.screen_text();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "TOP.asc"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "LAMP-SHADE.asc"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "LEG.asc"));
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
}

// While the window is too small the pauses still run out (the conversion
// goes on), and keys typed meanwhile wait for the screen to come back.
TEST(TarvolenE2E, PausesRunOutAndKeysWaitWhileTheWindowIsTooSmall) {
  TempDir dir;
  write_file(dir / "box.sym", read_file(kBoxSym));
  PtyTerm t;
  t.start({kTarvolen}, dir.path().string());
  ConvertFromMenu(t, "box.sym");
  ASSERT_TRUE(t.wait_text("Conversion Complete: BOX.asc", 15)) << t.screen_text();
  t.resize(79, 25);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_text("Terminal too small: 79x25, 80x25 needed", 0)) << t.screen_text();
  t.send("2");  // typed at 79 columns: the menu's choice once it shows again
  // 2000 + 1500 ms of pauses, then the menu takes the key: About.
  t.wait_for([] { return false; }, std::chrono::milliseconds(4500));
  t.resize(80, 25);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_text("PRESS any Key to Continue", 24, std::chrono::seconds(5))) << t.screen_text();
  t.send("x");
  ASSERT_TRUE(t.wait_text("Enter Selection", 16));
  t.send("3");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Alt with the key of '3' (its scan code, 51) chooses Exit, as Alt+N and
// Alt+M choose 1 and 2. On a terminal without an alternate screen the end
// is a cleared screen with the cursor at its top left.
TEST(TarvolenE2E, AltCommaExitsAndLeavesACleanScreen) {
  PtyTerm t;
  t.start({kTarvolen}, ".", {"TERM=linux"});
  ASSERT_TRUE(t.wait_text("Enter Selection", 16)) << t.screen_text();
  t.send("\x1b,");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.cursor(), std::make_pair(0, 0));
  for (int row = 0; row < 25; ++row) EXPECT_EQ(t.row_text(row).find_first_not_of(' '), std::string::npos) << row;
}
