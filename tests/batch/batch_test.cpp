/*
 * Runs sym2asc on small inputs in a temporary directory and compares what the user gets: the exit
 * status, the two output streams and the files on disk. The command line is checked by a table
 * whose rows each start from a new directory with the same inputs, so no row sees another's
 * output. The other tests take their directory from a shared fixture and go step by step through
 * overwriting, single files, the two ways of handling numbers, and control bytes in names.
 */
#include "batch/batch.hpp"
#include "convert/read/number.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using testing_support::exists;
using testing_support::InTempDir;
using testing_support::read_file;
using testing_support::write_file;

namespace {

const std::string kTri = " :body POLYHEDRON :description a 3 b 1 "
                         ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                         ":numbered-faces-by-vertex ((1 1 2 3))) ";


// Every file below the current directory, sorted.
std::vector<std::string> Listing() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    if (e.is_regular_file()) out.push_back(e.path().lexically_relative(".").string());
  // A directory is walked in no fixed order, so the result is sorted; the file names expected in
  // the table must be in sorted order too.
  std::sort(out.begin(), out.end());
  return out;
}

// The directory is made before a test's body and destroyed after it. The class shares its name
// with the helper that runs the program, so the tests must write testing_support::Sym2asc; plain
// Sym2asc would mean this class.
class Sym2asc : public ::testing::Test {
 protected:
  InTempDir tmp;
};

}  // namespace

