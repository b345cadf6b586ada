/*
 * Gathers what a stream inserts into one string and writes it to a descriptor up to the last line
 * end; a flush writes the rest too.
 */
#include "batch/line_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace tarvolen {

// A failure sticks: later calls write nothing and return false.
bool LineOutput::write_out(std::size_t n) {
  std::size_t done = 0;
  while (done < n && !failed_) {
    const ssize_t w = ::write(fd_, held_.data() + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) failed_ = true;
    else done += static_cast<std::size_t>(w);
  }
  held_.erase(0, done);
  return !failed_;
}

bool LineOutput::settle() {
  const std::size_t end = held_.rfind('\n');
  // Text without a line end stays held below 1 MiB (1 << 20 bytes), then goes out unended to bound
  // the string.
  if (end == std::string::npos) return held_.size() < (1 << 20) || write_out(held_.size());  // no line end for long
  return write_out(end + 1);
}

LineOutput::int_type LineOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  held_ += traits_type::to_char_type(c);
  return settle() ? c : traits_type::eof();
}

std::streamsize LineOutput::xsputn(const char* s, std::streamsize n) {
  held_.append(s, static_cast<std::size_t>(n));
  return settle() ? n : 0;
}

int LineOutput::sync() { return held_.empty() || write_out(held_.size()) ? 0 : -1; }

}  // namespace tarvolen
