// The real sym2asc, several at once and interrupted: two runs writing into
// one directory never lose, half-write or replace each other's files, and a
// run ended by a signal leaves nothing behind that is not whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kSym2asc = TARVOLEN_BINARY_DIR "/sym2asc";

// An object of `n` vertices whose coordinates carry `seed`.
std::string Obj(const std::string& name, int n, int seed) {
  std::string s = ":name \"" + name + "\" :body POLYHEDRON :description a " + std::to_string(n) +
                  " b 1 :numbered-vertices (";
  for (int i = 1; i <= n; ++i)
    s += "(" + std::to_string(i) + " " + std::to_string(seed) + " " + std::to_string(i) + ".5 0" +
         (i == n ? "))" : ")") + "\n";
  return s + " :numbered-faces-by-vertex ((1 1 2 3)))\n";
}

pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  return StartSym2asc(kSym2asc, args, out, err);
}

int Wait(pid_t pid) { return WaitFor(pid); }

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// Two runs, no --force, share the names N10..N19. Each name ends up with
// one whole file, from the run that reported it written; the other run
// reports that object skipped. Repeated, since who comes first varies.
TEST(ConcurrentRuns, OverlappingNamesAreNeitherLostNorReplaced) {
  InTempDir tmp;
  std::string a, b;
  for (int i = 0; i < 20; ++i) a += Obj("N" + std::to_string(i), 3000, 1);
  for (int i = 10; i < 30; ++i) b += Obj("N" + std::to_string(i), 3000, 2);
  fs::create_directory("in");
  write_file("in/a.sym", a);
  write_file("in/b.sym", b);
  // The whole file of each object as each run writes it, made alone.
  std::map<std::string, std::string> want[2];
  for (int k = 0; k < 2; ++k) {
    fs::create_directory("ref");
    const pid_t p = Start({"-q", "-o", "ref", k == 0 ? "in/a.sym" : "in/b.sym"}, "/dev/null", "ref.err");
    ASSERT_EQ(Wait(p), 0);
    for (const auto& e : fs::directory_iterator("ref")) want[k][e.path().filename().string()] = read_file(e.path());
    fs::remove_all("ref");
  }
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all("out");
    fs::create_directory("out");
    const pid_t pa = Start({"-o", "out", "in/a.sym"}, "a.out", "a.err");
    const pid_t pb = Start({"-o", "out", "in/b.sym"}, "b.out", "b.err");
    ASSERT_GT(pa, 0);
    ASSERT_GT(pb, 0);
    const int sa = Wait(pa), sb = Wait(pb);
    ASSERT_TRUE(WIFEXITED(sa) && WIFEXITED(sb));
    const std::string out[2] = {read_file("a.out"), read_file("b.out")};
    const std::string err[2] = {read_file("a.err"), read_file("b.err")};
    for (int i = 0; i < 30; ++i) {
      const std::string n = "N" + std::to_string(i), file = n + ".asc";
      const std::string line = "\"" + n + "\" -> out/" + file + "\n";
      const bool in[2] = {i < 20, i >= 10};
      const bool wrote[2] = {out[0].find("in/a.sym: " + line) != std::string::npos,
                             out[1].find("in/b.sym: " + line) != std::string::npos};
      const bool skipped[2] = {err[0].find("object \"" + n + "\" skipped") != std::string::npos,
                               err[1].find("object \"" + n + "\" skipped") != std::string::npos};
      // Exactly one run wrote the name; each run told every object of its own.
      ASSERT_EQ(wrote[0] + wrote[1], 1) << n << "\n" << err[0] << err[1];
      for (int k = 0; k < 2; ++k) EXPECT_EQ(in[k], wrote[k] || skipped[k]) << n << " run " << k;
      ASSERT_TRUE(exists("out/" + file)) << file;
      EXPECT_EQ(read_file("out/" + file), want[wrote[0] ? 0 : 1].at(file)) << file;
    }
    EXPECT_EQ(Names("out").size(), 30u);  // nothing else: no hidden or partial file
    // A run that skipped anything says so in its status.
    EXPECT_EQ(WEXITSTATUS(sa), err[0].find("skipped:") != std::string::npos ? 1 : 0) << err[0];
    EXPECT_EQ(WEXITSTATUS(sb), err[1].find("skipped:") != std::string::npos ? 1 : 0) << err[1];
    if (HasFailure()) break;
  }
}