TEST_F(Sym2asc, ConvertsTheWorkedExample) {
  // The input is reached by its path, yet BOX.asc lands in the working directory, and the result
  // line repeats the FILE as it was given.
  auto r = testing_support::Sym2asc({TARVOLEN_SOURCE_DIR "/examples/box.sym"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, TARVOLEN_SOURCE_DIR "/examples/box.sym: \"BOX\" -> BOX.asc\n");
  EXPECT_EQ(read_file("BOX.asc"), read_file(TARVOLEN_SOURCE_DIR "/examples/BOX.asc"));
}

// The command line: each option and combination, usage errors, and what
// goes to standard output (results) and to standard error (the rest).
TEST(Sym2ascCommandLine, OptionsStatusesAndStreams) {
  const std::string try_help = "Try 'sym2asc --help' for more information.\n";
  const std::string usage =
      "usage: sym2asc [-fnqhV] [-t FORMAT] [-s NAME] [-o DIR] [--by-file] [--up AXIS]\n"
      "               [--size N] [--view AZ,EL] [-j N] [--keep-partial]\n"
      "               [--quiet-renames] [--log FILE] [--exact-numbers] FILE...\n"
      "       sym2asc --info [--json] FILE...\n"
      "       sym2asc --catalog DIR [-q] [--up AXIS] [--size N] [--view AZ,EL] [-j N]\n"
      "               FILE...\n";
  const std::string two_written =
      "sym2asc: 1 file read, 2 objects written (0 renamed), 0 skipped, 0 kept, 0 warnings, 0 errors\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    // 2 for a command line that is refused, 1 for a run that meets an error, 0 otherwise. No row
    // with 1 or 2 allows a new file.
    int status;
    std::string out;      // all of standard output ("*" for: anything)
    std::string err_has;  // part of standard error ("" for: nothing at all)
    std::vector<std::string> files;  // written, besides the inputs
  } cases[] = {
      {"no arguments", {}, 2, "", "sym2asc: no input file\n" + usage + try_help, {}},
      {"unknown long option", {"--bogus", "a.sym"}, 2, "", "sym2asc: unrecognized option '--bogus'\n" + usage, {}},
      {"unknown short option", {"a.sym", "-x"}, 2, "", "sym2asc: invalid option -- 'x'\n", {}},
      {"a control sequence in an option is escaped", {"--\x1b]0;x\a", "a.sym"}, 2, "",
       "sym2asc: unrecognized option '--\\x1b]0;x\\x07'\n", {}},
      {"-s without a name", {"a.sym", "-s"}, 2, "", "sym2asc: option requires an argument -- 's'\n", {}},
      {"--single without a name", {"a.sym", "--single"}, 2, "", "option '--single' requires an argument", {}},
      {"--single= empty", {"--single=", "a.sym"}, 2, "", "--single needs a file name\n" + usage + try_help, {}},
      {"--view takes two angles", {"-t", "png", "--view", "10", "a.sym"}, 2, "",
       "sym2asc: --view takes AZIMUTH,ELEVATION in degrees (elevation -90 to 90), not '10'\n", {}},
      {"--view's elevation within -90..90", {"-t", "png", "--view", "0,90.5", "a.sym"}, 2, "",
       "not '0,90.5'\n", {}},
      {"--view goes with pictures", {"--view", "0,90", "a.sym"}, 2, "",
       "sym2asc: --view goes with -t png or --catalog\n", {}},
      {"--view from above", {"-q", "-t", "png", "--size", "16", "--view", "0,90", "a.sym"}, 0, "", "",
       {"A.png", "B.png"}},
      {"version", {"-V"}, 0, "sym2asc 1.0.0\n", "", {}},
      {"help", {"a.sym", "--help"}, 0, "*", "", {}},
      {"results on standard output, the summary on standard error", {"a.sym"}, 0,
       "a.sym: \"A\" -> A.asc\na.sym: \"B\" -> B.asc\n", two_written, {"A.asc", "B.asc"}},
      {"short options combine, after the FILE too", {"a.sym", "-qf"}, 0, "", "", {"A.asc", "B.asc"}},
      {"-- ends the options", {"--", "-q"}, 1, "", "sym2asc: -q: cannot open: No such file or directory\n", {}},
      {"single file", {"-s", "all.asc", "a.sym"}, 0, "a.sym: \"A\" -> all.asc\na.sym: \"B\" -> all.asc\n", two_written,
       {"all.asc"}},
      {"output directory", {"--output-dir", "out", "a.sym"}, 0,
       "a.sym: \"A\" -> out/A.asc\na.sym: \"B\" -> out/B.asc\n", two_written, {"out/A.asc", "out/B.asc"}},
      {"--by-file: a folder per FILE, made as needed", {"--by-file", "-qo", "out", "./a.sym", "sub/b.sym"}, 0, "",
       "", {"out/a/A.asc", "out/a/B.asc", "out/sub/b/A.asc", "out/sub/b/B.asc"}},
      {"--by-file refuses a FILE above the output directory", {"--by-file", "sub/../a.sym"}, 2, "",
       "sym2asc: --by-file: 'sub/../a.sym' names a folder outside the output directory ('..')\n", {}},
      {"--by-file takes no -s", {"--by-file", "-s", "all.asc", "a.sym"}, 2, "",
       "sym2asc: --by-file makes a folder per FILE: it takes no -s\n", {}},
      {"-n and -f exclude each other", {"-nf", "a.sym"}, 2, "", "--force and --no-clobber exclude each other", {}},
      {"-t against the extension of -s", {"-t", "obj", "-s", "all.ply", "a.sym"}, 2, "",
       "sym2asc: --format obj writes .obj files, but --single all.ply names a .ply file\n", {}},
      {"output directory takes a relative single file", {"-o", "out/", "-qs", "all.asc", "a.sym"}, 0, "", "",
       {"out/all.asc"}},
      {"a missing output directory is made, with its parents", {"-q", "-o", "new/dir/", "a.sym"}, 0, "", "",
       {"new/dir/A.asc", "new/dir/B.asc"}},
      {"an output directory that is a file", {"-o", "a.sym/x", "a.sym"}, 1, "", "sym2asc: a.sym: Not a directory\n", {}},
      {"missing input", {"missing.sym"}, 1, "", "sym2asc: missing.sym: cannot open: No such file or directory\n", {}},
      {"directory input", {"."}, 1, "", "sym2asc: .: cannot open: Is a directory\n", {}},
      {"unexpected end", {"cut.sym"}, 1, "",
       "sym2asc: cut.sym:1: unexpected end of file in object \"C\" (begun at line 1); C.asc not written", {}},
      {"a derived name with a path is made a plain name", {"path.sym"}, 0, "path.sym: \"../x\" -> _.._x.asc\n",
       "sym2asc: path.sym:1: \"../x\" written to _.._x.asc: its name holds '/', '\\', ':' or control characters; "
       "its name begins with '.'\n",
       {"_.._x.asc"}},
      {"no POLYHEDRON: an error", {"groups.sym"}, 1, "",
       "sym2asc: groups.sym: no POLYHEDRON body found (1 GROUP)\n", {}},
      {"no POLYHEDRON, quiet: still told", {"-q", "groups.sym"}, 1, "",
       "sym2asc: groups.sym: no POLYHEDRON body found (1 GROUP)\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InTempDir tmp;
    write_file("a.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
    write_file("old.sym", ":name \"A\"" + kTri);
    write_file("cut.sym", ":name \"C\" :body POLYHEDRON :description");
    // Two rules apply to this one name: the slash becomes '_' and the leading dot gets a '_'
    // before it, so ../x gives _.._x.asc. The message lists both reasons.
    write_file("path.sym", ":name \"../x\"" + kTri);
    std::filesystem::create_directory("sub");
    // The same names as in a.sym, so that with --by-file only the folders out/a and out/sub/b tell
    // the files apart, and no name gets a number.
    write_file("sub/b.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
    write_file("groups.sym", ":name \"G\" :body GROUP");
    std::filesystem::create_directory("out");
    // Taken once the inputs stand and before the run, so that the difference is what the run made.
    // Folders are not listed; a new one shows only by the files in it.
    const auto before = Listing();
    auto r = testing_support::Sym2asc(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.out != "*") {
      EXPECT_EQ(r.out, c.out);
    }
    // Needs a branch of its own: find("") gives 0 on any text, so an empty part would pass
    // whatever was said.
    if (c.err_has.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    auto written = Listing();
    for (const auto& f : before) std::erase(written, f);
    EXPECT_EQ(written, c.files);
  }
}

TEST_F(Sym2asc, HelpAndVersionGoToStandardOutput) {
  auto h = testing_support::Sym2asc({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: sym2asc", 0), 0u);
  // Every option in it, and no line wider than a terminal's 80 columns.
  auto list = testing_support::Sym2asc({"--list-options"});
  std::istringstream options(list.out), lines(h.out);
  int named = 0;
  // Only the part of the line before the tab is looked up, or the whole line if it has no tab. The
  // space added keeps a longer option that begins the same way from standing in for a shorter one.
  for (std::string line; std::getline(options, line); ++named)
    EXPECT_NE(h.out.find(line.substr(0, line.find('\t')) + " "), std::string::npos) << line;
  // An empty list would pass the loop above without one check, hence the lower bound.
  EXPECT_GT(named, 20);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  auto v = testing_support::Sym2asc({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "sym2asc 1.0.0\n");
}

TEST_F(Sym2asc, ForceOverwritesOtherwiseNothingIsTouched) {
  write_file("a.sym", ":name \"A\"" + kTri);
  write_file("A.asc", "old");
  EXPECT_EQ(testing_support::Sym2asc({"a.sym"}).status, 1);
  EXPECT_EQ(read_file("A.asc"), "old");
  EXPECT_EQ(testing_support::Sym2asc({"--force", "a.sym"}).status, 0);
  EXPECT_NE(read_file("A.asc").find("Named object: \"A\""), std::string::npos);
}

TEST_F(Sym2asc, SingleFileTakesEveryObjectOfEveryFile) {
  write_file("a.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  write_file("c.sym", ":name \"C\"" + kTri);
  auto r = testing_support::Sym2asc({"--single", "all.out", "a.sym", "c.sym"});
  EXPECT_EQ(r.status, 0);
  const std::string out = read_file("all.out");
  EXPECT_EQ(out.find("Ambient"), 0u);
  // Searching from 1 passes over the header just found at 0: three objects from two files share
  // one header.
  EXPECT_EQ(out.find("Ambient", 1), std::string::npos);
  // CA:1 ends the last face of the object before, so this pins the join: one blank line, then the
  // next name. It is the same within a file (B) and across files (C).
  EXPECT_NE(out.find("CA:1\r\n\r\nNamed object: \"B\""), std::string::npos);
  EXPECT_NE(out.find("CA:1\r\n\r\nNamed object: \"C\""), std::string::npos);
  EXPECT_FALSE(exists("A.asc"));
  // It exists now: refused without --force, replaced with it.
  EXPECT_EQ(testing_support::Sym2asc({"--single", "all.out", "c.sym"}).status, 1);
  EXPECT_EQ(read_file("all.out"), out);
  EXPECT_EQ(testing_support::Sym2asc({"--single=all.out", "--force", "c.sym"}).status, 0);
  // A came from the first run only, so its absence shows that --force replaces the file and does
  // not append to it.
  EXPECT_EQ(read_file("all.out").find("Named object: \"A\""), std::string::npos);
}

TEST_F(Sym2asc, FastPathWritesTheSameBytesAsTheExactRule) {
  // A generated file: thousands of entries with negative values, exponents,
  // integers, GROUP bodies.
  const std::string gen = std::string(TARVOLEN_BINARY_DIR "/bench/gen_sym");
  if (!exists(gen)) GTEST_SKIP() << "generator not built";
  ASSERT_EQ(std::system((gen + " 2 in.sym --vertices 3000").c_str()), 0);
  std::filesystem::create_directory("fast");
  std::filesystem::create_directory("exact");
  // Both runs write the same names into the working directory, so each gets a folder of its own to
  // run in; the input is ../in.sym from either.
  std::filesystem::current_path("fast");
  EXPECT_EQ(testing_support::Sym2asc({"--quiet", "../in.sym"}).status, 0);
  std::filesystem::current_path("../exact");
  EXPECT_EQ(testing_support::Sym2asc({"--quiet", "--exact-numbers", "../in.sym"}).status, 0);
  std::filesystem::current_path("..");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator("fast")) {
    ++files;
    const std::string name = e.path().filename().string();
    ASSERT_EQ(read_file("fast/" + name), read_file("exact/" + name)) << name;
  }
  // With no files the loop would compare nothing and pass; the bound makes sure that there was
  // something to compare.
  EXPECT_GT(files, 5);
}

TEST_F(Sym2asc, NamesFromTheInputCannotReachTheTerminalAsControlBytes) {
  // The first name mixes several kinds of byte: escape (1b), a lone 9b, the same control as two
  // bytes of UTF-8 (c2 9b), a printable character (c3 a9) and bell (07). The second starts with a
  // slash, which must be replaced as well.
  write_file("a.sym", ":name \"E\x1b[2J\x9b\xc2\x9b\xc3\xa9\x07\"" + kTri +
                          ":name \"/\x1b]0;t\x07\"" + kTri);
  auto r = testing_support::Sym2asc({"a.sym"});
  for (const std::string& text : {r.out, r.err}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    // This searches bytes, so it finds a lone 9b as well as one inside c2 9b.
    EXPECT_EQ(text.find('\x9b'), std::string::npos) << text;
  }
  // Escaped where they stood; valid UTF-8 (the e-acute) kept.
  EXPECT_NE(r.out.find("a.sym: \"E\\x1b[2J\\x9b\\xc2\\x9b\xc3\xa9\\x07\" -> E_[2J\\x9b_\xc3\xa9_.asc\n"), std::string::npos)
      << r.out;
  // The slash and the escape each become '_', hence two in front, and the bell gives the one at
  // the end.
  EXPECT_NE(r.out.find("a.sym: \"/\\x1b]0;t\\x07\" -> __]0;t_.asc\n"), std::string::npos) << r.out;
  // The files' names hold no control character; other bytes are kept.
  EXPECT_TRUE(exists("E_[2J\x9b_\xc3\xa9_.asc"));
  EXPECT_TRUE(exists("__]0;t_.asc"));
}
