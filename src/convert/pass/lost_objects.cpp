/*
 * Finds the objects swallowed by another object's lists: a byte range of the input is read again
 * into memory, split at blanks and searched for ":name", and the hits are put into words. A range
 * that can't be opened gives an empty list, not an error.
 */
#include "convert/pass/lost_objects.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "convert/pass/body_walk.hpp"
#include "convert/read/line_counter.hpp"

namespace tarvolen {
namespace {

bool Blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The bytes from `from` to `to` of the file at `path` (what can be read).
std::string Stretch(const std::string& path, std::uint64_t from, std::uint64_t to) {
  std::string bytes;
  if (path.empty() || to <= from) return bytes;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return bytes;
  bytes.resize(static_cast<std::size_t>(to - from));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts the zero-filled tail that an early end or a read error leaves.
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::vector<LostObject> NamesWithin(LineCounter& lines, std::uint64_t from, std::uint64_t to) {
  std::vector<LostObject> lost;
  const std::string s = Stretch(lines.path(), from, to);
  std::size_t i = 0;
  auto word = [&](std::size_t& start) {
    while (i < s.size() && Blank(s[i])) ++i;
    start = i;
    while (i < s.size() && !Blank(s[i])) ++i;
    return std::string_view(s).substr(start, i - start);
  };
  for (std::size_t start = 0; i < s.size();) {
    if (word(start) != ":name") continue;
    std::size_t token_start = 0;
    const std::string_view token = word(token_start);
    // The stretch ended right after ":name", so there is no name to report.
    if (token.empty()) break;
    lost.push_back({ObjectName(token), 0});
    // `start` counts from the stretch's beginning: with `from` 100 and ":name" at index 1, offset
    // 101 is looked up.
    lost.back().line = lines.line_at(from + start);
  }
  return lost;
}

std::string LostObjectsText(const std::vector<LostObject>& lost) {
  std::string s = std::to_string(lost.size()) + (lost.size() == 1 ? " object" : " objects") +
                  " read as entries of its lists and lost: ";
  for (std::size_t k = 0; k < lost.size(); ++k)
    s += (k ? ", \"" : "\"") + lost[k].name + "\" (line " + std::to_string(lost[k].line) + ")";
  return s;
}

}  // namespace tarvolen
