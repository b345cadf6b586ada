#include "convert/writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarvolen {

OutFile::OutFile() {
  for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(new char[kBufSize]);
  cur_ = buffers_[0].get();
  for (int i = 1; i < kBuffers; ++i) free_.push_back(buffers_[static_cast<std::size_t>(i)].get());
}

OutFile::~OutFile() {
  close();
  wait_idle();
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
}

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
  // O_NONBLOCK: a named pipe at the name without a reader fails at once
  // (ENXIO) instead of holding the program in open().
  const int fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    errno_ = errno;
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  owned_ = true;
  name_ = name;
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
  name_.clear();
  errno_ = 0;
  len_ = 0;
}

int OutFile::write_all(int fd, const char* p, std::size_t n) {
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

void OutFile::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return !jobs_.empty() || quit_; });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    if (job.data != nullptr) {
      // Once a write of the file failed, the rest of it is dropped.
      if (file_err_ == 0) {
        file_err_ = write_all(job.fd, job.data, job.len);
        if (file_err_ != 0) errno_.store(file_err_, std::memory_order_release);
      }
    } else {
      if (job.owned && ::close(job.fd) != 0 && file_err_ == 0) {
        file_err_ = errno;
        errno_.store(file_err_, std::memory_order_release);
      }
    }
    lock.lock();
    if (job.data != nullptr) {
      free_.push_back(job.data);
    } else {
      if (job.report) {
        closed_.push_back({std::move(job.name), file_err_});
        --reports_pending_;
      }
      file_err_ = 0;
    }
    busy_ = false;
    cv_.notify_all();
  }
}

void OutFile::queue(Job job) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  jobs_.push_back(std::move(job));
  cv_.notify_all();
}

void OutFile::hand_over() {
  if (fd_ < 0 || error()) {
    len_ = 0;  // nothing can be written: the bytes are dropped
    return;
  }
  if (len_ == 0) return;
  Job job;
  job.fd = fd_;
  job.data = cur_;
  job.len = len_;
  queue(std::move(job));
  std::unique_lock<std::mutex> lock(mu_);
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
  hand_over();
  Job job;
  job.fd = fd_;
  job.owned = owned_;
  queue(std::move(job));
  wait_idle();
  fd_ = -1;
  owned_ = false;
  return errno_ == 0;
}

void OutFile::close_async() {
  if (fd_ < 0) return;
  hand_over();
  Job job;
  job.fd = fd_;
  job.owned = owned_;
  job.report = true;
  job.name = name_;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++reports_pending_;
  }
  queue(std::move(job));
  fd_ = -1;
  owned_ = false;
}

bool OutFile::next_closed(Closed& out, bool wait) {
  std::unique_lock<std::mutex> lock(mu_);
  if (wait) cv_.wait(lock, [this] { return !closed_.empty() || reports_pending_ == 0; });
  if (closed_.empty()) return false;
  out = std::move(closed_.front());
  closed_.pop_front();
  return true;
}

}  // namespace tarvolen
