// The ASC output file: buffered writes straight to a file descriptor.
//
// Lines end in CR LF; every other byte is written as given. Full buffers
// are written by a helper thread while the next ones fill. A failed write
// is remembered (error()) and later writes are dropped. close() writes out
// everything and reports whether it all reached the file; close_async()
// lets the helper finish the file while the next one is written, its
// outcome coming later from next_closed().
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

namespace tarvolen {

class OutFile {
 public:
  OutFile();
  ~OutFile();  // writes out and closes whatever is still open
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Creates `name`; fails when anything of that name exists (a symlink
  // included, which is never followed). Returns false with errno_value() set.
  bool open_new(const std::string& name);
  // Creates `name` or empties the existing file.
  bool open_truncate(const std::string& name);
  // Writes to an already open descriptor that the caller keeps (tests).
  void attach(int fd);
  // Writes out everything and releases the file. False when a write or the
  // close failed.
  bool close();
  // Releases the file at once; the helper writes out the rest and closes
  // it. The outcome is told by next_closed(), in the order of the closes.
  void close_async();

  struct Closed {
    std::string name;
    int err = 0;  // 0: everything reached the file
  };
  // The next file closed with close_async() whose writing has ended. With
  // `wait`, waits for it while one is still being written. False when there
  // is none (yet).
  bool next_closed(Closed& out, bool wait);

  // A write failed (of this file, or of one closed with close_async()).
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
    int fd = -1;
    char* data = nullptr;  // a buffer to write, or null for a close
    std::size_t len = 0;
    bool owned = false;    // close: the descriptor is ours to close
    bool report = false;   // close: tell next_closed()
    std::string name;
  };

  bool open_with(const std::string& name, int flags);
  void put_large(std::string_view s);
  // Queues the filled buffer for the helper thread and takes a free one.
  void hand_over();
  void queue(Job job);
  void wait_idle();
  void run();
  int write_all(int fd, const char* p, std::size_t n);

  int fd_ = -1;
  bool owned_ = false;
  std::string name_;
  std::atomic<int> errno_{0};
  std::vector<std::unique_ptr<char[]>> buffers_;
  char* cur_ = nullptr;
  std::size_t len_ = 0;

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::vector<char*> free_;
  std::deque<Closed> closed_;
  int reports_pending_ = 0;  // async closes not yet in closed_
  bool busy_ = false;
  bool quit_ = false;
  int file_err_ = 0;  // helper: the first failure of the file being written
};

}  // namespace tarvolen
