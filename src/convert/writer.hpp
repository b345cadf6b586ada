// The ASC output file: buffered writes straight to a file descriptor.
//
// Lines end in CR LF; every other byte is written as given. A failed write
// is remembered (error()) and later writes are dropped; close() reports
// whether everything reached the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <cstring>

namespace tarvolen {

class OutFile {
 public:
  OutFile();
  ~OutFile();  // flushes and closes whatever is still open
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Creates `name`; fails when anything of that name exists (a symlink
  // included, which is never followed). Returns false with errno_value() set.
  bool open_new(const std::string& name);
  // Creates `name` or empties the existing file.
  bool open_truncate(const std::string& name);
  // Writes to an already open descriptor that the caller keeps (tests).
  void attach(int fd);
  // Flushes and releases the file. False when a write or the close failed.
  bool close();

  bool is_open() const { return fd_ >= 0; }
  bool error() const { return errno_ != 0; }
  int errno_value() const { return errno_; }

  void put(std::string_view s) {
    if (s.size() > kBufSize - len_) {
      put_large(s);
      return;
    }
    std::memcpy(buf_.get() + len_, s.data(), s.size());
    len_ += s.size();
  }
  void put(char c) {
    if (len_ == kBufSize) flush();
    buf_[len_++] = c;
  }
  void newline() { put(std::string_view("\r\n", 2)); }
  // Room for `n` bytes written through cursor()/advance().
  char* reserve(std::size_t n) {
    if (n > kBufSize - len_) flush();
    return buf_.get() + len_;
  }
  void advance(std::size_t n) { len_ += n; }
  void flush();

  static constexpr std::size_t kBufSize = 256 * 1024;

 private:
  bool open_with(const std::string& name, int flags);
  void put_large(std::string_view s);
  void write_all(const char* p, std::size_t n);

  int fd_ = -1;
  bool owned_ = false;
  int errno_ = 0;
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
};

}  // namespace tarvolen
