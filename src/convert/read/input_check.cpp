/*
 * Builds the message for an input in which no POLYHEDRON body was found. It reads the file again
 * from the start, splits it into words across chunk borders and keeps only the current and the
 * previous word. From these it counts the GROUP bodies and notes the first keyword pair written in
 * another case. NUL bytes or an empty file give a message of their own.
 */
#include "convert/read/input_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tarvolen {
namespace {

bool Blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string Lower(const std::string& s) {
  std::string l = s;
  for (char& c : l) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return l;
}

}  // namespace

std::string WhyNoPolyhedron(const std::string& path) {
  std::int64_t groups = 0;  // ":body GROUP" pairs
  const auto plain = [&] {
    return groups > 0 ? "no POLYHEDRON body found (" + std::to_string(groups) + (groups == 1 ? " GROUP)" : " GROUPs)")
                      : std::string("no POLYHEDRON body found");
  };
  // With O_NONBLOCK, opening a FIFO that has no writer does not hang.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return plain();
  constexpr std::size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  std::uint64_t total = 0;
  bool any = false;  // the file has bytes
  std::int64_t line = 1, word_line = 1;
  std::string word, prev;
  std::string found;  // the first keyword pair in another case, with its line
  for (;;) {
    ssize_t n = ::read(fd, buf.get(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    bool ended = false;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[static_cast<std::size_t>(i)];
      if (c == 26) {  // the end of the data, as the reader takes it
        n = i;
        ended = true;
        break;
      }
      // Only the first 65536 bytes are tested for NUL; a later one is an ordinary word byte.
      if (c == '\0' && total + static_cast<std::uint64_t>(i) < kChunk) {
        ::close(fd);
        return "not a text file (it holds NUL bytes)";
      }
      if (!Blank(c)) {
        if (word.empty()) word_line = line;
        // The cap bounds memory on input without whitespace; a word cut at 64 bytes is still too
        // long to match a keyword.
        if (word.size() < 64) word += c;
        continue;
      }
      if (c == '\n') ++line;
      if (word.empty()) continue;
      if (prev == ":body" && word == "GROUP") ++groups;
      // ":body POLYHEDRON" in any case but the format's own.
      if (found.empty() && Lower(prev) == ":body" && Lower(word) == "polyhedron")
        found = "line " + std::to_string(word_line) + " has \"" + prev + " " + word + "\"";
      prev = std::move(word);
      word.clear();
    }
    total += static_cast<std::uint64_t>(n);
    if (ended) break;
  }
  // A last word with no whitespace after it never reached the tests in the loop, so both are
  // repeated here.
  if (!word.empty() && prev == ":body" && word == "GROUP") ++groups;
  if (found.empty() && !word.empty() && Lower(prev) == ":body" && Lower(word) == "polyhedron")
    found = "line " + std::to_string(word_line) + " has \"" + prev + " " + word + "\"";
  ::close(fd);
  if (!any) return "empty file";
  if (!found.empty())
    return plain() + ": " + found + ", but keywords are read in their own case only (\":body POLYHEDRON\")";
  return plain();
}

}  // namespace tarvolen
