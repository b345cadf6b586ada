#include "convert/writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarvolen {
namespace {

int write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

OutFile::OutFile() {
  for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(new char[kBufSize]);
  cur_ = buffers_[0].get();
  for (int i = 1; i < kBuffers; ++i) free_.push_back(buffers_[static_cast<std::size_t>(i)].get());
}

OutFile::~OutFile() {
  close();
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
}

bool OutFile::is_protected(const FileId& id) const {
  return std::find(protected_.begin(), protected_.end(), id) != protected_.end();
}

bool OutFile::open_with(const std::string& name, bool truncate) {
  refused_input_ = false;
  if (fd_ >= 0) {
    // A stream that still holds a file cannot open another.
    errno_ = EBUSY;
    return false;
  }
  // close() left the helper idle: nothing of an earlier file is in flight.
  errno_ = 0;
  len_ = 0;
  if (name.empty() || name.find('\0') != std::string::npos) {
    errno_ = name.empty() ? ENOENT : EINVAL;
    return false;
  }
  // An input is not even opened for writing: the name is looked at first,
  // then the descriptor, in case the name changed in between.
  FileId id;
  if (truncate && IdOfPath(name, id) && is_protected(id)) {
    refused_input_ = true;
    return false;
  }
  // O_EXCL with O_CREAT also refuses a symlink at the name, dangling or not.
  // O_NONBLOCK: a named pipe at the name without a reader fails at once
  // (ENXIO) instead of holding the program in open(). The file is emptied
  // only once it is known not to be an input (no O_TRUNC).
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (truncate ? 0 : O_EXCL);
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) {
    errno_ = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    errno_ = errno;
    ::close(fd);
    return false;
  }
  if (is_protected({st.st_dev, st.st_ino})) {
    ::close(fd);
    refused_input_ = true;
    return false;
  }
  if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    errno_ = errno;
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  std::lock_guard<std::mutex> lock(mu_);
  job_fd_ = fd;
  return true;
}

bool OutFile::open_new(const std::string& name) { return open_with(name, false); }

bool OutFile::open_truncate(const std::string& name) { return open_with(name, true); }

void OutFile::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return !jobs_.empty() || quit_; });
    if (jobs_.empty()) return;
    const Job job = jobs_.front();
    jobs_.pop_front();
    const int fd = job_fd_;
    busy_ = true;
    lock.unlock();
    // Once a write of the file failed, the rest of it is dropped.
    if (errno_.load(std::memory_order_acquire) == 0) {
      const int e = write_all(fd, job.data, job.len);
      if (e != 0) errno_.store(e, std::memory_order_release);
    }
    lock.lock();
    free_.push_back(job.data);
    busy_ = false;
    cv_.notify_all();
  }
}

void OutFile::hand_over() {
  if (fd_ < 0 || error()) {
    len_ = 0;  // nothing can be written: the bytes are dropped
    return;
  }
  if (len_ == 0) return;
  std::unique_lock<std::mutex> lock(mu_);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  jobs_.push_back({cur_, len_});
  cv_.notify_all();
  cv_.wait(lock, [this] { return !free_.empty(); });
  cur_ = free_.back();
  free_.pop_back();
  len_ = 0;
}

void OutFile::wait_idle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void OutFile::flush() {
  hand_over();
  wait_idle();
}

void OutFile::put_large(std::string_view s) {
  while (!s.empty()) {
    const std::size_t room = kBufSize - len_;
    const std::size_t n = s.size() < room ? s.size() : room;
    std::memcpy(cur_ + len_, s.data(), n);
    len_ += n;
    s.remove_prefix(n);
    if (len_ == kBufSize) hand_over();
  }
}

bool OutFile::close() {
  if (fd_ < 0) {
    len_ = 0;
    return true;  // nothing held: nothing to lose
  }
  flush();
  if (::close(fd_) != 0 && !error()) errno_ = errno;
  fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    job_fd_ = -1;
  }
  return !error();
}

}  // namespace tarvolen
