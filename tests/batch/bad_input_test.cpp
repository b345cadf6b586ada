// Inputs and surroundings that go wrong, through convert with scripted
// answers and through sym2asc: what the user is told and what is on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "batch/batch.hpp"
#include "convert/pass/convert.hpp"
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
      // A file that yields nothing is an error of the batch run, which says why.
      {"empty file", "", "", "eof-notice", 1, "sym2asc: in.sym: empty file\n", {}, {}},
      {"binary garbage", Garbage(), "", "eof-notice", 1, "sym2asc: in.sym: not a text file (it holds NUL bytes)\n",
       {}, {}},
      {"only carriage returns", std::string(1000, '\r'), "", "eof-notice", 1,
       "sym2asc: in.sym: no POLYHEDRON body found\n", {}, {}},
      {"byte 26 at the start", "\x1a:name \"A\"" + kTail, "", "eof-notice", 1,
       "sym2asc: in.sym: no POLYHEDRON body found\n", {}, {}},
      // The body type read is "POLY" and the data has ended: the run ends
      // at the object pass's loop test, without the notice.
      {"byte 26 inside an object", ":name \"A\" :body POLY\x1aHEDRON", "", "backdrop", 1,
       "sym2asc: in.sym: no POLYHEDRON body found\n", {}, {}},
      {"keywords in another case than the format's", ":NAME \"U\"\n:BODY POLYHEDRON :description a 1 b 1", "",
       "eof-notice", 1,
       "sym2asc: in.sym: no POLYHEDRON body found: line 2 has \":BODY POLYHEDRON\", but keywords are read in "
       "their own case only (\":body POLYHEDRON\")\n",
       {}, {}},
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
       "", "eof-notice", 0, "", {"C.asc"}, {"A_B.asc", "C.asc"}},
      {"a word longer than is kept", ":name \"W\" :body POLYHEDRON :description a 1 b 1 :numbered-vertices ((1 " +
       big_word + " 0 0)) :numbered-faces-by-vertex ((1 1 1 1))) ", "", "eof-notice", 0, "", {"W.asc"}, {"W.asc"}},
      {"escape bytes and invalid UTF-8 in a name", ":name \"E\x1b[2J\xff\xc3(\"" + kTail, "",
       "eof-notice", 0, "", {"E\x1b[2J\xff\xc3(.asc"}, {"E_[2J\xff\xc3(.asc"}},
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

