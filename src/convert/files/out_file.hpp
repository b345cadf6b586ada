// The output file: buffered writes straight to a file descriptor.
//
// Lines end in CR LF; every other byte is written as given. Full buffers
// are written by a helper thread while the next ones fill.
//
// Two ways to hold files, one at a time either way:
// - Direct: open_new()/open_truncate() open the file at once and tell the
//   outcome; close() returns once every byte has reached the file and the
//   descriptor is closed. A failed write is remembered for the file
//   (error()) and its later writes are dropped.
// - Queued: queue_open() and queue_close() hand the opening and the closing
//   to the helper too, which opens, writes and closes the queued files
//   strictly one after the other; the caller reads each file's outcome
//   later, in order (next_outcome()), and goes on filling buffers for the
//   next file meanwhile. Once a queued file fails (open, write or close),
//   the helper opens, writes and creates nothing more for this OutFile.
// Either way exactly one writer holds a file from its open to its close, and
// no byte meant for one file can reach another.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/files/atomic_file.hpp"
#include "convert/base/file_id.hpp"

namespace tarvolen {

// A failure after which no later file could be written either: no space,
// a size or quota limit, an I/O error, a read-only file system.
bool EndsWriting(int err);

class OutFile {
 public:
  OutFile();
  // Writes out and closes whatever is still open or queued; a file written
  // under no name (queued, or open_atomic) is dropped, never named.
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Files that are never opened for writing (the inputs of the run): an
  // open that would reach one of them fails with refused_input() set and
  // leaves the file untouched.
  void protect(std::vector<FileId> ids);

  // Direct: creates `name`; fails when anything of that name exists (a
  // symlink included, which is never followed). Returns false with
  // errno_value() set.
  bool open_new(const std::string& name);
  // Direct: creates `name` or empties the regular file of that name. A
  // symlink at the name is never followed, and anything else that is not a
  // regular file is never written: the open fails with refusal() telling.
  bool open_truncate(const std::string& name);
  // Direct: written with no name in the directory of `name`, which it
  // takes at close() (the queued files' rules; `overwrite` replaces the
  // name itself). Fails like open_new() when the file cannot be made.
  bool open_atomic(const std::string& name, bool overwrite);
  // Direct: takes the already open descriptor `fd` as the file (the
  // writer closes it).
  void adopt(int fd);

  // Why an open was refused without trying to write.
  enum class Refusal {
    None,
    Input,       // the name reaches a protected file
    Symlink,     // emptying: a symbolic link stands at the name
    NotRegular,  // emptying: a device, pipe or socket stands at the name
  };
  // The last direct open was refused, and why.
  Refusal refusal() const { return refused_; }
  // The last direct open failed because the name reaches a protected file.
  bool refused_input() const { return refused_ == Refusal::Input; }
  bool is_open() const { return fd_ >= 0; }
  // Direct: writes out everything and releases the file. False when a
  // write or the close failed (errno_value() tells why). A file opened with
  // open_atomic() takes its name here; with `keep` false it is dropped.
  bool close(bool keep = true);
  // Direct: copies everything written so far, from the file's start, to
  // `fd` (a file spooled before it goes to a pipe). False with
  // errno_value() set when a read or a write failed.
  bool copy_to(int fd);
  // Direct: takes back every byte put after the first `offset` (an object
  // cut short, or one already sent on by copy_to()): the file is cut there
  // and the next bytes go at `offset`. Unless nothing was put after
  // `offset`, the file must be a regular file.
  // False with errno_value() set when that failed.
  bool truncate_to(std::uint64_t offset);

  // Queued: the next file, written with no name in the directory of
  // `name` when its turn comes, and named `name` at its close when kept:
  // never over anything of that name, or, with `overwrite`, replacing the
  // name itself (a symlink there is replaced, never followed). Nothing of
  // it appears under `name` until it is complete.
  void queue_open(const std::string& name, bool overwrite);
  // Queued: the file's last bytes and its close; with `keep` false (an
  // object that ended in error) the file is dropped and never named.
  void queue_close(bool keep = true);
  // A queued file takes the bytes put (its close is not queued yet).
  bool filling_queued() const { return queued_; }
  // Bytes that another thread makes meanwhile (a picture's encoding), or
  // the errno of its failure.
  struct Produced {
    std::string bytes;
    int err = 0;
  };
  // Queued: the file's next bytes, coming through `bytes`: the helper
  // waits for them in their turn, so the caller goes on with the next file
  // meanwhile. A failure fails the file as a write would. position() does
  // not count them.
  void put_produced(std::future<Produced> bytes);
  struct Outcome {
    // Written: complete under its name. OpenFailed: not made or not named
    // (see err, exists, refused). WriteFailed: a write or the close failed.
    // Skipped: not made, an earlier file failed for good. Discarded: not
    // kept, as asked.
    enum Kind { Written, OpenFailed, WriteFailed, Skipped, Discarded } kind = Written;
    std::string name;
    int err = 0;                 // errno of the failure
    bool exists = false;               // OpenFailed: something of that name is there
    Refusal refused = Refusal::None;   // OpenFailed: refused without trying to write
    // Written: the file, its data on the disk, still under no name until
    // the owner names it (name_outcome()).
    PendingFile pending;
    bool replace = false;
  };
  // The outcome of the next queued file whose close is queued, in order,
  // its file named. With `wait`, waits for it while it is still being
  // written. False when there is none (yet).
  bool next_outcome(Outcome& out, bool wait) {
    if (!take_outcome(out, wait)) return false;
    name_outcome(out);
    return true;
  }
  // next_outcome() in two steps: a Written outcome taken is complete on the
  // disk but not yet named, and the owner names it with name_outcome(), so
  // that the name and whatever the owner tells of it (a log line) can go
  // together, while the wait for it did not hold anything up. Naming may
  // turn it OpenFailed (the name is taken, or reaches an input),
  // WriteFailed, or Skipped after an earlier name failed for good; a file
  // not named is dropped.
  bool take_outcome(Outcome& out, bool wait);
  void name_outcome(Outcome& o);


