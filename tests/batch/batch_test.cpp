#include "batch/batch.hpp"
#include "convert/number.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.hpp"

using testing_support::exists;
using testing_support::InTempDir;
using testing_support::read_file;
using testing_support::write_file;

namespace {

const std::string kTri = " :body POLYHEDRON :description a 3 b 1 "
                         ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                         ":numbered-faces-by-vertex ((1 1 2 3))) ";

struct Result {
  int status;
  std::string out, err;
};

Result run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = tarvolen::sym2asc(args, out, err);
  return {status, out.str(), err.str()};
}

class Sym2asc : public ::testing::Test {
 protected:
  InTempDir tmp;
};

}  // namespace

TEST_F(Sym2asc, ConvertsTheWorkedExample) {
  auto r = run({TARVOLEN_SOURCE_DIR "/examples/box.sym"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\"BOX\" -> BOX.asc\n");
  EXPECT_EQ(read_file("BOX.asc"), read_file(TARVOLEN_SOURCE_DIR "/examples/BOX.asc"));
}

TEST_F(Sym2asc, ExitStatusesAndMessages) {
  write_file("a.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  write_file("cut.sym", ":name \"C\" :body POLYHEDRON :description");
  write_file("path.sym", ":name \"../x\"" + kTri);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err_has;
  } cases[] = {
      {"no arguments", {}, 2, "usage: sym2asc"},
      {"unknown option", {"--bogus", "a.sym"}, 2, "unknown option --bogus"},
      {"--single without a name", {"--single"}, 2, "usage: sym2asc"},
      {"missing input", {"missing.sym"}, 1, "sym2asc: missing.sym: cannot open: No such file"},
      {"directory input", {"."}, 1, "sym2asc: .: cannot open: Is a directory"},
      {"unexpected end", {"cut.sym"}, 1, "sym2asc: cut.sym: unexpected end of file"},
      {"derived name with a path", {"path.sym"}, 1, "which is not a plain file name"},
      {"quiet success", {"--quiet", "a.sym"}, 0, ""},
      {"existing output without --force", {"a.sym"}, 1, "sym2asc: a.sym: A.asc exists (use --force"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.err_has.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.name << ": " << r.err;
      if (c.status == 1) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      }
    }
  }
  EXPECT_FALSE(exists("../x.asc"));
}

TEST_F(Sym2asc, HelpAndVersionGoToStandardOutput) {
  auto h = run({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: sym2asc", 0), 0u);
  auto v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "sym2asc 1.0.0\n");
}

TEST_F(Sym2asc, ForceOverwritesOtherwiseNothingIsTouched) {
  write_file("a.sym", ":name \"A\"" + kTri);
  write_file("A.asc", "old");
  EXPECT_EQ(run({"a.sym"}).status, 1);
  EXPECT_EQ(read_file("A.asc"), "old");
  EXPECT_EQ(run({"--force", "a.sym"}).status, 0);
  EXPECT_NE(read_file("A.asc").find("Named object: \"A\""), std::string::npos);
}

TEST_F(Sym2asc, SingleFileTakesEveryObjectOfEveryFile) {
  write_file("a.sym", ":name \"A\"" + kTri + ":name \"B\"" + kTri);
  write_file("c.sym", ":name \"C\"" + kTri);
  auto r = run({"--single", "all.out", "a.sym", "c.sym"});
  EXPECT_EQ(r.status, 0);
  const std::string out = read_file("all.out");
  EXPECT_EQ(out.find("Ambient"), 0u);
  EXPECT_EQ(out.find("Ambient", 1), std::string::npos);
  EXPECT_NE(out.find("CA:1\r\n\r\nNamed object: \"B\""), std::string::npos);
  EXPECT_NE(out.find("CA:1\r\n\r\nNamed object: \"C\""), std::string::npos);
  EXPECT_FALSE(exists("A.asc"));
  // It exists now: refused without --force, replaced with it.
  EXPECT_EQ(run({"--single", "all.out", "c.sym"}).status, 1);
  EXPECT_EQ(read_file("all.out"), out);
  EXPECT_EQ(run({"--single=all.out", "--force", "c.sym"}).status, 0);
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
  std::filesystem::current_path("fast");
  EXPECT_EQ(run({"--quiet", "../in.sym"}).status, 0);
  std::filesystem::current_path("../exact");
  EXPECT_EQ(run({"--quiet", "--exact-numbers", "../in.sym"}).status, 0);
  std::filesystem::current_path("..");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator("fast")) {
    ++files;
    const std::string name = e.path().filename().string();
    ASSERT_EQ(read_file("fast/" + name), read_file("exact/" + name)) << name;
  }
  EXPECT_GT(files, 5);
}

TEST_F(Sym2asc, NamesFromTheInputCannotReachTheTerminalAsControlBytes) {
  write_file("a.sym", ":name \"E\x1b[2J\x9b\xc2\x9b\xc3\xa9\x07\"" + kTri +
                          ":name \"/\x1b]0;t\x07\"" + kTri);
  auto r = run({"a.sym"});
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << r.err;
  // Escaped where they stood; valid UTF-8 (the e-acute) kept.
  EXPECT_NE(r.err.find("\"E\\x1b[2J\\x9b\\xc2\\x9b\xc3\xa9\\x07\" -> E\\x1b[2J"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/\\x1b]0;t\\x07.asc, which is not a plain file name"), std::string::npos) << r.err;
  // The file itself keeps every byte.
  EXPECT_TRUE(exists("E\x1b[2J\x9b\xc2\x9b\xc3\xa9\x07.asc"));
}