// SIGTERM at a random moment, repeated: every file left is whole (the
// bytes of an uninterrupted run), and no hidden file remains.
TEST(ConcurrentRuns, ASignalLeavesOnlyWholeFiles) {
  InTempDir tmp;
  std::string input;
  for (int i = 0; i < 40; ++i) input += Obj("S" + std::to_string(i), 4000, i);
  write_file("in.sym", input);
  fs::create_directory("ref");
  ASSERT_EQ(Wait(Start({"-q", "-o", "ref", "in.sym"}, "/dev/null", "ref.err")), 0);
  std::map<std::string, std::string> want;
  for (const auto& e : fs::directory_iterator("ref")) want[e.path().filename().string()] = read_file(e.path());
  ASSERT_EQ(Wait(Start({"-q", "-s", "all.asc", "in.sym"}, "/dev/null", "ref.err")), 0);
  const std::string want_all = read_file("all.asc");
  std::mt19937 rng(42);
  int interrupted = 0;
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all("out");
    fs::create_directory("out");
    for (const std::string single : {"", "all.asc"}) {
      std::vector<std::string> args{"-q", "-o", "out", "in.sym"};
      if (!single.empty()) args.insert(args.begin(), {"-s", single});
      const pid_t p = Start(args, "/dev/null", "run.err");
      ASSERT_GT(p, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
      ::kill(p, SIGTERM);
      const int status = Wait(p);
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        ++interrupted;
      }
      for (const auto& name : Names("out")) {
        EXPECT_NE(name[0], '.') << "hidden file left: " << name;
        if (name == "all.asc") continue;
        ASSERT_TRUE(want.count(name)) << name;
        EXPECT_EQ(read_file("out/" + name), want[name]) << name << " is not whole";
      }
      // The single file appears only once every object is in it.
      if (exists("out/all.asc")) {
        EXPECT_EQ(read_file("out/all.asc"), want_all);
      }
    }
  }
  EXPECT_GT(interrupted, 0) << "no run was ever interrupted: the test did not test";
}

namespace {

// Every file under `dir` with its bytes, by path relative to `dir`.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(dir)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) tree[e.path().lexically_relative(dir).string()] = read_file(e.path());
  return tree;
}

// "" when the trees are the same, else the names that differ (not the
// bytes: the files are large).
std::string Differences(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  std::string d;
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) d += "extra " + name + "; ";
    else if (want.at(name) != bytes) d += "differs " + name + "; ";
  for (const auto& [name, bytes] : want)
    if (!got.count(name)) d += "missing " + name + "; ";
  return d;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& files) {
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

}  // namespace

// The same FILEs converted in one run, in concurrent batches of --by-file
// in shuffled orders, and in a run stopped by SIGTERM at random moments and
// resumed with -n (without --by-file too): the trees are byte-identical.
// Repeated, since the batches' timing and the moment of the signal vary.
TEST(ConcurrentRuns, SplitAndResumedRunsConvergeOnOneRun) {
  InTempDir tmp;
  std::vector<std::string> files;
  for (int f = 0; f < 8; ++f) {
    // Names that repeat within a FILE and across FILEs.
    std::string text;
    for (const char* name : {"CUBE", "CUBE", "RING", "CUBE-2", "RING"}) text += Obj(name, 1500, f);
    const std::string dir = "arch/d" + std::to_string(f % 3);
    fs::create_directories(dir);
    files.push_back(dir + "/f" + std::to_string(f) + ".sym");
    write_file(files.back(), text);
  }
  const std::vector<std::string> by_file{"-q", "--by-file", "-t", "obj"}, flat{"-q", "-t", "obj"};
  fs::create_directory("one");
  fs::create_directory("flat");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(With(With(by_file, {"-o", "one"}), files), "/dev/null", "one.err")), 0) << read_file("one.err");
  // A signal lands anywhere within the time of a whole run.
  const int run_us = static_cast<int>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
  ASSERT_EQ(Wait(Start(With(With(flat, {"-o", "flat"}), files), "/dev/null", "flat.err")), 0);
  const auto one = Tree("one"), one_flat = Tree("flat");
  ASSERT_EQ(one.size(), 40u);
  ASSERT_EQ(one.count("arch/d0/f3/CUBE-2-2.obj"), 1u);
  ASSERT_EQ(one_flat.size(), 40u);

  std::mt19937 rng(7);
  int interrupted = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Two or three batches at once, each over a shuffled share of the FILEs.
    fs::remove_all("split");
    fs::create_directory("split");
    std::vector<std::string> order = files;
    std::shuffle(order.begin(), order.end(), rng);
    const std::size_t batches = 2 + round % 2;
    std::vector<pid_t> pids;
    for (std::size_t b = 0; b < batches; ++b) {
      std::vector<std::string> share;
      for (std::size_t i = b; i < order.size(); i += batches) share.push_back(order[i]);
      pids.push_back(Start(With(With(by_file, {"-o", "split"}), share), "/dev/null", "split.err"));
    }
    for (const pid_t p : pids) EXPECT_EQ(Wait(p), 0);
    EXPECT_EQ(Differences(Tree("split"), one), "");

    // Stopped at random moments, then resumed with -n until done.
    for (const bool folders : {true, false}) {
      fs::remove_all("resumed");
      fs::create_directory("resumed");
      const auto args = With(With(folders ? by_file : flat, {"-o", "resumed"}), files);
      for (int stop = 0; stop < 2; ++stop) {
        auto run = args;
        if (stop > 0) run.insert(run.begin(), "-n");
        const pid_t p = Start(run, "/dev/null", "resumed.err");
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, run_us)(rng)));
        ::kill(p, SIGTERM);
        if (WIFSIGNALED(Wait(p))) ++interrupted;
      }
      auto run = args;
      run.insert(run.begin(), "-n");
      EXPECT_EQ(WEXITSTATUS(Wait(Start(run, "/dev/null", "resumed.err"))), 0) << read_file("resumed.err");
      EXPECT_EQ(Differences(Tree("resumed"), folders ? one : one_flat), "") << (folders ? "--by-file" : "flat");
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(interrupted, 0) << "no run was ever interrupted: the test did not test";
}

