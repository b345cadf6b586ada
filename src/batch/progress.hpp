// The progress line of a whole run on a terminal: FILEs done of all,
// objects, bytes read of all, the time taken and an estimate of what is
// left, redrawn in place at most ten times a second:
//
//   sym2asc: 12/300 files, 85 objects, 34.5/120.0 MB, 0:42, about 1:45 left: disk00/chair.sym
//
// Every other line on standard error clears it first (clear()) and draws it
// again after it (restore()).
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tarvolen {

class RunProgress {
 public:
  // `shown`: standard error is a terminal and the run is not quiet (else
  // nothing is drawn); `total`: the bytes of all the run's FILEs.
  RunProgress(std::ostream& err, bool shown, int files, std::uint64_t total);
  ~RunProgress() { clear(); }
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // The FILE read from now on, as named.
  void begin_file(const std::string& name);
  // Bytes of this FILE read so far.
  void read(std::uint64_t done);
  // One more object done (shown at the next redraw; draws nothing, so
  // that a caller may write its own line after it).
  void object();
  // The FILE is done, `size` bytes of it.
  void end_file(std::uint64_t size);
  // Takes the line off the terminal (drawn again at the next change).
  void clear();
  // Draws it again at once, once drawn before and taken off: a line that
  // other lines clear stays on the terminal between them.
  void restore();

 private:
  void draw(bool now = false);

  std::ostream& err_;
  bool shown_;
  int files_, files_done_ = 0;
  std::int64_t objects_ = 0;
  std::uint64_t total_, done_before_ = 0, done_ = 0;
  std::string file_;
  int width_ = 80;
  bool on_screen_ = false;
  std::chrono::steady_clock::time_point start_, last_{};
};

}  // namespace tarvolen
