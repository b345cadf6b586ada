// The output file: buffered writes, handed to a writer thread
// (file_writer.hpp) while the next buffers fill. Bytes are written as given.
//
// Two ways to hold files, one at a time either way:
// - Direct: open_new()/open_truncate() open the file at once and tell the
//   outcome; close() returns once every byte has reached the file and the
//   descriptor is closed. A failed write is remembered for the file
//   (error()) and its later writes are dropped.
// - Queued: queue_open() and queue_close() hand the opening and the closing
//   to the writer too, which opens, writes and closes the queued files
//   strictly one after the other; the caller reads each file's outcome
//   later, in order (next_outcome()), and goes on filling buffers for the
//   next file meanwhile. Once a queued file fails (open, write or close),
//   the writer opens, writes and creates nothing more for this OutFile.
// Either way exactly one writer holds a file from its open to its close, and
// no byte meant for one file can reach another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/base/file_id.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/files/file_writer.hpp"

namespace tarvolen {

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

  using Refusal = OpenRefusal;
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
  using Produced = ProducedBytes;
  // Queued: the file's next bytes, coming through `bytes`: the writer
  // waits for them in their turn, so the caller goes on with the next file
  // meanwhile. A failure fails the file as a write would. position() does
  // not count them.
  void put_produced(std::future<Produced> bytes);
  using Outcome = FileOutcome;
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
  bool error() const { return writer_.error() != 0; }
  int errno_value() const { return writer_.error(); }

  void put(std::string_view s) {
    if (s.size() > kBufSize - len_) {
      put_large(s);
      return;
    }
    std::memcpy(cur_ + len_, s.data(), s.size());
    len_ += s.size();
  }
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

 private:
  enum class OpenMode { New, Truncate };
  // Readies the direct file's state for an open; false (EBUSY) while a
  // file is still held.
  bool begin_direct();
  bool open_with(const std::string& name, OpenMode mode);
  // Opens `name` (the caller, in direct mode). -1 with `err` or `refused`
  // set on failure.
  int open_file(const std::string& name, OpenMode mode, int& err, Refusal& refused) const;
  bool is_protected(const FileId& id) const;
  // The final name reaches an input of the run, whatever stands there.
  bool name_reaches_input(const std::string& name) const;
  void put_large(std::string_view s);
  // Queues the filled buffer for the writer and takes a free one.
  void hand_over();

  std::vector<std::unique_ptr<char[]>> buffers_;
  char* cur_ = nullptr;
  std::size_t len_ = 0;
  std::uint64_t handed_ = 0;  // bytes of the current file handed to the writer
  int fd_ = -1;               // the direct file
  PendingFile pending_;       // the direct file, opened with open_atomic()
  bool atomic_ = false;
  bool atomic_replace_ = false;
  bool queued_ = false;   // a queued file takes the bytes
  std::vector<FileId> protected_;
  Refusal refused_ = Refusal::None;
  bool naming_failed_ = false;  // a name failed for good: no later file is named
  // Last, so that it ends (and stops using the buffers) first.
  FileWriter writer_;
};

}  // namespace tarvolen
