// Line numbers of places in an input file, counted only when a message
// asks for one: the conversion itself never counts lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvolen {

// The line ends ('\n') in the n bytes at p.
std::int64_t CountNewlines(const char* p, std::size_t n);

class LineCounter {
 public:
  // Counts in the file at `path` (opened on the first question). An empty
  // path: no file to count in, every line is 0.
  explicit LineCounter(std::string path) : path_(std::move(path)) {}
  ~LineCounter();
  LineCounter(const LineCounter&) = delete;
  LineCounter& operator=(const LineCounter&) = delete;

  // The 1-based line of the byte at `offset` (0 when it cannot be told).
  // Questions in increasing order of offset cost the bytes between them;
  // an earlier offset starts again from the start of the file.
  std::int64_t line_at(std::uint64_t offset);
  // The file counted in ("" for none).
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::uint64_t at_ = 0;    // bytes counted so far
  std::int64_t lines_ = 1;  // the line of byte at_
};

}  // namespace tarvolen
