// The output file: buffered writes straight to a file descriptor.
//
// Lines end in CR LF; every other byte is written as given. Full buffers
// are written by a helper thread while the next ones fill. One OutFile holds
// at most one file at a time, from open to close, and close() returns only
// once every byte has reached the file and the descriptor is closed: no
// write of one file can ever land after the next file is opened. A failed
// write is remembered for the file (error()) and its later writes are
// dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/file_id.hpp"

namespace tarvolen {

class OutFile {
 public:
  OutFile();
  ~OutFile();  // writes out and closes whatever is still open
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Files that are never opened for writing (the inputs of the run): an
  // open that would reach one of them fails with refused_input() set and
  // leaves the file untouched.
  void protect(std::vector<FileId> ids) { protected_ = std::move(ids); }

  // Creates `name`; fails when anything of that name exists (a symlink
  // included, which is never followed). Returns false with errno_value() set.
  bool open_new(const std::string& name);
  // Creates `name` or empties the existing file.
  bool open_truncate(const std::string& name);
  // The last open failed because the name reaches a protected file.
  bool refused_input() const { return refused_input_; }
  bool is_open() const { return fd_ >= 0; }

  // Writes out everything and releases the file. False when a write or the
  // close failed (errno_value() tells why).
  bool close();

  // A write of the file open now (or of the last one closed) failed.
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

  static constexpr std::size_t kBufSize = 256 * 1024;
  static constexpr int kBuffers = 4;

 private:
  struct Job {
    char* data = nullptr;
    std::size_t len = 0;
  };

  bool open_with(const std::string& name, bool truncate);
  bool is_protected(const FileId& id) const;
  void put_large(std::string_view s);
  // Queues the filled buffer for the helper thread and takes a free one.
  void hand_over();
  void wait_idle();
  void run();

  int fd_ = -1;
  std::vector<FileId> protected_;
  bool refused_input_ = false;
  // Written by the helper while a file is open, read by the owner; reset
  // only while the helper is idle (at open).
  std::atomic<int> errno_{0};
  std::vector<std::unique_ptr<char[]>> buffers_;
  char* cur_ = nullptr;
  std::size_t len_ = 0;

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<char*> free_;
  int job_fd_ = -1;  // the descriptor the queued jobs write to (guarded by mu_)
  bool busy_ = false;
  bool quit_ = false;
};

}  // namespace tarvolen
