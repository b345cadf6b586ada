// sym2asc on a terminal: one progress line for the whole run, redrawn in
// place, and a run that Ctrl-C ends says so with the summary so far.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

// Three FILEs that take a while each (about a second, as pictures drawn
// large on one thread): a FILE read in less than the line's redraw time
// might never be named on it, and Ctrl-C must land inside the second.
struct Archive {
  TempDir dir;
  std::string megabytes;  // of all three, as the line shows them
  Archive() {
    std::uintmax_t total = 0;
    for (const char* name : {"a.sym", "b.sym", "c.sym"}) {
      const std::string cmd = TARVOLEN_BINARY_DIR "/bench/gen_sym 40 " + (dir / name) + " >/dev/null";
      if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gen_sym failed");
      total += std::filesystem::file_size(dir / name);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(total) / 1e6);
    megabytes = text;
  }
};

}  // namespace

TEST(Sym2ascE2E, ProgressCoversTheWholeRunAndCtrlCTellsTheSummarySoFar) {
  Archive archive;
  TempDir out;
  PtyTerm t(100, 25);
  t.start({TARVOLEN_BINARY_DIR "/sym2asc", "-t", "png", "--size", "1024", "-j", "1", "--quiet-renames", "-o",
           out.path().string(), "a.sym", "b.sym", "c.sym"},
          archive.dir.path().string());
  // The line counts FILEs of all, objects and bytes of all three FILEs.
  ASSERT_TRUE(t.wait_text("/3 files, ")) << t.screen_text();
  ASSERT_TRUE(t.wait_text("/" + archive.megabytes + " MB, ")) << t.screen_text();
  // Once into the second FILE, it is named.
  ASSERT_TRUE(t.wait_text("1/3 files, ", -1, std::chrono::seconds(30))) << t.screen_text();
  EXPECT_TRUE(t.wait_text(": b.sym")) << t.screen_text();
  t.send("\x03");  // Ctrl-C: SIGINT to the foreground process
  // Every line written while the progress line stood began by taking it
  // away: no result is ever glued to it.
  const std::string& bytes = t.output();
  for (std::size_t at = bytes.find("/3 files, "); at != std::string::npos; at = bytes.find("/3 files, ", at + 1)) {
    const std::string line = bytes.substr(at, bytes.find('\r', at) - at);
    EXPECT_EQ(line.find(" -> "), std::string::npos) << "a result glued to the progress line: " << line;
  }
  EXPECT_EQ(t.wait_exit(), 128 + SIGINT);
  const std::string screen = t.screen_text();
  // The progress line gave way to the message, in place.
  EXPECT_EQ(screen.find("/3 files, "), std::string::npos) << screen;
  EXPECT_NE(screen.find("sym2asc: interrupted"), std::string::npos) << screen;
  // The summary so far: the first FILE read, the second perhaps too.
  EXPECT_TRUE(screen.find("sym2asc: 1 file read, ") != std::string::npos ||
              screen.find("sym2asc: 2 files read, ") != std::string::npos)
      << screen;
}
