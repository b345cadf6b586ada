/*
 * Finds a line number by counting the newlines before an offset. The descriptor, the place reached
 * and its line are kept between calls, so a later offset continues from there. A failed open is
 * remembered and not tried again.
 */
#include "convert/read/line_counter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tarvolen {

LineCounter::~LineCounter() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t LineCounter::line_at(std::uint64_t offset) {
  if (failed_ || path_.empty()) return 0;
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      failed_ = true;
      return 0;
    }
  }
  if (offset < at_) {
    at_ = 0;
    lines_ = 1;
  }
  constexpr std::size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  while (at_ < offset) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, offset - at_));
    const ssize_t n = ::pread(fd_, buf.get(), want, static_cast<off_t>(at_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file is shorter now: the line reached so far
    for (const char* p = buf.get(); (p = static_cast<const char*>(std::memchr(p, '\n', buf.get() + n - p)));
         ++p)
      ++lines_;
    at_ += static_cast<std::uint64_t>(n);
  }
  return lines_;
}

}  // namespace tarvolen
