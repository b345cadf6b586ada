// Inputs and surroundings that go wrong, through convert with scripted
// answers and through sym2asc: what the user is told and what is on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "batch/batch.hpp"
#include "convert/convert.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kTail = " :body POLYHEDRON :description a 1 b 1 :numbered-vertices ((1 0 0 0)) "
                          ":numbered-faces-by-vertex ((1 1 1 1))) ";

std::string Garbage() {
  std::mt19937 rng(7);
  std::string s(4096, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

struct Row {
  const char* name;
  std::string input;        // written to in.sym, unless `path` is given
  std::string path;         // the input to open instead
  std::string last_event;   // what the interactive run shows last
  int batch_status;         // sym2asc's exit status
  std::string batch_err;    // part of sym2asc's message
  std::vector<std::string> files;        // output files on disk afterwards
  std::vector<std::string> batch_files;  // the same after sym2asc
};

std::vector<std::string> Outputs() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename() != "in.sym" && e.path().filename() != "fifo")
      out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(BadInput, TableThroughConvertAndSym2asc) {
  // One byte more than a word keeps: the smallest word that is cut.
  const std::string big_word((64u << 10) + 1, 'x');
  const Row rows[] = {
      {"empty file", "", "", "eof-notice", 0, "", {}, {}},
      {"binary garbage", Garbage(), "", "eof-notice", 0, "", {}, {}},
      {"only carriage returns", std::string(1000, '\r'), "", "eof-notice", 0, "", {}, {}},
      {"byte 26 at the start", "\x1a:name \"A\"" + kTail, "", "eof-notice", 0, "", {}, {}},
      // The body type read is "POLY" and the data has ended: the run ends
      // at the object pass's loop test, without the notice.
      {"byte 26 inside an object", ":name \"A\" :body POLY\x1aHEDRON", "", "backdrop", 0, "", {}, {}},
      {"directory as input", "", ".", "error Unable to open file --> .", 1, "Is a directory", {}, {}},
      {"input that cannot be read", "", "/proc/self/mem", "error Unable to open file --> /proc/self/mem",
       1, "Input/output error", {}, {}},
      {"a named pipe as input", "", "fifo", "error Unable to open file --> fifo", 1,
       "not a regular file", {}, {}},
      {"a device as input", "", "/dev/zero", "error Unable to open file --> /dev/zero", 1,
       "not a regular file", {}, {}},
      {"missing input", "", "nothing.sym", "error Unable to open file --> nothing.sym", 1,
       "No such file", {}, {}},
      {"NUL bytes inside words",
       std::string(":name \"A\0B\"", 11) + kTail + ":name \"C\" :body POLYHEDRON :description a 1 b 1 " +
           ":numbered-vertices ((1 " + std::string("1\0.5", 4) + " 0 0)) " +
           ":numbered-faces-by-vertex ((1 1 1 1))) ",
       "", "eof-notice", 1, "not a plain file name", {"C.asc"}, {}},
      {"a word longer than is kept", ":name \"W\" :body POLYHEDRON :description a 1 b 1 :numbered-vertices ((1 " +
       big_word + " 0 0)) :numbered-faces-by-vertex ((1 1 1 1))) ", "", "eof-notice", 0, "", {"W.asc"}, {"W.asc"}},
      {"escape bytes and invalid UTF-8 in a name", ":name \"E\x1b[2J\xff\xc3(\"" + kTail, "",
       "eof-notice", 0, "", {"E\x1b[2J\xff\xc3(.asc"}, {"E\x1b[2J\xff\xc3(.asc"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string interactive_out;
    {
      InTempDir dir;
      if (r.path.empty()) write_file("in.sym", r.input);
      if (r.path == "fifo") {
        ASSERT_EQ(::mkfifo("fifo", 0600), 0);
      }
      ScriptedUi ui;
      ui.keys = {'1', '1', '1'};
      ui.names = {"typed"};
      convert(r.path.empty() ? "in.sym" : r.path, ui);
      EXPECT_EQ(ui.events.back(), r.last_event);
      auto files = Outputs();
      // A name that cannot be used brings up the file-exists dialog: the
      // scripted user types another one.
      std::erase(files, "typed.asc");
      EXPECT_EQ(files, r.files);
      if (!r.files.empty()) interactive_out = read_file(r.files.back());
    }
    {
      InTempDir dir;
      if (r.path.empty()) write_file("in.sym", r.input);
      if (r.path == "fifo") {
        ASSERT_EQ(::mkfifo("fifo", 0600), 0);
      }
      std::ostringstream out, err;
      const int status = tarvolen::sym2asc({"--quiet", r.path.empty() ? "in.sym" : r.path}, out, err);
      EXPECT_EQ(status, r.batch_status) << err.str();
      if (!r.batch_err.empty()) {
        EXPECT_NE(err.str().find(r.batch_err), std::string::npos) << err.str();
      }
      EXPECT_EQ(Outputs(), r.batch_files);
      if (!r.batch_files.empty()) {
        EXPECT_EQ(read_file(r.batch_files.back()), interactive_out);
      }
    }
  }
}

TEST(BadInput, NamesAreWrittenByteForByte) {
  InTempDir dir;
  write_file("in.sym", ":name \"E\x1b[2J\xff\xc3(\"" + kTail);
  std::ostringstream out, err;
  ASSERT_EQ(tarvolen::sym2asc({"--quiet", "in.sym"}, out, err), 0);
  const std::string asc = read_file("E\x1b[2J\xff\xc3(.asc");
  EXPECT_NE(asc.find("Named object: \"E\x1b[2J\xff\xc3(\"\r\n"), std::string::npos);
}

TEST(BadInput, OutputDirectoryThatTakesNoFiles) {
  // /proc takes no new files, not even from root.
  TempDir dir;
  write_file(dir / "in.sym", ":name \"A\"" + kTail);
  const fs::path old = fs::current_path();
  fs::current_path("/proc");
  ScriptedUi ui;
  ui.keys = {'2', '1'};  // overwrite fails too; then a name elsewhere
  ui.names = {dir / "elsewhere"};
  tarvolen::convert(dir / "in.sym", ui);
  std::ostringstream out, err;
  const int status = tarvolen::sym2asc({"--quiet", dir / "in.sym"}, out, err);
  fs::current_path(old);
  EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "exists A.asc"), 2);
  EXPECT_TRUE(exists(dir / "elsewhere.asc"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("cannot create A.asc"), std::string::npos) << err.str();
}

TEST(BadInput, NamedPipeAtTheOutputNameDoesNotHang) {
  InTempDir dir;
  ASSERT_EQ(::mkfifo("A.asc", 0600), 0);
  write_file("in.sym", ":name \"A\"" + kTail);
  ScriptedUi ui;
  ui.keys = {'2', '1'};  // overwrite: no reader, so it fails at once; then another name
  ui.names = {"other"};
  tarvolen::convert("in.sym", ui);
  EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "exists A.asc"), 2);
  EXPECT_TRUE(exists("other.asc"));
}

TEST(BadInput, SymlinkAtTheOutputNameIsNeverFollowed) {
  InTempDir dir;
  write_file("target", "precious");
  ASSERT_EQ(::symlink("target", "A.asc"), 0);
  write_file("in.sym", ":name \"A\"" + kTail);
  std::ostringstream out, err;
  EXPECT_EQ(tarvolen::sym2asc({"--quiet", "in.sym"}, out, err), 1);
  EXPECT_EQ(read_file("target"), "precious");
}
