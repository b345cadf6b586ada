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
#include <sstream>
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

// SIGTERM at 20 or more random moments of a run of 300 objects in 10 FILEs, with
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
  // The moments are drawn within a clean run's time; a run that finished
  // before its signal came draws the next from a shorter span (the first
  // run may have been the slow one), and rounds go on past 20 until enough
  // runs were cut (up to 60).
  auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  const auto one = Tree("one");
  ASSERT_EQ(one.size(), 300u);

  std::mt19937 rng(39);
  int interrupted = 0;
  for (int round = 0; round < 60 && (round < 20 || interrupted <= 5); ++round) {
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
    // (Before its log is opened, a run may not yet watch for signals, and
    // once its summary is logged it has nothing more to tell.)
    const bool finished = exists("cut.log") && read_file("cut.log").find("\"interrupted\":false") != std::string::npos;
    if (finished) run_us = run_us * 3 / 4;
    if (WIFSIGNALED(status) && exists("cut.log") && !finished) {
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
    if (!quiet) {
      EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), told) << out;
    }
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

namespace {

// The counts of a log's lines, as the summary names them.
struct LogCounts {
  int written = 0, renamed = 0, skipped = 0, kept = 0, failed = 0, warnings = 0, errors = 0;
  json summary;
};

LogCounts CountLog(const std::string& path) {
  LogCounts c;
  for (const json& l : LogLines(path)) {
    if (l.contains("summary")) {
      c.summary = l["summary"];
    } else if (l.contains("status")) {
      const std::string s = l["status"];
      c.written += s == "written" || s == "renamed";
      c.renamed += s == "renamed";
      c.skipped += s == "skipped";
      c.kept += s == "kept";
      c.failed += s == "failed";
      if (l.contains("warnings")) c.warnings += static_cast<int>(l["warnings"].size());
    } else {
      for (const json& p : l["problems"]) (p["level"] == "error" ? c.errors : c.warnings)++;
    }
  }
  return c;
}

}  // namespace