namespace {

// The entries of `dir` whose names begin with '.': what a run hides.
std::vector<std::string> Hidden(const std::string& dir) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().filename().string());
  return hidden;
}

// A catalogue of the FILEs `in/<set>*.sym`, made alone into `dir`.
std::vector<std::string> CatalogArgs(const std::string& dir, const std::vector<std::string>& files) {
  std::vector<std::string> args{"-q", "--catalog", dir, "--size", "64"};
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

}  // namespace

// Two catalogues into one DIR at once, and a re-catalogue stopped by
// SIGTERM: DIR is always one run's whole catalogue, byte for byte, and
// nothing hidden is left beside it. Repeated: the timing varies.
TEST(ConcurrentRuns, CataloguesAreAlwaysOneRunsWholeCatalogue) {
  InTempDir tmp;
  fs::create_directory("in");
  std::vector<std::string> a, b;
  for (int f = 0; f < 4; ++f) {
    std::string ta, tb;
    for (int i = 0; i < 4; ++i) ta += Obj("A" + std::to_string(4 * f + i), 300, f);
    for (int i = 0; i < 6; ++i) tb += Obj("B" + std::to_string(6 * f + i), 300, f);
    a.push_back("in/a" + std::to_string(f) + ".sym");
    b.push_back("in/b" + std::to_string(f) + ".sym");
    write_file(a.back(), ta);
    write_file(b.back(), tb);
  }
  ASSERT_EQ(Wait(Start(CatalogArgs("refa", a), "/dev/null", "ref.err")), 0) << read_file("ref.err");
  ASSERT_EQ(Wait(Start(CatalogArgs("refb", b), "/dev/null", "ref.err")), 0);
  const auto ref_a = Tree("refa"), ref_b = Tree("refb");
  ASSERT_EQ(ref_a.size(), 35u);  // 16 pictures, their 16 views' data, view.js, index.html, info.json
  ASSERT_EQ(ref_b.size(), 51u);
  const auto one_of = [&](const std::map<std::string, std::string>& got) {
    return Differences(got, ref_a).empty() || Differences(got, ref_b).empty();
  };
  std::mt19937 rng(11);
  int interrupted = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all("cat");
    const pid_t pa = Start(CatalogArgs("cat", a), "/dev/null", "a.err");
    const pid_t pb = Start(CatalogArgs("cat", b), "/dev/null", "b.err");
    EXPECT_EQ(Wait(pa), 0) << read_file("a.err");
    EXPECT_EQ(Wait(pb), 0) << read_file("b.err");
    EXPECT_TRUE(one_of(Tree("cat")));
    EXPECT_EQ(Hidden("."), std::vector<std::string>{});
    // A re-catalogue stopped at a random moment: the old one or the new one.
    const pid_t p = Start(CatalogArgs("cat", round % 2 ? a : b), "/dev/null", "c.err");
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
    ::kill(p, SIGTERM);
    if (WIFSIGNALED(Wait(p))) ++interrupted;
    EXPECT_TRUE(one_of(Tree("cat")));
    EXPECT_EQ(Hidden("."), std::vector<std::string>{});
    if (HasFailure()) break;
  }
  EXPECT_GT(interrupted, 0) << "no run was ever interrupted: the test did not test";

  // A DIR that holds anything but a catalogue is never replaced.
  write_file("cat/notes.txt", "mine");
  EXPECT_EQ(WEXITSTATUS(Wait(Start(CatalogArgs("cat", a), "/dev/null", "d.err"))), 1);
  EXPECT_EQ(read_file("d.err"),
            "sym2asc: cat: holds notes.txt, which no catalogue of sym2asc holds: not replaced\n");
  EXPECT_EQ(read_file("cat/notes.txt"), "mine");
}