// What stands at an output name, or around the run: through convert with
// scripted answers and through sym2asc. Nothing outside the run's own files
// is ever changed, no open waits, and no failed file is called complete.
TEST(BadInput, SurroundingsOfTheOutput) {
  const bool has_full = exists("/dev/full");
  bool skipped = false;
  const struct Row {
    const char* name;
    std::function<void(const TempDir&)> setup;  // in the directory the run writes to
    const char* cwd;                            // where the runs work, when not that directory
    std::string keys;                           // convert's answers ('1' new name, '2' overwrite)
    std::vector<std::string> convert_has;       // events the interactive run shows, in order
    std::vector<std::string> batch_args;        // sym2asc, with in.sym
    int batch_status;
    std::string batch_err;  // part of sym2asc's message
    std::vector<std::string> absent;            // files that must not exist afterwards
  } rows[] = {
      {"symlink at the output name, never followed",
       [](const TempDir&) {
         write_file("target", "precious");
         ASSERT_EQ(::symlink("target", "A.asc"), 0);
       },
       nullptr, "1", {"exists A.asc", "name typed", "complete typed.asc"}, {}, 1,
       "A.asc exists (use --force", {}},
      // --force replaces the name itself: the link goes, its target stays.
      {"symlink at the output name, overwrite chosen: the link is not followed",
       [](const TempDir&) {
         write_file("target", "precious");
         ASSERT_EQ(::symlink("target", "A.asc"), 0);
       },
       nullptr, "21", {"exists A.asc", "exists A.asc", "name typed", "complete typed.asc"}, {"--force"}, 0,
       "", {}},
      {"a device behind a symlink at the output name, overwrite chosen: never written",
       [](const TempDir&) { ASSERT_EQ(::symlink("/dev/full", "A.asc"), 0); }, nullptr, "21",
       {"exists A.asc", "exists A.asc", "name typed", "complete typed.asc"}, {"--force"}, 0, "", {}},
      {"a named pipe without a reader at the output name, no waiting",
       [](const TempDir&) { ASSERT_EQ(::mkfifo("A.asc", 0600), 0); }, nullptr, "21",
       {"exists A.asc", "exists A.asc", "name typed", "complete typed.asc"}, {"--force"}, 0, "", {}},
      // Devices named as the single file are deliberate targets: written as
      // they stand, without --force.
      {"a full disk as the single output file", nullptr, nullptr, "", {},
       {"--single", "/dev/full"}, 1, "Unable to write file --> /dev/full: No space left on device",
       {"A.asc"}},
      {"/dev/null as the single output file", nullptr, nullptr, "", {}, {"--single", "/dev/null"}, 0, "",
       {"A.asc", "NEXT.asc"}},
      {"a directory that takes no files (/proc, even for root)", nullptr, "/proc", "211",
       {"exists A.asc", "exists A.asc", "name typed"}, {}, 1, "cannot create A.asc", {}},
      {"a directory at the output name, --force: skipped, the run goes on",
       [](const TempDir&) { ASSERT_EQ(::mkdir("A.asc", 0700), 0); }, nullptr, "", {}, {"--force"}, 1,
       "object \"A\" skipped: cannot create A.asc: Is a directory", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!has_full && std::string(r.name).find("full") != std::string::npos) {
      skipped = true;
      continue;
    }
    TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    write_file("in.sym", ":name \"A\"" + kTail + ":name \"NEXT\"" + kTail);
    if (r.setup) r.setup(dir);
    if (r.cwd) fs::current_path(r.cwd);
    const std::string in = dir / "in.sym";
    if (!r.keys.empty()) {
      ScriptedUi ui;
      ui.keys.assign(r.keys.begin(), r.keys.end());
      ui.keys.push_front('1');  // two objects: separate files
      ui.names = {r.cwd ? dir / "typed" : "typed", r.cwd ? dir / "typed2" : "typed2"};
      tarvolen::convert(in, ui);
      std::vector<std::string> shown;
      for (const auto& e : ui.events)
        if (e != "backdrop" && e.rfind("progress", 0) != 0 && e.rfind("summary", 0) != 0 &&
            e != "eof-notice")
          shown.push_back(e);
      if (r.cwd) std::erase(shown, "name " + (dir / "typed"));
      std::vector<std::string> want = r.convert_has;
      if (r.cwd) std::erase(want, "name typed");
      shown.resize(std::min(shown.size(), want.size()));
      EXPECT_EQ(shown, want);
      for (const auto& e : ui.events) {
        if (e.rfind("complete", 0) == 0) {
          EXPECT_EQ(e.find("A.asc"), std::string::npos) << e;
        }
      }
    }
    for (const char* f : {"typed.asc", "typed2.asc", "NEXT.asc"}) ::unlink((dir / f).c_str());
    std::vector<std::string> args = r.batch_args;
    args.insert(args.begin(), "--quiet");
    args.push_back(in);
    std::ostringstream out, err;
    const int status = tarvolen::sym2asc(args, out, err);
    fs::current_path(old);
    EXPECT_EQ(status, r.batch_status) << err.str();
    EXPECT_NE(err.str().find(r.batch_err), std::string::npos) << err.str();
    for (const auto& f : r.absent) EXPECT_FALSE(exists(dir / f)) << f;
    if (exists(dir / "target")) {
      EXPECT_EQ(read_file(dir / "target"), "precious");
    }
    // A name replaced with --force holds the object's file itself.
    if (r.batch_status == 0 && r.setup) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "A.asc"))) << "A.asc";
      EXPECT_TRUE(exists(dir / "NEXT.asc"));
    }
  }
  if (skipped) GTEST_SKIP() << "no /dev/full here: its rows were not run";
}
