// A run's account (standard output, standard error, the log, the summary,
// the exit status) against the disk: every file a run leaves is named by a
// log line, also when a signal ends it, and the summary's numbers are the
// counts of the log's lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<json> LogLines(const std::string& path) {
  std::vector<json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // A line cut by a signal would be a fault of its own: parse() throws.
    lines.push_back(json::parse(line));
  }
  return lines;
}

// Every regular file under `dir`, by its path as the run names it.
std::set<std::string> FilesUnder(const std::string& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(e.path().string());
  return files;
}

// Every file under `dir` with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const std::string& f : FilesUnder(dir)) tree[f.substr(dir.size())] = read_file(f);
  return tree;
}

// A cube named `name`, its coordinates moved by `k`.
std::string Cube(const std::string& name, int k) {
  const std::string z = std::to_string(k);
  return ":name \"" + name + "\" :body POLYHEDRON :description (:vertices 4 :faces 2) :numbered-vertices ((1 0 0 " +
         z + ") (2 1 0 " + z + ") (3 1 1 " + z + ") (4 0 1 " + z +
         ")) :numbered-faces-by-vertex ((1 1 2 3) (2 1 3 4))\n";
}

}  // namespace

// SIGTERM at 20 random moments of a run of 300 objects in 10 FILEs, with
// and without -q, --by-file: after each, every file on disk is named by a
// line of the log (of that run or an earlier one) as written or renamed;
// each run's result lines are its log's; and the -n resume converges on one
// clean run's tree.
TEST(Account, EveryFileASignalLeavesIsNamedByALogLine) {
  InTempDir tmp;
  std::vector<std::string> files;
  for (int f = 0; f < 10; ++f) {
    std::string text;
    for (int o = 0; o < 30; ++o) text += Cube(o % 7 == 3 ? "SAME" : "P" + std::to_string(o), f * 100 + o);
    files.push_back("f" + std::to_string(f) + ".sym");
    write_file(files.back(), text);
  }
  auto args = [&](const std::string& out, bool quiet, bool resume) {
    std::vector<std::string> a{"-t", "obj", "--by-file", "-o", out, "--log", out + ".log"};
    if (quiet) a.push_back("-q");
    if (resume) a.push_back("-n");
    a.insert(a.end(), files.begin(), files.end());
    return a;
  };
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitFor(StartSym2asc(TARVOLEN_BINARY_DIR "/sym2asc", args("one", true, false), "one.out", "one.err")), 0)
      << read_file("one.err");
  const auto run_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  const auto one = Tree("one");
  ASSERT_EQ(one.size(), 300u);

  std::mt19937 rng(39);
  int interrupted = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool quiet = round % 2 == 1;
    fs::remove_all("cut");
    fs::remove("cut.log");
    const pid_t p = StartSym2asc(TARVOLEN_BINARY_DIR "/sym2asc", args("cut", quiet, false), "cut.out", "cut.err");
    ASSERT_GT(p, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, static_cast<long>(run_us))(rng)));
    ::kill(p, SIGTERM);
    const int status = WaitFor(p);
    // (Before its log is opened, a run may not yet watch for signals.)
    if (WIFSIGNALED(status) && exists("cut.log")) {
      ++interrupted;
      EXPECT_NE(read_file("cut.err").find("sym2asc: interrupted\n"), std::string::npos) << read_file("cut.err");
    }
    std::set<std::string> named;
    std::size_t told = 0;
    if (exists("cut.log")) {
      for (const json& l : LogLines("cut.log")) {
        if (!l.contains("status")) continue;
        EXPECT_TRUE(l["status"] == "written" || l["status"] == "renamed") << l.dump();
        named.insert(l["output"].get<std::string>());
        ++told;
      }
    }
    if (exists("cut")) {
      for (const std::string& f : FilesUnder("cut")) EXPECT_EQ(named.count(f), 1u) << f << " is in no log line";
      EXPECT_EQ(FilesUnder("cut").size(), named.size());
    }
    const std::string out = read_file("cut.out");
    if (!quiet) EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), told) << out;
    // Resumed: the same tree as one clean run, and every file named.
    ASSERT_EQ(WaitFor(StartSym2asc(TARVOLEN_BINARY_DIR "/sym2asc", args("cut", true, true), "cut.out", "cut.err")), 0)
        << read_file("cut.err");
    EXPECT_TRUE(Tree("cut") == one);
    std::set<std::string> all;
    for (const json& l : LogLines("cut.log"))
      if (l.contains("output")) all.insert(l["output"].get<std::string>());
    for (const std::string& f : FilesUnder("cut")) EXPECT_EQ(all.count(f), 1u) << f << " is in no log line";
    if (HasFailure()) break;
  }
  EXPECT_GT(interrupted, 5) << "too few runs were interrupted: the test did not test";
}
