// Files at the edges of a run: one owner per output file, never an input,
// no leftovers, honest write errors, long number words.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "batch/batch.hpp"
#include "convert/pass/convert.hpp"
#include "support/scripted_ui.hpp"
#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

// A POLYHEDRON of `n` vertices (n >= 3) and one face, after ":name".
std::string Object(const std::string& name, int n) {
  std::string s = ":name \"" + name + "\" :body POLYHEDRON :description a " + std::to_string(n) +
                  " b 1 :numbered-vertices (";
  for (int i = 1; i <= n; ++i) {
    s += "(" + std::to_string(i) + " " + std::to_string(i) + ".25 -" + std::to_string(i) +
         ".5 0.125" + (i == n ? "))" : ")") + "\n";
  }
  s += " :numbered-faces-by-vertex ((1 1 2 3))) \n";
  return s;
}

// Lowers the file-size limit and ignores SIGXFSZ (a write past the limit
// then fails with EFBIG) until the end of its scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    struct rlimit lim = old_;
    lim.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    if (active_) ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  struct rlimit old_ {};
  bool active_ = false;
  void (*old_handler_)(int) = SIG_DFL;
};


}  // namespace

TEST(Edges, NoOutputIsEverOpenedOverAnInput) {
  const std::string two = Object("A", 3) + Object("B", 3);
  const std::string in_asc = Object("IN", 3);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;        // the whole of stderr
    const char* untouched;  // an input that must keep its bytes
  } cases[] = {
      {"--single over the input", {"--force", "--single", "a.sym", "a.sym"},
       "sym2asc: a.sym: is an input of this run\n", "a.sym"},
      {"--single over a hard link to the input", {"--force", "--single", "link.sym", "a.sym"},
       "sym2asc: link.sym: is an input of this run\n", "a.sym"},
      {"--single over a later input", {"--force", "--single", "IN.asc", "a.sym", "IN.asc"},
       "sym2asc: IN.asc: is an input of this run\n", "IN.asc"},
      {"object named after its own input", {"--force", "IN.asc"},
       "sym2asc: IN.asc:1: object \"IN\" skipped: IN.asc is an input of this run\n", "IN.asc"},
      {"object named after another input", {"--force", "a.sym", "B.asc"},
       "sym2asc: a.sym:5: object \"B\" skipped: B.asc is an input of this run\n", "B.asc"},
  };
  for (const auto& c : cases) {
    InTempDir tmp;
    write_file("a.sym", two);
    write_file("IN.asc", in_asc);
    write_file("B.asc", Object("Z", 3));
    ASSERT_EQ(::link("a.sym", "link.sym"), 0);
    const std::string before = read_file(c.untouched);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--quiet");
    const Sym2ascResult r = Sym2asc(args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(read_file(c.untouched), before) << c.name;
  }
}

TEST(Edges, OverwriteChoiceNeverEmptiesTheFileBeingConverted) {
  InTempDir tmp;
  const std::string input = Object("IN", 3);
  write_file("IN.asc", input);
  ScriptedUi ui;
  ui.keys = {'2', '2', '1'};  // overwrite (as a script may answer), again, then a new name
  ui.names = {"OUT"};
  EXPECT_EQ(tarvolen::convert("IN.asc", ui), 0);
  // The first question already says why: the name is the file being converted.
  EXPECT_EQ(ui.whys, (std::vector<tarvolen::OpenFailure>{tarvolen::OpenFailure::IsInput,
                                                          tarvolen::OpenFailure::IsInput,
                                                          tarvolen::OpenFailure::IsInput}));
  EXPECT_EQ(read_file("IN.asc"), input);
  EXPECT_NE(read_file("OUT.asc").find("Named object: \"IN\""), std::string::npos);
}

