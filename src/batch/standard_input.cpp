/*
 * Lets standard input be read like a named file by first copying it to a temporary one. take has
 * to run before path and total_size, since it sets copy_, the descriptor that path turns into a
 * name for "-". The destructor closes the copy, so a path given out for it is good only while the
 * Inputs object lives.
 */
#include "batch/standard_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "batch/account/report.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {

const char* const kStdinName = "(standard input)";

namespace {

// Standard input copied to an unlinked temporary file in $TMPDIR: the
// conversion reads its input twice. -1 with errno on failure.
int CopyStandardInput() {
  const int fd = OpenTempFile();
  if (fd < 0) return -1;
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf.get(), 1 << 16);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the cause is kept across it for the message in take.
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    // write may take fewer bytes than asked, so off moves on until the whole block is stored.
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(fd, buf.get() + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write of 0 bytes sets no errno; EIO stands in, so the copy ends with a cause instead
        // of looping.
        const int e = w < 0 ? errno : EIO;
        ::close(fd);
        errno = e;
        return -1;
      }
      off += w;
    }
  }
  return fd;
}

}  // namespace

Inputs::~Inputs() {
  if (copy_ >= 0) ::close(copy_);
}

std::string Inputs::path(const std::string& file) const {
  if (file != "-") return file;
  // On Linux, opening this name starts at offset 0, although copy_ itself stands at the end after
  // the copying.
  return copy_ >= 0 ? "/proc/self/fd/" + std::to_string(copy_) : std::string();
}

bool Inputs::take(const std::vector<std::string>& files, bool stdin_closed, std::ostream& err) {
  bool reads_stdin = false;
  for (const std::string& f : files) reads_stdin = reads_stdin || f == "-";
  if (!reads_stdin || stdin_closed) return true;
  copy_ = CopyStandardInput();
  if (copy_ >= 0) return true;
  const int e = errno;
  err << "sym2asc: " << kStdinName << ": cannot copy to a temporary file in " << Printable(TempDirectory()) << ": "
      << (e ? std::strerror(e) : "unknown error") << '\n';
  return false;
}

std::uint64_t Inputs::size(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint64_t Inputs::total_size(const std::vector<std::string>& files) const {
  std::uint64_t total = 0;
  // A FILE listed twice counts twice, and one whose size cannot be told adds 0.
  for (const std::string& f : files) total += size(path(f));
  return total;
}

}  // namespace tarvolen