// Every outcome an object or a FILE can have, each alone and all at once,
// with and without -q: the summary's numbers (the log's and the one on
// standard error) are the counts of the log's lines; standard output has
// one line per file the run made, each on disk; the exit status follows
// the errors and the skipped objects.
TEST(Account, TheSummaryCountsTheLogsLinesForEveryOutcome) {
  const std::string cube = Cube("C", 0);
  struct Row {
    const char* name;
    std::map<std::string, std::string> inputs;
    std::vector<std::string> existing;  // files in the output folder before the run
    std::vector<std::string> args;
    LogCounts want;  // written, renamed, skipped, kept, failed, warnings, errors
  };
  const std::string faces_out = ":name \"F\" :body POLYHEDRON :description (:vertices 3 :faces 2) "
                                ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                                ":numbered-faces-by-vertex ((1 1 2 3) (2 1 2 9))\n";
  const std::string counts_differ = ":name \"D\" :body POLYHEDRON :description (:vertices 5 :faces 1) "
                                    ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                                    ":numbered-faces-by-vertex ((1 1 2 3))\n";
  const std::string misread = ":name \"M\" :body POLYHEDRON :description (:vertices 4 :faces 2) "
                              ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 1 1 0) (4 0 1 0)) "
                              ":numbered-faces-by-vertex ((1 1 2 3 4) (2 1 3 4)))\n" +
                              Cube("SWALLOWED", 1) + Cube("AFTER", 2);
  const std::string cut = Cube("WHOLE", 0) + Cube("CUT", 1).substr(0, 150);
  const std::vector<Row> rows = {
      {"written", {{"a.sym", cube}}, {}, {}, {1, 0, 0, 0, 0, 0, 0, {}}},
      {"renamed", {{"a.sym", cube + cube}}, {}, {}, {2, 1, 0, 0, 0, 0, 0, {}}},
      {"kept (-n)", {{"a.sym", cube}}, {"C.obj"}, {"-n"}, {0, 0, 0, 1, 0, 0, 0, {}}},
      {"skipped: the file exists", {{"a.sym", cube}}, {"C.obj"}, {}, {0, 0, 1, 0, 0, 0, 0, {}}},
      {"failed: cut short", {{"a.sym", cut}}, {}, {}, {1, 0, 0, 0, 1, 0, 1, {}}},
      {"faces left out", {{"a.sym", faces_out}}, {}, {}, {1, 0, 0, 0, 0, 1, 0, {}}},
      {"counts that differ", {{"a.sym", counts_differ}}, {}, {}, {1, 0, 0, 0, 0, 1, 0, {}}},
      // M: faces left out, a count that differs, objects lost; the FILE's
      // line names the lost one (an error: an object not converted).
      {"misread entries", {{"a.sym", misread}}, {}, {}, {2, 0, 0, 0, 0, 3, 1, {}}},
      {"an unreadable FILE", {{"a.sym", cube}}, {}, {"missing.sym"}, {1, 0, 0, 0, 0, 0, 1, {}}},
      {"a FILE that is not text", {{"b.sym", std::string("\0\1\2\3binary", 10)}}, {}, {}, {0, 0, 0, 0, 0, 0, 1, {}}},
      {"all at once",
       {{"a.sym", cube + cube + faces_out}, {"b.sym", cut}, {"c.sym", misread}, {"d.sym", counts_differ}},
       {"C.obj", "D.obj"},
       {"-n", "missing.sym"},
       // a: C kept, C-2 renamed, F; b: WHOLE, CUT failed; c: M, AFTER; d: D kept
       {5, 1, 0, 2, 1, 4, 3, {}}},
  };
  for (const Row& row : rows) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (quiet ? " -q" : ""));
      InTempDir tmp;
      std::vector<std::string> args{"-t", "obj", "-o", "out", "--log", "run.log"};
      if (quiet) args.push_back("-q");
      fs::create_directory("out");
      for (const std::string& e : row.existing) write_file("out/" + e, "old\n");
      args.insert(args.end(), row.args.begin(), row.args.end());
      for (const auto& [name, bytes] : row.inputs) {
        write_file(name, bytes);
        args.push_back(name);
      }
      const Sym2ascResult r = Sym2asc(args);
      const LogCounts c = CountLog("run.log");
      const LogCounts& w = row.want;
      EXPECT_EQ(std::vector<int>({c.written, c.renamed, c.skipped, c.kept, c.failed, c.warnings, c.errors}),
                std::vector<int>({w.written, w.renamed, w.skipped, w.kept, w.failed, w.warnings, w.errors}))
          << read_file("run.log");
      // The summary is the log's lines counted.
      const json& s = c.summary;
      EXPECT_EQ(s["written"], c.written);
      EXPECT_EQ(s["renamed"], c.renamed);
      EXPECT_EQ(s["skipped"], c.skipped);
      EXPECT_EQ(s["kept"], c.kept);
      EXPECT_EQ(s["warnings"], c.warnings);
      EXPECT_EQ(s["errors"], c.errors);
      if (!quiet) {
        const std::string said = "sym2asc: " + std::to_string(s["files_read"].get<int>());
        EXPECT_NE(r.err.find(std::string(said) + (s["files_read"] == 1 ? " file read, " : " files read, ") +
                             std::to_string(c.written) + (c.written == 1 ? " object" : " objects") + " written (" +
                             std::to_string(c.renamed) + " renamed), " + std::to_string(c.skipped) + " skipped, " +
                             std::to_string(c.kept) + " kept, " + std::to_string(c.warnings) +
                             (c.warnings == 1 ? " warning, " : " warnings, ") + std::to_string(c.errors) +
                             (c.errors == 1 ? " error" : " errors")),
                  std::string::npos)
            << r.err;
      }
      // The exit status follows the errors and the skipped objects.
      EXPECT_EQ(r.status, c.errors > 0 || c.skipped > 0 ? 1 : 0) << r.err;
      EXPECT_EQ(s["status"], r.status);
      // One result line per file made, each on disk; every file made is told.
      std::set<std::string> told;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) told.insert(line.substr(line.find(" -> ") + 4));
      std::set<std::string> made;
      for (const std::string& f : FilesUnder("out"))
        if (read_file(f) != "old\n") made.insert(f);
      if (quiet) {
        EXPECT_EQ(r.out, "");
      } else {
        EXPECT_EQ(told, made);
        EXPECT_EQ(static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')), c.written);
      }
      EXPECT_EQ(static_cast<int>(made.size()), c.written);
    }
  }
}
