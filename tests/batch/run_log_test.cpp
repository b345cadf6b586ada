// sym2asc --log: a JSON line for every object's outcome and every FILE's
// problems as the run goes, the summary last, also when a signal ends the
// run; the summary line names the FILEs with errors; --quiet-renames.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <map>
#include <sstream>
#include <thread>

#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using nlohmann::json;

namespace {

std::string Cube(const std::string& name) {
  return ":name \"" + name +
         "\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
         ":numbered-faces-by-vertex ((1 1 2 3)))\n";
}

std::vector<json> Lines(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

}  // namespace

// Written, renamed, kept, skipped and failed objects, each with its FILE,
// line, output and reason; FILEs' problems; the summary last.
TEST(RunLog, EveryObjectAndFileHasALine) {
  InTempDir tmp;
  // Line 1: A; line 2: A again (renamed); line 3: K (its file exists: kept
  // under -n); line 4: a cut object.
  write_file("a.sym", Cube("A") + Cube("A") + Cube("K") + ":name \"C\" :body POLYHEDRON :description a 3 b 1 ");
  write_file("e.sym", "");
  std::filesystem::create_directory("out");
  write_file("out/K.asc", "mine");
  Sym2ascResult r = Sym2asc({"-n", "-o", "out", "--log", "run.log", "a.sym", "e.sym"});
  EXPECT_EQ(r.status, 1);
  std::vector<json> lines = Lines("run.log");
  ASSERT_EQ(lines.size(), 7u) << read_file("run.log");
  // Told as known: the kept file and the cut object at once, the written
  // ones once named (their batch may be flushed after the FILE's end), so
  // in an order of their own; the FILE's line after all of them.
  std::map<std::string, json> objects;
  for (std::size_t i = 0; i < 4; ++i) objects[lines[i]["name"].get<std::string>() + ":" + lines[i]["line"].dump()] = lines[i];
  EXPECT_EQ(lines[0], json::parse(R"j({"file":"a.sym","line":3,"name":"K","output":"out/K.asc","status":"kept", "reason":"out/K.asc exists (--no-clobber)"})j"));
  EXPECT_EQ(objects["A:1"], json::parse(R"j({"file":"a.sym","line":1,"name":"A","output":"out/A.asc","status":"written"})j"));
  EXPECT_EQ(objects["A:2"], json::parse(R"j({"file":"a.sym","line":2,"name":"A","output":"out/A-2.asc","status":"renamed", "reason":"out/A.asc went to an earlier object of this run"})j"));
  const json& cut = objects["C:4"];
  EXPECT_EQ(cut["status"], "failed");
  EXPECT_NE(cut["reason"].get<std::string>().find("unexpected end of file"), std::string::npos);
  EXPECT_EQ(lines[4]["file"], "a.sym");
  EXPECT_EQ(lines[4]["problems"][0]["kind"], "unexpected-end-of-file");
  EXPECT_EQ(lines[5], json::parse(R"j({"file":"e.sym","problems":[{"kind":"empty-file","level":"error","detail":"empty file"}]})j"));
  EXPECT_EQ(lines[6], json::parse(R"j({"summary":{"files":2,"files_read":2,"written":2,"renamed":1,"skipped":0, "kept":1,"warnings":0,"errors":2,"status":1,"interrupted":false}})j"));

  // Without -n the existing file is refused: skipped. A second run appends.
  r = Sym2asc({"-o", "out", "--log", "run.log", "a.sym"});
  lines = Lines("run.log");
  ASSERT_GT(lines.size(), 7u);
  bool skipped = false;
  for (std::size_t i = 7; i < lines.size(); ++i)
    if (lines[i].value("name", "") == "K") {
      EXPECT_EQ(lines[i]["status"], "skipped");
      EXPECT_NE(lines[i]["reason"].get<std::string>().find("exists"), std::string::npos);
      skipped = true;
    }
  EXPECT_TRUE(skipped) << read_file("run.log");
  EXPECT_EQ(lines.back()["summary"]["skipped"], 3);  // A.asc, A-2.asc and K.asc exist now
}

// The summary names the first five FILEs with errors and counts the rest;
// renames are counted but not told under --quiet-renames, errors still are.
TEST(RunLog, SummaryNamesFilesWithErrorsAndRenamesCanBeQuiet) {
  InTempDir tmp;
  std::vector<std::string> args{"--quiet-renames", "--log", "run.log", "r.sym"};
  write_file("r.sym", Cube("A") + Cube("A"));
  for (int i = 1; i <= 7; ++i) {
    write_file("e" + std::to_string(i) + ".sym", "");
    args.push_back("e" + std::to_string(i) + ".sym");
  }
  const Sym2ascResult r = Sym2asc(args);
  EXPECT_EQ(r.err.find("written to"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sym2asc: e7.sym: empty file\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sym2asc: 8 files read, 2 objects written (1 renamed), 0 skipped, 0 kept, 0 warnings, 7 errors "
                       "(in e1.sym, e2.sym, e3.sym, e4.sym, e5.sym and 2 more; see run.log)\n"),
            std::string::npos)
      << r.err;
  const Sym2ascResult two = Sym2asc({"e1.sym", "e2.sym"});
  EXPECT_NE(two.err.find("2 errors (in e1.sym and e2.sym)\n"), std::string::npos) << two.err;
}

// What an object lost is in its log line, also under -q (where the
// warnings are not shown): faces left out with their count and why, counts
// that differ from the declared ones, a name not in quotes.
TEST(RunLog, WarningsAreLoggedWithTheirObjectsAlsoUnderQuiet) {
  InTempDir tmp;
  write_file("w.sym", ":name \"A\" :body POLYHEDRON :description a 3 b 2 :numbered-vertices ((1 0 0 0) (2 1 0 0) "
                      "(3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3) (2 1 2 9)))\n" +
                          Cube("B") + ":name C" + Cube("X").substr(Cube("X").find(" :body")));
  for (const bool quiet : {false, true}) {
    std::filesystem::remove("run.log");
    std::vector<std::string> args{"-f", "-t", "obj", "--log", "run.log", "w.sym"};
    if (quiet) args.insert(args.begin(), "-q");
    const Sym2ascResult r = Sym2asc(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.empty(), quiet) << r.err;
    const std::vector<json> lines = Lines("run.log");
    ASSERT_EQ(lines.size(), 5u);  // A, B, C, the FILE, the summary
    EXPECT_EQ(lines[0]["warnings"], json::parse(R"([
        {"kind":"faces-left-out","count":1,"detail":"vertex index outside 0..2"}])"))
        << lines[0].dump();
    EXPECT_FALSE(lines[1].contains("warnings")) << lines[1].dump();
    EXPECT_EQ(lines[2]["warnings"][0]["kind"], "name-not-quoted") << lines[2].dump();
    EXPECT_EQ(lines[2]["warnings"][0]["detail"], ":name token C is not in quotes: the object is named ")
        << lines[2].dump();
    // The warnings of the log's lines: A's faces and C's name (C written as
    // _ is a rename, in its status and the renamed count).
    EXPECT_EQ(lines[4]["summary"]["warnings"], 2) << lines[4].dump();
    EXPECT_EQ(lines[2]["status"], "renamed") << lines[2].dump();
  }
}

// An object renamed and then not written (cut short) is no rename: the
// summary counts what the log's lines show, and no warning says it was
// written under the new name.
TEST(RunLog, RenamesAreCountedForWrittenObjectsOnly) {
  InTempDir tmp;
  write_file("r.sym", Cube("A") + Cube("A") + ":name \"A\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0");
  const Sym2ascResult r = Sym2asc({"--log", "run.log", "r.sym"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sym2asc: 1 file read, 2 objects written (1 renamed), 0 skipped, 0 kept, 0 warnings, 1 error"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\"A\" written to A-2.asc"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("written to A-3.asc"), std::string::npos) << r.err;
  int renamed = 0;
  for (const json& l : Lines("run.log"))
    if (l.contains("status") && l["status"] == "renamed") ++renamed;
  EXPECT_EQ(renamed, 1);
  EXPECT_EQ(Lines("run.log").back()["summary"]["renamed"], 1);
}

// A run ended by SIGTERM (or SIGUSR1, or any signal that ends it) says
// "interrupted" with the summary so far, and its log ends with that
// summary, a whole line, after every line written before.
TEST(RunLog, ASignalEndsTheLogWithTheSummarySoFar) {
  InTempDir tmp;
  std::string input;
  for (int i = 0; i < 200; ++i) {
    input += ":name \"S" + std::to_string(i) + "\" :body POLYHEDRON :description a 3000 b 1 :numbered-vertices (";
    for (int v = 1; v <= 3000; ++v) input += "(" + std::to_string(v) + " 1.5 2.5 " + std::to_string(v) + (v == 3000 ? "))" : ") ");
    input += " :numbered-faces-by-vertex ((1 1 2 3)))\n";
  }
  write_file("in.sym", input);
  const auto start = [] {
    std::filesystem::remove_all("out");
    std::filesystem::remove("run.log");
    std::filesystem::create_directory("out");
    return StartSym2asc(TARVOLEN_BINARY_DIR "/sym2asc", {"-o", "out", "--log", "run.log", "in.sym"}, "run.out",
                        "run.err");
  };
  // The moments of the signals are spread over the time of a whole run
  // (its objects are logged in batches, so the log shows progress late).
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitFor(start()), 0);
  const auto whole = std::chrono::steady_clock::now() - t0;
  int interrupted = 0;
  // Repeated: the signal may come to any thread at any moment of the run.
  for (int round = 0; round < 12 && interrupted < 4; ++round) {
    const pid_t p = start();
    ASSERT_GT(p, 0);
    std::this_thread::sleep_for(whole * (round % 6 + 1) / 8);
    const int sig = round % 2 ? SIGUSR1 : SIGTERM;
    ::kill(p, sig);
    const int status = WaitFor(p);
    if (!WIFSIGNALED(status)) continue;  // it ended first
    ++interrupted;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(read_file("run.log").back(), '\n') << "the summary is no whole line";
    const std::vector<json> lines = Lines("run.log");
    ASSERT_GE(lines.size(), 1u);
    // What standard error says is what the log's summary says.
    const json& s = lines.back()["summary"];
    const std::string err = read_file("run.err");
    const int read = s["files_read"], written = s["written"];
    EXPECT_NE(err.find("sym2asc: interrupted\nsym2asc: " + std::to_string(read) + (read == 1 ? " file" : " files") +
                       " read, " + std::to_string(written) + (written == 1 ? " object" : " objects") + " written"),
              std::string::npos)
        << err;
    int objects = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].contains("problems")) continue;  // the FILE's line, had it ended
      EXPECT_EQ(lines[i]["status"], "written") << lines[i].dump();
      ++objects;
    }
    EXPECT_EQ(s["interrupted"], true);
    EXPECT_EQ(s["status"], 128 + sig);
    EXPECT_EQ(s["written"], objects);
    // Every object counted was printed too: its result line went out with
    // its count.
    const std::string printed = read_file("run.out");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), objects) << printed;
  }
  EXPECT_GT(interrupted, 0) << "no run was ever interrupted: the test did not test";
}

// On a terminal, the progress line stays: each line that takes it off (a
// result, a warning) is followed at once by the progress line drawn again,
// so that the terminal shows it at any moment of a run.
TEST(RunLog, TheProgressLineIsDrawnAgainAfterEveryLineThatClearsIt) {
  InTempDir tmp;
  write_file("a.sym", Cube("A") + Cube("A") + Cube("B"));
  std::ostringstream both;  // standard output and error on one terminal
  ASSERT_EQ(tarvolen::sym2asc({"a.sym"}, both, both, true, false), 0);
  const std::string text = both.str();
  int lines = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size(); at = text.find('\n', at + 1)) {
    ++lines;
    EXPECT_EQ(text.compare(at + 1, 13, "\r\x1b[Ksym2asc: "), 0) << "after line " << lines << ": " << text;
  }
  EXPECT_GE(lines, 4) << text;  // three results and a warning (the rename), before the summary
}