TEST(Edges, SingleFileIsCreatedOnlyOnceAnInputOpens) {
  InTempDir tmp;
  Sym2ascResult r = Sym2asc({"--single", "out.asc", "missing.sym"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists("out.asc"));
  // The next run is not blocked by a leftover.
  write_file("a.sym", Object("A", 3) + Object("B", 3));
  r = Sym2asc({"--single", "out.asc", "missing.sym", "a.sym"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "sym2asc: missing.sym: cannot open: No such file or directory\n"
            "sym2asc: 1 file read, 2 objects written (0 renamed), 0 skipped, 0 kept, 0 warnings, 1 error "
            "(in missing.sym)\n");
  EXPECT_EQ(r.out, "a.sym: \"A\" -> out.asc\na.sym: \"B\" -> out.asc\n");
  const std::string out = read_file("out.asc");
  EXPECT_NE(out.find("Named object: \"A\""), std::string::npos);
  EXPECT_NE(out.find("Named object: \"B\""), std::string::npos);
}

// Two objects of one name, the first large: even with --force the run
// never replaces its own file. Whatever the timing (the first file may
// still be written while the second is named), both are kept whole.
TEST(Edges, SameNameTwiceKeepsBothObjects) {
  InTempDir tmp;
  write_file("small.sym", Object("A", 3));
  write_file("large.sym", Object("A", 60000));
  ASSERT_EQ(Sym2asc({"--quiet", "small.sym"}).status, 0);
  const std::string small = read_file("A.asc");
  ASSERT_EQ(Sym2asc({"--quiet", "--force", "large.sym"}).status, 0);
  const std::string large = read_file("A.asc");
  write_file("in.sym", Object("A", 60000) + Object("A", 3));
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(::unlink("A.asc"), 0);
    ::unlink("A-2.asc");
    const Sym2ascResult r = Sym2asc({"--force", "in.sym"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, "in.sym: \"A\" -> A.asc\nin.sym: \"A\" -> A-2.asc\n");
    ASSERT_EQ(r.err,
              "sym2asc: in.sym:60002: \"A\" written to A-2.asc: A.asc went to an earlier object of this run\n"
              "sym2asc: 1 file read, 2 objects written (1 renamed), 0 skipped, 0 kept, 0 warnings, 0 errors\n");
    ASSERT_EQ(read_file("A.asc"), large) << "round " << i;
    ASSERT_EQ(read_file("A-2.asc"), small) << "round " << i;
  }
}

// A file-size limit stops the first of three objects: the failure names
// that file and nothing after it is created or reported.
TEST(Edges, WriteFailureNamesItsFileAndEndsTheRun) {
  InTempDir tmp;
  // A's file (about 1.1 MB) fails in its last buffers, written while it closes.
  write_file("in.sym", Object("A", 20000) + Object("B", 3) + Object("C", 3));
  write_file("other.sym", Object("D", 3));
  const FileSizeLimit limit(1 << 20);
  ASSERT_TRUE(limit.active());
  for (int i = 0; i < 20; ++i) {
    for (const char* f : {"A.asc", "B.asc", "C.asc", "D.asc"}) ::unlink(f);
    const Sym2ascResult r = Sym2asc({"--quiet", "in.sym", "other.sym"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sym2asc: in.sym: Unable to write file --> A.asc: File too large\n");
    EXPECT_FALSE(exists("B.asc") || exists("C.asc") || exists("D.asc")) << "round " << i;

    for (const char* f : {"A.asc", "B.asc", "C.asc"}) ::unlink(f);
    ScriptedUi ui;
    ui.keys = {'1'};  // separate files
    tarvolen::convert("in.sym", ui);
    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events.back(), "error Unable to write file --> A.asc");
    for (const auto& e : ui.events) EXPECT_EQ(e.find("complete"), std::string::npos) << e;
    EXPECT_FALSE(exists("B.asc") || exists("C.asc")) << "round " << i;
    if (HasFailure()) break;
  }
}

// The limit and the ignored SIGXFSZ end with their scope, whichever way the
// test leaves it: no later test runs limited.
static void FailInsideALimit() {
  const FileSizeLimit limit(1 << 20);
  ASSERT_TRUE(limit.active());
  struct rlimit during {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &during), 0);
  ASSERT_EQ(during.rlim_cur, rlim_t{1 << 20});
  ASSERT_TRUE(false) << "an assertion leaves the test early";
}

// The limit and the ignored SIGXFSZ end with their scope, also when an
// assertion returns early: no later test runs limited.
TEST(Edges, FileSizeLimitIsLiftedWhenAnAssertionLeavesEarly) {
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_FATAL_FAILURE(FailInsideALimit(), "an assertion leaves the test early");
  struct rlimit after {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  const auto handler = std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(handler, SIG_IGN);
  std::signal(SIGXFSZ, handler);
}

// Number words longer than the 64 KiB kept of a word are valued from all
// of their bytes: inside one block, and streamed byte by byte when a
// carriage return stands in them.
TEST(Edges, LongNumberWordsAreValuedWhole) {
  const std::string z(69999, '0');
  for (const std::string cr : {"", "\r"}) {
    InTempDir tmp;
    write_file("in.sym", ":name \"W\" :body POLYHEDRON :description a 1 b 1 :numbered-vertices ((1 1" +
                             z + cr + "e-69990 -" + z + "2.5" + cr + " " + z + cr + "7)) " +
                             ":numbered-faces-by-vertex ((1 " + z + cr + "5 -" + z + "3" + cr + " " +
                             z + cr + "4))) \n");
    ScriptedUi ui;
    EXPECT_EQ(tarvolen::convert("in.sym", ui), 0);
    const std::string out = read_file("W.asc");
    EXPECT_NE(out.find("Vertex 0:  X: 1000000000     Y: -2.5     Z: 7\r\n"), std::string::npos)
        << cr.size();
    EXPECT_NE(out.find("Face 0:    A:4 B:-4 C:3 AB:1"), std::string::npos) << cr.size();
  }
}
