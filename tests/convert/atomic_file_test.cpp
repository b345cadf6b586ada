// Files that appear whole or not at all, unnamed and under a hidden name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
