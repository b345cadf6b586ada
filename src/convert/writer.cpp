#include "convert/writer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvolen {

OutFile::OutFile() : buf_(new char[kBufSize]) {}

OutFile::~OutFile() { close(); }

bool OutFile::open_with(const std::string& name, int flags) {
  if (fd_ >= 0) {
    // A stream that still holds a file cannot open another.
    errno_ = EBUSY;
    return false;
  }
  errno_ = 0;
  len_ = 0;
  if (name.empty() || name.find('\0') != std::string::npos) {
    errno_ = name.empty() ? ENOENT : EINVAL;
    return false;
  }
  const int fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    errno_ = errno;
    return false;
  }
  fd_ = fd;
  owned_ = true;
  return true;
}

bool OutFile::open_new(const std::string& name) {
  // O_EXCL with O_CREAT also refuses a symlink at the name, dangling or not.
  return open_with(name, O_CREAT | O_EXCL);
}

bool OutFile::open_truncate(const std::string& name) {
  return open_with(name, O_CREAT | O_TRUNC);
}

void OutFile::attach(int fd) {
  fd_ = fd;
  owned_ = false;
  errno_ = 0;
  len_ = 0;
}

void OutFile::write_all(const char* p, std::size_t n) {
  while (n > 0 && errno_ == 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return;
    }
    if (w == 0) {
      errno_ = EIO;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void OutFile::flush() {
  if (len_ > 0 && fd_ >= 0) write_all(buf_.get(), len_);
  len_ = 0;
}

void OutFile::put_large(std::string_view s) {
  flush();
  if (s.size() >= kBufSize) {
    if (fd_ >= 0) write_all(s.data(), s.size());
    return;
  }
  std::memcpy(buf_.get(), s.data(), s.size());
  len_ = s.size();
}

bool OutFile::close() {
  if (fd_ < 0) {
    len_ = 0;
    return true;  // nothing held: nothing to lose
  }
  flush();
  if (owned_ && ::close(fd_) != 0 && errno_ == 0) errno_ = errno;
  fd_ = -1;
  owned_ = false;
  return errno_ == 0;
}

}  // namespace tarvolen