  // A write of the file open now (or of the last one closed) failed; in
  // queued mode, any queued file failed.
  bool error() const { return errno_.load(std::memory_order_acquire) != 0; }
  int errno_value() const { return errno_.load(std::memory_order_acquire); }

  void put(std::string_view s) {
    if (s.size() > kBufSize - len_) {
      put_large(s);
      return;
    }
    std::memcpy(cur_ + len_, s.data(), s.size());
    len_ += s.size();
  }
  void newline() { put(std::string_view("\r\n", 2)); }
  // Room for `n` (at most kBufSize) bytes, written through the pointer and
  // then counted with advance().
  char* reserve(std::size_t n) {
    if (n > kBufSize - len_) hand_over();
    return cur_ + len_;
  }
  void advance(std::size_t n) { len_ += n; }
  // Writes out everything buffered and waits until it is written.
  void flush();
  // Bytes put into the file being written since it was opened.
  std::uint64_t position() const { return handed_ + len_; }
  // Overwrites `bytes` at `offset` of the file being written, after
  // everything put so far (counts that a header needs before the data). The
  // file must be a regular file: elsewhere this fails like a write.
  void patch(std::uint64_t offset, std::string bytes);

  static constexpr std::size_t kBufSize = 256 * 1024;
  static constexpr int kBuffers = 4;
  // Full buffers queued before the helper is woken for them.
  static constexpr std::size_t kWakeAfter = 2;

 private:
  struct Job {
    enum Kind { Write, Open, Close, Patch, Later } kind = Write;
    int fd = -1;  // Write, Patch: the direct file, or -1 for the queued one
    std::uint64_t offset = 0;  // Patch: where `name` holds the bytes
    char* data = nullptr;
    std::size_t len = 0;
    std::string name;  // Open
    bool overwrite = false;
    bool keep = true;  // Close: name the file (else drop it)
    std::future<Produced> later;  // Later: the bytes, when they are made
  };
  // The queued file the helper holds.
  struct Queued {
    int fd = -1;
    PendingFile pending;
    bool replace = false;
    Outcome outcome;
  };

  // Drops the file of an outcome that is not named.
  static void drop_outcome(Outcome& o);

  enum class OpenMode { New, Truncate };
  // Readies the direct file's state for an open; false (EBUSY) while a
  // file is still held.
  bool begin_direct();
  bool open_with(const std::string& name, OpenMode mode);
  // Opens `name` (the helper, or the caller in direct mode). -1 with `err`
  // or `refused` set on failure.
  int open_file(const std::string& name, OpenMode mode, int& err, Refusal& refused) const;
  bool is_protected(const FileId& id) const;
  void put_large(std::string_view s);
  // Queues the filled buffer for the helper thread and takes a free one.
  void hand_over();
  void push(Job job);
  void wait_idle();
  void run();
  void run_job(Job& job);
  // The queued file's close: dropped unless kept and written; a kept one
  // waits to be named.
  void finish_queued(bool keep);
  // Flushes the complete files waiting, in order (the helper, mu_ not held).
  void flush_waiting();
  // Makes the waiting files' outcomes known, in order (mu_ held).
  void publish_waiting();
  // The job failed with `err` outside its system calls: its file's failure.
  void fail_job(Job& job, int err);

  int fd_ = -1;           // the direct file
  PendingFile pending_;   // the direct file, opened with open_atomic()
  bool atomic_ = false;
  bool atomic_replace_ = false;
  bool queued_ = false;   // a queued file takes the bytes
  std::vector<FileId> protected_;  // read by the helper only while the caller waits or queues
  Refusal refused_ = Refusal::None;
  // Set by the helper on a failure, read by the owner; reset only while
  // the helper is idle.
  std::atomic<int> errno_{0};
  std::vector<std::unique_ptr<char[]>> buffers_;
  char* cur_ = nullptr;
  std::size_t len_ = 0;
  std::uint64_t handed_ = 0;  // bytes of the current file handed to the helper

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<char*> free_;
  bool busy_ = false;
  bool quit_ = false;
  // Helper side of queued files (guarded by mu_ where the caller reads them).
  Queued q_;
  bool poisoned_ = false;   // a queued file failed: nothing more is opened
  // Queued files closed and not yet flushed (the helper's alone), in order:
  // flushed in batches, since a flush costs a journal commit, and one
  // commit serves the whole batch. A batch is flushed when it is full, or
  // when the owner waits for outcomes; its files are then the owner's to
  // name.
  static constexpr std::size_t kBatch = 32;
  // ... or when its first file has waited this long (the runs of several
  // FILEs share a writer: a batch is not bounded by a FILE's end).
  static constexpr std::chrono::milliseconds kBatchWait{250};
  std::deque<Queued> waiting_;
  std::chrono::steady_clock::time_point waiting_since_;
  bool flush_ = false;  // the owner waits for outcomes (guarded by mu_)
  // One entry per queued close whose outcome is not yet read, in order; the
  // first outcomes_ready_ of them are known.
  std::deque<Outcome> outcomes_;
  std::size_t outcomes_ready_ = 0;
  bool naming_failed_ = false;  // the owner's: a name failed for good, no later file is named
};

}  // namespace tarvolen
