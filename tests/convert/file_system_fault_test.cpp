// Files and directories on file systems that answer otherwise than a local
// one: entries that cannot be removed, directory listings without types
// (DT_UNKNOWN, as XFS without ftype and some NFS and FUSE set-ups give),
// no RENAME_EXCHANGE, a flush or a name that fails. This program puts its own
// getdents64, unlinkat, renameat2, rename, linkat, fdatasync and syncfs in front of the C
// library's, each passing the call on unless a test asks for the fault.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "convert/files/atomic_file.hpp"
#include "convert/files/out_file.hpp"
#include "support/temp_dir.hpp"

namespace {

std::atomic<bool> g_unknown_types{false};     // listings give every entry as DT_UNKNOWN
std::atomic<bool> g_refuse_png{false};        // unlinking a *.png fails with EACCES
std::atomic<bool> g_no_exchange{false};       // renameat2(RENAME_EXCHANGE) fails with EINVAL
std::atomic<bool> g_named_meanwhile{false};   // an exchange that finds nothing: another run names the target
std::atomic<bool> g_signal_after_aside{false};  // a rename to a hidden name raises SIGUSR1 after it
std::atomic<int> g_fail_syncs{0};             // this many fdatasync calls fail with EIO
std::atomic<bool> g_no_unnamed{false};        // open(O_TMPFILE) fails with EOPNOTSUPP
std::atomic<bool> g_hold_syncs{false};        // fdatasync waits while this is set
std::atomic<bool> g_sync_waiting{false};      // a flush waits (g_hold_syncs)
std::atomic<bool> g_fail_links{false};        // linkat fails with EIO
std::atomic<int> g_syncfs_ms{-1};             // syncfs takes this long instead (0: returns at once)
std::atomic<int> g_syncfs_calls{0};           // syncfs calls so far

bool EndsWith(const char* s, const char* end) {
  const std::size_t n = std::strlen(s), m = std::strlen(end);
  return n >= m && std::strcmp(s + n - m, end) == 0;
}

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buf, size_t n) {
  const long r = ::syscall(SYS_getdents64, fd, buf, n);
  if (r > 0 && g_unknown_types)
    for (long off = 0; off < r;) {
      auto* d = reinterpret_cast<struct dirent64*>(static_cast<char*>(buf) + off);
      d->d_type = DT_UNKNOWN;
      off += d->d_reclen;
    }
  return r;
}

extern "C" int unlinkat(int at, const char* path, int flags) {
  if (g_refuse_png && flags == 0 && EndsWith(path, ".png")) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_unlinkat, at, path, flags));
}

extern "C" int linkat(int from_at, const char* from, int to_at, const char* to, int flags) {
  if (g_fail_links) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, from_at, from, to_at, to, flags));
}

extern "C" int renameat2(int from_at, const char* from, int to_at, const char* to, unsigned flags) {
  if (g_no_exchange && (flags & RENAME_EXCHANGE) != 0) {
    errno = EINVAL;
    return -1;
  }
  const int r = static_cast<int>(::syscall(SYS_renameat2, from_at, from, to_at, to, flags));
  if (r != 0 && errno == ENOENT && (flags & RENAME_EXCHANGE) != 0 && g_named_meanwhile.exchange(false)) {
    // Another run's catalogue takes the name just after the exchange found none.
    ::mkdirat(to_at, to, 0777);
    testing_support::write_file(std::string(to) + "/index.html", "other");
    errno = ENOENT;
  }
  return r;
}

