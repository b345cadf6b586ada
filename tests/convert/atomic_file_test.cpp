// Files that appear whole or not at all, unnamed and under a hidden name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "convert/files/atomic_file.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

int Entries() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++n;
  return n;
}

}  // namespace

TEST(AtomicFile, NamedOnlyWhenCommittedNeverOverAnotherFile) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden name" : "unnamed");
    InTempDir tmp;
    auto open = [&](const std::string& name, tarvolen::PendingFile& f) {
      int err = 0;
      return hidden ? tarvolen::OpenPendingHidden(name, f, err) : tarvolen::OpenPending(name, f, err);
    };
    tarvolen::PendingFile f;
    ASSERT_TRUE(open("out.asc", f));
    ASSERT_EQ(::write(f.fd, "abc", 3), 3);
    EXPECT_FALSE(exists("out.asc"));
    EXPECT_EQ(Entries(), hidden ? 1 : 0);
    // Something appeared meanwhile: without replace it stays.
    write_file("out.asc", "theirs");
    EXPECT_EQ(tarvolen::CommitPending(f, false), EEXIST);
    EXPECT_EQ(read_file("out.asc"), "theirs");
    // With replace the name itself is replaced: a symlink there, not its target.
    ASSERT_EQ(::unlink("out.asc"), 0);
    write_file("target", "precious");
    ASSERT_EQ(::symlink("target", "out.asc"), 0);
    EXPECT_EQ(tarvolen::CommitPending(f, true), 0);
    EXPECT_EQ(read_file("out.asc"), "abc");
    EXPECT_EQ(read_file("target"), "precious");
    EXPECT_EQ(Entries(), 2);  // out.asc and target: no hidden name left

    // Dropped: nothing remains.
    tarvolen::PendingFile g;
    ASSERT_TRUE(open("gone.asc", g));
    tarvolen::DiscardPending(g);
    EXPECT_EQ(Entries(), 2);

    // A signal handler's sweep removes hidden names still pending.
    tarvolen::PendingFile h;
    ASSERT_TRUE(open("cut.asc", h));
    tarvolen::RemovePendingNames();
    EXPECT_EQ(Entries(), 2);
    tarvolen::DiscardPending(h);
  }
}

// A final name of 255 bytes, the longest a file system takes, is written
// and replaced on both paths: the hidden name beside it stays within the
// limit too.
TEST(AtomicFile, TheLongestNameIsWrittenAndReplaced) {
  const std::string name = std::string(251, 'n') + ".asc";
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden name" : "unnamed");
    InTempDir tmp;
    write_file(name, "old");
    tarvolen::PendingFile f;
    int err = 0;
    ASSERT_TRUE(hidden ? tarvolen::OpenPendingHidden(name, f, err) : tarvolen::OpenPending(name, f, err)) << err;
    ASSERT_EQ(::write(f.fd, "new", 3), 3);
    EXPECT_EQ(tarvolen::CommitPending(f, true), 0);
    EXPECT_EQ(read_file(name), "new");
    EXPECT_EQ(Entries(), 1);
  }
}

namespace {

// The names a signal's sweep would remove now.
std::vector<std::string> PendingNames() {
  static thread_local std::vector<std::string>* seen = nullptr;
  std::vector<std::string> names;
  seen = &names;
  tarvolen::ForEachPendingName([](const char* path, bool) { seen->push_back(path); });
  return names;
}

}  // namespace

// A committed file gives its hidden name's place back: after many files, a
// new hidden name is still found by a signal's sweep, and nothing else is.
TEST(AtomicFile, CommittedHiddenNamesGiveTheirPlaceBack) {
  InTempDir tmp;
  for (int i = 0; i < 3 * tarvolen::kPendingSlots; ++i) {
    tarvolen::PendingFile f;
    int e = 0;
    ASSERT_TRUE(tarvolen::OpenPendingHidden("f" + std::to_string(i), f, e)) << e;
    ASSERT_EQ(tarvolen::CommitPending(f, false), 0);
  }
  EXPECT_TRUE(PendingNames().empty());
  tarvolen::PendingFile last;
  int e = 0;
  ASSERT_TRUE(tarvolen::OpenPendingHidden("last", last, e)) << e;
  EXPECT_EQ(PendingNames(), std::vector<std::string>{last.hidden});
  tarvolen::RemovePendingNames();
  EXPECT_FALSE(fs::exists(last.hidden));
  tarvolen::DiscardPending(last);
}

// A sweep that runs while another thread takes the same place for other
// names (files made and committed over and over, names of two lengths)
// sees only whole names, never one torn between the two.
TEST(AtomicFile, ASweepNeverReadsANameTornByAnotherThread) {
  InTempDir tmp;
  const std::string shorter = "s", longer = std::string(180, 'l');
  std::atomic<bool> stop{false};
  std::thread maker([&] {
    for (int i = 0; !stop; ++i) {
      tarvolen::PendingFile f;
      int e = 0;
      if (tarvolen::OpenPendingHidden(i % 2 ? shorter : longer, f, e)) tarvolen::DiscardPending(f);
    }
  });
  int seen = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until && !HasFailure()) {
    for (const std::string& name : PendingNames()) {
      ++seen;
      char host[256] = {};
      ::gethostname(host, sizeof host - 1);
      const std::regex whole("\\.(" + shorter + "|" + longer + ")\\.tarvolen-" + host + "-" + std::to_string(::getpid()) +
                             "-[A-Za-z0-9]{6}");
      EXPECT_TRUE(std::regex_match(name, whole)) << name;
    }
  }
  stop = true;
  maker.join();
  EXPECT_GT(seen, 0) << "the sweep never met a pending name: the test did not test";
}
