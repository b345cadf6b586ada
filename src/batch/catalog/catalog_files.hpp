// The catalogue's files: each written whole in the hidden directory the
// catalogue is built in, and the check that a directory may be replaced
// by a catalogue.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tarvolen {

// A stream buffer over a file descriptor that keeps the first write
// failure's errno, so that a full disk is told as such.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
  int error() const { return err_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    for (const char* p = pbase(); p < pptr() && err_ == 0;) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) err_ = n < 0 ? errno : EIO;
      else p += n;
    }
    setp(buf_.data(), buf_.data() + buf_.size());
    return err_ == 0;
  }

  int fd_;
  std::vector<char> buf_;
  int err_ = 0;
};

// A file of the catalogue, written in its directory while that has no
// name yet (the directory appears whole, so the file needs no hidden name
// of its own). `shown` is the name messages give it: where it will be.
// Finished files are listed in `written`, to be flushed to the disk
// together before the directory takes its name.
class WholeFile {
 public:
  explicit WholeFile(std::vector<std::string>& written) : written_(written) {}
  ~WholeFile() {
    stream_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  // False with errno set.
  bool open(const std::string& dir, const std::string& name, const std::string& shown) {
    path_ = dir + "/" + name;
    shown_ = shown;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    buf_ = std::make_unique<FdBuf>(fd_);
    stream_ = std::make_unique<std::ostream>(buf_.get());
    return true;
  }
  std::ostream& stream() { return *stream_; }
  // Complete: written out, on its way to the disk, closed. False with
  // errno set.
  bool finish() {
    stream_->flush();
    int e = buf_->error() != 0 ? buf_->error() : !*stream_ ? EIO : 0;
    if (e == 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd_) != 0 && e == 0) e = errno;
    fd_ = -1;
    errno = e;
    if (e == 0) written_.push_back(path_);
    return e == 0;
  }
  const std::string& name() const { return shown_; }

 private:
  std::vector<std::string>& written_;
  std::string path_, shown_;
  int fd_ = -1;
  std::unique_ptr<FdBuf> buf_;
  std::unique_ptr<std::ostream> stream_;
};

// Why `dir` may not be replaced by a catalogue, or "" when it may: it does
// not exist, is empty, or holds a catalogue of ours and nothing else.
std::string NotOurs(const std::string& dir);

}  // namespace tarvolen
