// sym2asc's standard output and error: every line reaches its descriptor
// whole in one write(), never split across two, so that the lines of runs
// sharing a terminal, a pipe or a log (xargs -P, GNU parallel) never mix
// inside a line. Each line goes out as soon as it ends; a flush gives out
// what is there, a line not ended too (the progress line).
#pragma once

#include <streambuf>
#include <string>

namespace tarvolen {

class LineOutput : public std::streambuf {
 public:
  explicit LineOutput(int fd) : fd_(fd) {}
  ~LineOutput() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes the first `n` bytes held, in one write() where the kernel takes
  // them so; false on a failure (kept, as the stream's badbit).
  bool write_out(std::size_t n);
  // Gives out the whole lines held.
  bool settle();

  int fd_;
  bool failed_ = false;
  std::string held_;
};

}  // namespace tarvolen