extern "C" int rename(const char* from, const char* to) {
  const int r = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
  if (r == 0 && g_signal_after_aside && std::strstr(to, ".tarvolen-") != nullptr) {
    g_signal_after_aside = false;
    ::raise(SIGUSR1);
  }
  return r;
}

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (g_no_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// A flush held or failed as asked; `call` makes it.
template <class Call>
int Flush(Call call) {
  if (g_hold_syncs) {
    g_sync_waiting = true;
    while (g_hold_syncs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (g_fail_syncs.load() > 0) {
    --g_fail_syncs;
    errno = EIO;
    return -1;
  }
  return call();
}

// A file's flush, and a batch's (one syncfs for several files).
extern "C" int fdatasync(int fd) {
  return Flush([fd] { return static_cast<int>(::syscall(SYS_fdatasync, fd)); });
}
extern "C" int syncfs(int fd) {
  ++g_syncfs_calls;
  if (const int ms = g_syncfs_ms; ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
  return Flush([fd] { return static_cast<int>(::syscall(SYS_syncfs, fd)); });
}

using namespace testing_support;
namespace fs = std::filesystem;

namespace tarvolen {
namespace {

// A pending catalogue-like directory: pictures/ with two pictures, and a
// folder in a folder.
PendingDirectory MakeTree(const std::string& final_name) {
  PendingDirectory d;
  int e = 0;
  EXPECT_TRUE(OpenPendingDirectory(final_name, d, e)) << e;
  fs::create_directories(d.hidden + "/pictures/deeper");
  for (const char* f : {"/pictures/1-1.png", "/pictures/1-2.png", "/pictures/deeper/x", "/index.html"})
    write_file(d.hidden + f, "bytes");
  return d;
}

// Runs `f` on a thread of its own; false when it has not ended within 20 s
// (the thread is left to end once the fault is taken away).
template <class F>
bool EndsInTime(F f) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([f, done] {
    f();
    done->set_value();
  }).detach();
  return ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// The names are made in the test's folder, so no other test's names count.
std::size_t HiddenNamesIn(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tarvolen-") != std::string::npos) ++n;
  return n;
}

// Listed with types or without, a tree is removed whole: a folder listed as
// DT_UNKNOWN is entered, not unlinked as a file and left.
TEST(FileSystemFault, TreesAreRemovedWholeWhateverTypesTheListingGives) {
  for (const bool unknown : {false, true}) {
    InTempDir tmp;
    g_unknown_types = unknown;
    PendingDirectory d = MakeTree("cat");
    const std::string hidden = d.hidden;
    DiscardPendingDirectory(d);
    g_unknown_types = false;
    EXPECT_FALSE(fs::exists(hidden)) << (unknown ? "DT_UNKNOWN" : "typed");
    EXPECT_EQ(HiddenNamesIn("."), 0u);
  }
}

// Pictures that cannot be removed (a folder without the right to): the
// removal ends, leaving them, and so does a signal's sweep over it.
TEST(FileSystemFault, RemovingATreeEndsWhenEntriesCannotBeRemoved) {
  InTempDir tmp;
  for (const bool unknown : {false, true}) {
    g_unknown_types = unknown;
    PendingDirectory d = MakeTree(unknown ? "cat2" : "cat1");
    g_refuse_png = true;
    EXPECT_TRUE(EndsInTime([] { RemovePendingNames(); })) << "a signal's sweep never ends";
    const std::string hidden = d.hidden;
    EXPECT_TRUE(EndsInTime([hidden] {
      PendingDirectory copy{"", hidden, -1};
      DiscardPendingDirectory(copy);
    }))
        << "the removal never ends";
    DiscardPendingDirectory(d);
    g_refuse_png = false;
    g_unknown_types = false;
    EXPECT_TRUE(fs::exists(hidden + "/pictures/1-1.png"));
    EXPECT_FALSE(fs::exists(hidden + "/pictures/deeper")) << "what could be removed was not";
    fs::remove_all(hidden);
  }
}

// Without RENAME_EXCHANGE the old catalogue is moved aside before the new
// one is named. A signal between the two renames (its handler removes every
// pending hidden name) waits until both are done: one catalogue always
// stands, the new one.
TEST(FileSystemFault, ASignalBetweenTheFallbacksRenamesLeavesTheNewCatalogue) {
  InTempDir tmp;
  fs::create_directory("cat");
  write_file("cat/index.html", "old");
  PendingDirectory d = MakeTree("cat");
  write_file(d.hidden + "/index.html", "new");
  struct sigaction sa {}, old {};
  sa.sa_handler = [](int) { RemovePendingNames(); };
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  g_no_exchange = true;
  g_signal_after_aside = true;
  const int e = CommitPendingDirectory(d);
  g_no_exchange = false;
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_FALSE(g_signal_after_aside) << "the fallback was not taken";
  EXPECT_EQ(e, 0);
  EXPECT_EQ(read_file("cat/index.html"), "new");
  EXPECT_EQ(HiddenNamesIn("."), 0u);
}

// A new catalogue is named where nothing stood: without RENAME_EXCHANGE
// (a first catalogue), and when another run names its catalogue between
// our exchange, which found nothing, and our rename (the exchange is tried
// again, with that one: the directory is one run's whole catalogue either
// way).
TEST(FileSystemFault, ACatalogueIsNamedWhereNothingOrAnotherRunsStands) {
  for (std::atomic<bool>* fault : {&g_no_exchange, &g_named_meanwhile}) {
    SCOPED_TRACE(fault == &g_no_exchange ? "no exchange" : "named meanwhile");
    InTempDir tmp;
    PendingDirectory d = MakeTree("cat");
    write_file(d.hidden + "/index.html", "new");
    *fault = true;
    const int e = CommitPendingDirectory(d);
    if (fault == &g_named_meanwhile) {
      EXPECT_FALSE(g_named_meanwhile) << "the other run never came";
    }
    g_no_exchange = g_named_meanwhile = false;
    EXPECT_EQ(e, 0) << std::strerror(e);
    EXPECT_EQ(read_file("cat/index.html"), "new");
    EXPECT_EQ(HiddenNamesIn("."), 0u);
  }
}

// A hidden name made after a signal's sweep (the process is ending) is
// taken back by its maker: nothing stays. In a child, since the process
// cannot go on making names afterwards.
TEST(FileSystemFault, AHiddenNameMadeAfterTheSweepIsTakenBack) {
  InTempDir tmp;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EndWithoutPendingNames();
    PendingFile f;
    PendingDirectory d;
    int e = 0;
    const bool file_made = OpenPendingHidden("out.asc", f, e);
    const bool dir_made = OpenPendingDirectory("cat", d, e);
    ::_exit(file_made || dir_made || e != EINTR ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a name was made after the sweep";
  EXPECT_EQ(HiddenNamesIn("."), 0u);
}

// A batch whose first file cannot be flushed: no later file of it is named
// (each would be a name over bytes not known to be on the disk). The
// batch's syncfs fails, then the first file's own flush.
TEST(FileSystemFault, NothingOfABatchIsNamedAfterAFlushFails) {
  InTempDir tmp;
  OutFile out;
  g_fail_syncs = 2;
  for (int i = 0; i < 4; ++i) {
    out.queue_open("f" + std::to_string(i) + ".asc", false);
    out.put("bytes\r\n");
    out.queue_close();
  }
  std::vector<OutFile::Outcome::Kind> kinds;
  for (OutFile::Outcome o; out.next_outcome(o, true);) kinds.push_back(o.kind);
  g_fail_syncs = 0;
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], OutFile::Outcome::WriteFailed);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(kinds[i], OutFile::Outcome::Skipped) << i;
    EXPECT_FALSE(fs::exists("f" + std::to_string(i) + ".asc")) << i;
  }
  EXPECT_FALSE(fs::exists("f0.asc"));
}

// A name that fails for good (an I/O error) stops the writer while it
// writes the next files: none of them is named, and each is told. Rounds
// of different sizes meet the writer at different points of its work.
TEST(FileSystemFault, ANameFailingForGoodStopsTheWriterWhereverItIs) {
  for (int round = 0; round < 20; ++round) {
    InTempDir tmp;
    const std::string bytes(4096 + static_cast<std::size_t>(round) * 7919, 'x');
    OutFile out;
    for (int i = 0; i < 60; ++i) {
      out.queue_open("f" + std::to_string(i) + ".asc", false);
      out.put(bytes);
      out.queue_close();
    }
    OutFile::Outcome o;
    g_fail_links = true;
    ASSERT_TRUE(out.next_outcome(o, true));
    g_fail_links = false;
    EXPECT_EQ(o.kind, OutFile::Outcome::WriteFailed);
    int told = 1;
    for (; out.next_outcome(o, true); ++told) EXPECT_NE(o.kind, OutFile::Outcome::Written) << o.name;
    EXPECT_EQ(told, 60);
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(fs::exists("f" + std::to_string(i) + ".asc")) << round << " " << i;
  }
}

// A batch's flush that is dear against the time the batch took to fill (a
// busy disk) makes the next batches larger: fewer flushes. Flushes that
// cost nothing (tmpfs) keep them small, so that names come soon.
TEST(FileSystemFault, DearFlushesMakeLargerBatchesAndCheapOnesKeepThemSmall) {
  const int n = 600;
  for (const int ms : {20, 0}) {
    SCOPED_TRACE("a flush of " + std::to_string(ms) + " ms");
    InTempDir tmp;
    g_syncfs_ms = ms;
    g_syncfs_calls = 0;
    int written = 0;
    {
      OutFile out;
      // As a run does: the outcomes known are taken after each close.
      const auto take = [&](bool wait) {
        for (OutFile::Outcome o; out.next_outcome(o, wait);) written += o.kind == OutFile::Outcome::Written;
      };
      for (int i = 0; i < n; ++i) {
        out.queue_open("f" + std::to_string(i) + ".asc", false);
        out.put("bytes\r\n");
        out.queue_close();
        take(false);
      }
      take(true);
    }
    g_syncfs_ms = -1;
    EXPECT_EQ(written, n);
    // Batches of FileWriter::kFirstBatch would flush n / 32 = 18 times;
    // doubling from there, 5 flushes cover the 600 files.
    if (ms > 0) {
      EXPECT_LE(g_syncfs_calls.load(), 8);
    } else {
      EXPECT_GE(g_syncfs_calls.load(), 10);
    }
  }
}

// Where files cannot be unnamed, each one waits for its name under a
// hidden one: a whole batch of them, and a catalogue besides, are each
// found by a signal's sweep while the batch waits for its flush.
TEST(FileSystemFault, ASignalsSweepFindsEveryHiddenFileOfAFullBatch) {
  InTempDir tmp;
  g_no_unnamed = true;
  PendingDirectory cat;
  int e = 0;
  ASSERT_TRUE(OpenPendingDirectory("cat", cat, e)) << e;
  g_sync_waiting = false;
  g_hold_syncs = true;
  OutFile out;
  std::thread queue([&] {
    for (int i = 0; i < static_cast<int>(FileWriter::kFirstBatch) + 68; ++i) {
      out.queue_open("f" + std::to_string(i) + ".asc", false);
      out.put("bytes\r\n");
      out.queue_close();
    }
  });
  for (int i = 0; i < 20000 && !g_sync_waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(g_sync_waiting) << "no batch was named";
  static std::size_t swept;
  swept = 0;
  ForEachPendingName([](const char*, bool) { ++swept; });
  const std::size_t hidden = HiddenNamesIn(".");
  g_hold_syncs = false;
  queue.join();
  for (OutFile::Outcome o; out.next_outcome(o, true);) EXPECT_EQ(o.kind, OutFile::Outcome::Written) << o.name;
  g_no_unnamed = false;
  DiscardPendingDirectory(cat);
  EXPECT_GT(hidden, 2u);
  EXPECT_EQ(swept, hidden) << "hidden files a signal would leave behind";
}

}  // namespace
}  // namespace tarvolen
