// The output file's queued files: named whole, in order, in batches, and
// never over one of the run's inputs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "convert/files/out_file.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace tarvolen {
namespace {

// An input that takes the output's name between the file's placement and
// its naming (a hard link made meanwhile) is never replaced, even with
// overwrite: the file is dropped and told as refused.
TEST(OutFileQueued, NeverNamedOverAnInputThatTookItsNameMeanwhile) {
  InTempDir tmp;
  write_file("in.sym", "input");
  FileId input;
  ASSERT_TRUE(IdOfPath("in.sym", input));
  OutFile out;
  out.protect({input});
  out.queue_open("out.asc", true);
  out.put("new");
  ASSERT_EQ(::link("in.sym", "out.asc"), 0);
  out.queue_close();
  OutFile::Outcome o;
  ASSERT_TRUE(out.next_outcome(o, true));
  EXPECT_EQ(o.kind, OutFile::Outcome::OpenFailed);
  EXPECT_EQ(o.refused, OutFile::Refusal::Input);
  FileId now;
  ASSERT_TRUE(IdOfPath("out.asc", now));
  EXPECT_EQ(now, input);
  EXPECT_EQ(read_file("in.sym"), "input");
}

// A batch that does not fill is flushed once its first file has waited a
// while with the writer idle (the runs of a whole archive share the
// writer): its outcome comes without a wait, also while the next file is
// being filled.
TEST(OutFileQueued, AFileWaitsNoLongerThanABatchsTimeForItsFlush) {
  InTempDir tmp;
  for (const bool next_file_written : {false, true}) {
    SCOPED_TRACE(next_file_written ? "while the next file is written" : "idle");
    OutFile out;
    out.queue_open("a", false);
    out.put("first");
    out.queue_close();
    if (next_file_written) out.queue_open("b", false);
    OutFile::Outcome o;
    bool told = false;
    const auto t0 = std::chrono::steady_clock::now();
    while (!told && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
      if (next_file_written) out.put(std::string(OutFile::kBufSize, 'b'));  // buffers handed over now and then
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      told = out.take_outcome(o, false);
    }
    ASSERT_TRUE(told) << "the file waited for a batch that never filled";
    EXPECT_EQ(o.kind, OutFile::Outcome::Written);
    out.name_outcome(o);
    EXPECT_EQ(read_file("a"), "first");
    if (next_file_written) out.queue_close(false);
  }
}

// More files than a batch: every one named whole, and their outcomes told
// in order, the dropped one's in its place.
TEST(OutFileQueued, OutcomesComeInOrderAcrossBatches) {
  InTempDir tmp;
  OutFile out;
  const int n = 2 * static_cast<int>(FileWriter::kBatch) + 11;
  for (int i = 0; i < n; ++i) {
    out.queue_open("f" + std::to_string(i), false);
    out.put(std::string(1000 + i, 'a' + i % 26));
    out.queue_close(i != 40);  // the 41st is not kept
  }
  for (int i = 0; i < n; ++i) {
    OutFile::Outcome o;
    ASSERT_TRUE(out.next_outcome(o, true)) << i;
    EXPECT_EQ(o.name, "f" + std::to_string(i));
    EXPECT_EQ(o.kind, i == 40 ? OutFile::Outcome::Discarded : OutFile::Outcome::Written) << i;
    if (i != 40) {
      EXPECT_EQ(read_file("f" + std::to_string(i)), std::string(1000 + i, 'a' + i % 26));
    }
  }
  EXPECT_FALSE(std::filesystem::exists("f40"));
}

// Each file of a batch holds a descriptor until it is named: under a low
// limit on open files the batches are smaller, and no file fails to open.
TEST(OutFileQueued, ALowLimitOnOpenFilesMakesSmallerBatchesNotFailures) {
  InTempDir tmp;
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const int n = static_cast<int>(FileWriter::kBatch) + 50;
  int written = 0;
  {
    OutFile out;
    // As a run does: the outcomes known are taken after each close.
    const auto take = [&](bool wait) {
      for (OutFile::Outcome o; out.next_outcome(o, wait);) {
        EXPECT_EQ(o.kind, OutFile::Outcome::Written) << o.name << " errno " << o.err;
        written += o.kind == OutFile::Outcome::Written;
      }
    };
    for (int i = 0; i < n; ++i) {
      out.queue_open("f" + std::to_string(i), false);
      out.put("bytes");
      out.queue_close();
      take(false);
    }
    take(true);
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(written, n);
}

// Bytes made on another thread land in their file between the bytes put
// before and after them, whenever they come: before the writer reaches
// them, while it waits, or after the next files were queued. A part that
// failed fails its file like a write.
TEST(OutFileQueued, ProducedBytesLandInTheirTurnWheneverTheyCome) {
  InTempDir tmp;
  for (int round = 0; round < 30; ++round) {
    OutFile out;
    std::vector<std::thread> makers;
    const int n = 6;
    for (int i = 0; i < n; ++i) {
      std::promise<OutFile::Produced> made;
      out.queue_open("f" + std::to_string(i), true);
      out.put("<");
      out.put_produced(made.get_future());
      out.put(">");
      out.queue_close();
      const auto delay = std::chrono::microseconds((round * 37 + i * 101) % 400);
      makers.emplace_back([made = std::move(made), delay, i]() mutable {
        std::this_thread::sleep_for(delay);
        made.set_value({std::string(100000 + i, static_cast<char>('a' + i)), 0});
      });
    }
    for (int i = 0; i < n; ++i) {
      OutFile::Outcome o;
      ASSERT_TRUE(out.next_outcome(o, true)) << i;
      ASSERT_EQ(o.kind, OutFile::Outcome::Written) << "round " << round << ", file " << i;
      EXPECT_EQ(read_file("f" + std::to_string(i)), "<" + std::string(100000 + i, static_cast<char>('a' + i)) + ">");
    }
    for (std::thread& t : makers) t.join();
  }

  OutFile out;
  std::promise<OutFile::Produced> failed;
  failed.set_value({"", ENOMEM});
  out.queue_open("bad", true);
  out.put_produced(failed.get_future());
  out.queue_close();
  OutFile::Outcome o;
  ASSERT_TRUE(out.next_outcome(o, true));
  EXPECT_EQ(o.kind, OutFile::Outcome::WriteFailed);
  EXPECT_EQ(o.err, ENOMEM);
  EXPECT_FALSE(std::filesystem::exists("bad"));
}

}  // namespace
}  // namespace tarvolen
