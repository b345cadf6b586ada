/*
 * Wraps a temporary file in stdio, copies spilled bytes back to the output in pieces of up to 64
 * KiB, and narrows coordinates to float32.
 */
#include "convert/formats/mesh_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "convert/files/temp_file.hpp"
#include "convert/formats/mesh_bytes.hpp"

namespace tarvolen {

std::FILE* TempFile() {
  const int fd = OpenTempFile();
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    // close() may overwrite the errno that fdopen() left for the caller.
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

int CopySpilledBytes(std::FILE* from, std::uint64_t expected, OutFile& out) {
  std::rewind(from);
  char buf[1 << 16];
  std::uint64_t copied = 0;
  while (copied < expected) {
    const std::size_t want =
        expected - copied < sizeof buf ? static_cast<std::size_t>(expected - copied) : sizeof buf;
    // Cleared so that a failed read without its own errno yields EIO, not a stale code.
    errno = 0;
    const std::size_t n = std::fread(buf, 1, want, from);
    if (n == 0) return std::ferror(from) && errno != 0 ? errno : EIO;
    out.put(std::string_view(buf, n));
    copied += n;
  }
  return 0;
}

float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // NaN fails both comparisons and stays NaN; 1e39 becomes about 3.4e38.
  return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

}  // namespace tarvolen
