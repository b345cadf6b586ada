// sym2asc's standard output and error: every line reaches its descriptor
// whole in one write(), never split across two, so that the lines of runs
// sharing a terminal, a pipe or a log (xargs -P, GNU parallel) never mix
// inside a line. Each line goes out as soon as it ends (`each_line`), or
// whole lines are gathered up to a pipe's atomic size. A flush gives out
// what is there, a line not ended too (the progress line).
#pragma once

#include <streambuf>
#include <string>

namespace tarvolen {

class LineOutput : public std::streambuf {
 public:
  // `each_line`: a line is written as soon as it ends (standard error).
  LineOutput(int fd, bool each_line) : fd_(fd), each_line_(each_line) {}
  ~LineOutput() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes the first `n` bytes held, in one write() where the kernel takes
  // them so; false on a failure (kept, as the stream's badbit).
  bool write_out(std::size_t n);
  // Gives out the whole lines held when the rules say so.
  bool settle();

  int fd_;
  bool each_line_;
  bool failed_ = false;
  std::string held_;
};

}  // namespace tarvolen