// Every signal that ends the process by default and can be caught, on
// both ways of writing a file (unnamed, and a hidden name where /proc is
// not there): the files left are whole, and no hidden file remains.
TEST(ConcurrentRuns, EveryTerminatingSignalLeavesOnlyWholeFiles) {
  InTempDir tmp;
  std::string input;
  for (int i = 0; i < 6; ++i) input += Obj("S" + std::to_string(i), 60000, i);
  write_file("in.sym", input);
  fs::create_directory("ref");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start({"-q", "-o", "ref", "in.sym"}, "/dev/null", "ref.err")), 0);
  const auto whole = std::chrono::steady_clock::now() - t0;
  const auto want = Tree("ref");
  const bool can_hide_proc = std::system("unshare -m -r sh -c 'mount -t tmpfs none /proc' 2>/dev/null") == 0;
  const std::string self = TARVOLEN_BINARY_DIR "/sym2asc";
  int runs = 0, interrupted = 0;
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    for (const bool hidden : {false, true}) {
      if (hidden && !can_hide_proc) continue;
      SCOPED_TRACE(std::string(strsignal(sig)) + (hidden ? ", hidden names" : ", unnamed files"));
      fs::remove_all("out");
      fs::create_directory("out");
      // unshare and sh exec into sym2asc: the process signalled is it.
      const pid_t p = hidden ? [&] {
        pid_t pid = -1;
        std::vector<std::string> args{"unshare", "-m", "-r", "sh", "-c",
                                      "mount -t tmpfs none /proc && exec \"$0\" -q -o out in.sym 2>run.err", self};
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), environ);
        return pid;
      }()
                             : Start({"-q", "-o", "out", "in.sym"}, "/dev/null", "run.err");
      ASSERT_GT(p, 0);
      // Signalled while a file is being written: under a hidden name once
      // one shows, else somewhere in the first half of a run's time.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      if (hidden) {
        while (Hidden("out").empty() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_FALSE(Hidden("out").empty()) << "no hidden name was ever seen";
      } else {
        std::this_thread::sleep_for(whole * (runs % 4 + 1) / 10);
      }
      ::kill(p, sig);
      const int status = Wait(p);
      // Ended by the signal, or (a run quicker than the signal) whole.
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), sig);
        ++interrupted;
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Tree("out").size(), want.size());
      }
      ++runs;
      EXPECT_EQ(Hidden("out"), std::vector<std::string>{});
      for (const auto& [name, bytes] : Tree("out")) EXPECT_TRUE(want.count(name) && want.at(name) == bytes) << name;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(interrupted, runs / 2) << "most runs ended before their signal: the test did not test";
}

// Hidden files of runs on this host that no longer exist are removed by
// the next run into their directory, with a message; others stay.
TEST(ConcurrentRuns, LeftoversOfDeadRunsAreRemoved) {
  InTempDir tmp;
  write_file("in.sym", Obj("L", 3, 1));
  fs::create_directory("out");
  const pid_t gone = Start({"--version"}, "/dev/null", "/dev/null");
  Wait(gone);  // a process id that no process has now
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string dead = ".L.asc.tarvolen-" + std::string(host) + "-" + std::to_string(gone) + "-a1B2c3";
  const std::string alive = ".L.asc.tarvolen-" + std::string(host) + "-" + std::to_string(::getpid()) + "-a1B2c3";
  const std::string other = ".L.asc.tarvolen-elsewhere-" + std::to_string(gone) + "-a1B2c3";
  for (const auto& n : {dead, alive, other}) write_file("out/" + n, "part");
  ASSERT_EQ(Wait(Start({"-q", "-o", "out", "in.sym"}, "/dev/null", "run.err")), 0);
  EXPECT_EQ(read_file("run.err"), "sym2asc: out/" + dead + ": removed, left by a run that no longer exists\n");
  auto hidden = Hidden("out");
  std::sort(hidden.begin(), hidden.end());
  auto kept = std::vector<std::string>{alive, other};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(hidden, kept);
}
