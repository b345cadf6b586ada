// The writer thread behind an output file, and its queue of jobs.
//
// It writes the buffers handed to it in the order they came, to the file
// each names. Queued files (opened, written and closed by the thread, one
// after the other) are written under no name and flushed in batches: one
// journal commit serves a batch. Their outcomes come back in order, each
// file complete on the disk and still under no name, for its owner to name.
// One owner thread calls everything here; the writer thread is its only
// other user.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/files/atomic_file.hpp"

namespace tarvolen {

// Writes all `n` bytes, at `offset` when it is not negative (pwrite), else
// at the file's position. 0, or the errno of the failure.
int WriteAll(int fd, const char* p, std::size_t n, long long offset = -1);

// A failure after which no later file could be written either: no space,
// a size or quota limit, an I/O error, a read-only file system.
bool EndsWriting(int err);

// Why an open was refused without trying to write.
enum class OpenRefusal {
  None,
  Input,       // the name reaches a protected file
  Symlink,     // emptying: a symbolic link stands at the name
  NotRegular,  // emptying: a device, pipe or socket stands at the name
};

// Bytes that another thread makes meanwhile (a picture's encoding), or the
// errno of its failure.
struct ProducedBytes {
  std::string bytes;
  int err = 0;
};

// What became of a queued file.
struct FileOutcome {
  // Written: complete under its name. OpenFailed: not made or not named
  // (see err, exists, refused). WriteFailed: a write or the close failed.
  // Skipped: not made, an earlier file failed for good. Discarded: not
  // kept, as asked.
  enum Kind { Written, OpenFailed, WriteFailed, Skipped, Discarded } kind = Written;
  std::string name;
  int err = 0;                                 // errno of the failure
  bool exists = false;                         // OpenFailed: something of that name is there
  OpenRefusal refused = OpenRefusal::None;     // OpenFailed: refused without trying to write
  // Written: the file, its data on the disk, still under no name until its
  // owner names it.
  PendingFile pending;
  bool replace = false;
};

// Removes the file of an outcome that will not be named.
void DropOutcome(FileOutcome& o);

class FileWriter {
 public:
  struct Job {
    enum Kind { Write, Open, Close, Patch, Later } kind = Write;
    int fd = -1;  // Write, Patch: the direct file, or -1 for the queued one
    std::uint64_t offset = 0;  // Patch: where `name` holds the bytes
    char* data = nullptr;      // Write: a buffer, given back once written
    std::size_t len = 0;
    std::string name;  // Open: the file's final name; Patch: the bytes
    bool overwrite = false;
    bool keep = true;  // Close: keep the file (else drop it)
    std::future<ProducedBytes> later;  // Later: the bytes, when they are made
  };

  // Full buffers queued before the thread is woken for them.
  static constexpr std::size_t kWakeAfter = 2;
  // Queued files are flushed together, kFirstBatch at first. Each syncfs
  // is a journal commit, and on a busy disk it also waits for everyone
  // else's dirty data: where a flush is dear against the time its batch
  // took to fill, the next batches are larger, up to kBatch; where it is
  // cheap (tmpfs, a quiet disk's cache) they shrink again, so that files
  // are named soon after they are written, beside the reading. Each file
  // of a batch holds a descriptor until it is named, so a batch is also
  // kept within the descriptors the process may open (BatchLimit()).
  static constexpr std::size_t kFirstBatch = 32;
  static constexpr std::size_t kBatch = 256;

  FileWriter() = default;
  // Ends the thread once its jobs are done; files flushed and never taken,
  // or still waiting for their batch, are dropped.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // A buffer the owner may fill; hand_over() gives one back for each taken.
  void add_free(char* buffer) { free_.push_back(buffer); }
  // Queues a full buffer for writing to `fd` (-1: the queued file) and
  // returns a free one, waiting for the thread when none is.
  char* hand_over(int fd, char* data, std::size_t len);
  void push(Job job);
  // Returns once every job is done.
  void wait_idle();

  // A queued close follows: its outcome's place is made now, so that the
  // thread only fills it and never allocates for it.
  void expect_outcome();
  // The next queued file's outcome, in order, not yet named. With `wait`,
  // flushes the waiting batch and waits for it. False when there is none
  // (yet).
  bool take_outcome(FileOutcome& out, bool wait);
  // A name failed for good: no later queued file is opened or written.
  void stop_queued(int err);

  // The direct file's failure (or any queued file's, once known); 0 when none.
  int error() const { return errno_.load(std::memory_order_acquire); }
  // Set by the owner while the thread holds no direct file.
  void set_error(int err) { errno_.store(err, std::memory_order_release); }

 private:
  // The queued file the thread holds.
  struct Queued {
    int fd = -1;
    PendingFile pending;
    bool replace = false;
    FileOutcome outcome;
  };

  // kBatch, or fewer where the limit on open files would not leave room
  // for two batches (one flushing, one waiting for its owner) and the run's
  // other files.
  static std::size_t BatchLimit();
  void start_locked();
  void run();
  void run_job(Job& job);
  // Writes to the queued file, which fails with the first failed write.
  void write_queued(const char* data, std::size_t len, long long offset);
  // The queued file's close: dropped unless kept and written; a kept one
  // waits for its batch.
  void finish_queued(bool keep);
  // Flushes the complete files waiting, in order (mu_ not held), and sizes
  // the next batches by what the flush cost.
  void flush_waiting();
  // Makes the waiting files' outcomes known, in order (mu_ held).
  void publish_waiting();
  // The job failed with `err` outside its system calls: its file's failure.
  void fail_job(Job& job, int err);

  // Set by the thread on a failure, read by the owner.
  std::atomic<int> errno_{0};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<char*> free_;
  bool busy_ = false;
  bool quit_ = false;
  Queued q_;  // the thread's
  // A queued file failed: nothing more is opened. Set by the thread, or by
  // the owner when a name fails for good (stop_queued()) while the thread
  // writes.
  std::atomic<bool> poisoned_{false};
  // Queued files closed and not yet flushed (the thread's alone), in order.
  // A batch is flushed when it is full, when the owner waits for outcomes,
  // or when its first file has waited kBatchWait (the runs of several FILEs
  // share a writer: a batch is not bounded by a FILE's end).
  static constexpr std::chrono::milliseconds kBatchWait{250};
  // The most files of a batch now (the thread's alone), between
  // kFirstBatch and batch_max_.
  std::size_t batch_max_ = BatchLimit();
  std::size_t batch_ = std::min(kFirstBatch, batch_max_);
  std::deque<Queued> waiting_;
  std::chrono::steady_clock::time_point waiting_since_;
  bool flush_ = false;  // the owner waits for outcomes (guarded by mu_)
  // One entry per queued close whose outcome is not yet taken, in order;
  // the first outcomes_ready_ of them are known.
  std::deque<FileOutcome> outcomes_;
  std::size_t outcomes_ready_ = 0;
};

}  // namespace tarvolen
