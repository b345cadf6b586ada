/*
 * Keeps a one-line account of a run on the terminal and redraws it in place. begin_file, read and
 * end_file change the counters and then call draw, which builds the whole line afresh from them,
 * so a redraw dropped by the time limit loses no count. clear and restore go around other output,
 * with on_screen_ telling whether there is a line to erase.
 */
#include "batch/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "batch/account/interrupted.hpp"
#include "batch/account/report.hpp"

namespace tarvolen {
namespace {

// "0:42", "1:05:09".
std::string Duration(std::chrono::steady_clock::duration d) {
  const long s = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  char text[32];
  // 3909 seconds gives 1:05:09: 3909 / 3600 is 1, 65 % 60 is 5 and 3909 % 60 is 9.
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

RunProgress::RunProgress(std::ostream& err, bool shown, int files, std::uint64_t total)
    : err_(err), shown_(shown), files_(files), total_(total), start_(std::chrono::steady_clock::now()) {
  winsize ws{};
  // The width is asked of standard error, not of err_; a failed call or a width under 40 leaves
  // the default of 80.
  if (shown_ && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 40) width_ = ws.ws_col;
}

void RunProgress::begin_file(const std::string& name) {
  file_ = name;
  done_ = 0;
  draw();
}

void RunProgress::read(std::uint64_t done) {
  done_ = done;
  draw();
}

// Counted only: it is told where other lines are written (a result line
// follows), and shown with the next bytes read.
void RunProgress::object() { ++objects_; }

void RunProgress::end_file(std::uint64_t size) {
  ++files_done_;
  // The size takes the place of what read() last reported, so done_ must go back to 0 or the FILE
  // would count twice.
  done_before_ += size;
  done_ = 0;
  draw();
}

void RunProgress::clear() {
  if (!on_screen_) return;
  err_ << "\r\x1b[K" << std::flush;
  on_screen_ = false;
  NoteProgressShown(false);
}

void RunProgress::restore() {
  // last_ at its initial value means that no line was drawn yet, so there is nothing to put back.
  if (shown_ && !on_screen_ && last_ != std::chrono::steady_clock::time_point{}) draw(true);
}

void RunProgress::draw(bool now_anyway) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // At most ten times a second (unless put back after another line).
  if (!now_anyway && last_ != std::chrono::steady_clock::time_point{} && now - last_ < std::chrono::milliseconds(100))
    return;
  last_ = now;
  const std::uint64_t done = done_before_ + done_;
  std::string line = "sym2asc: " + std::to_string(files_done_) + "/" + std::to_string(files_) + " files, " +
                     std::to_string(objects_) + (objects_ == 1 ? " object, " : " objects, ") + Megabytes(done) +
                     "/" + Megabytes(total_) + " MB, " + Duration(now - start_);
  // The time left assumes an even rate: 30 of 120 MB in 20 s gives 20 * 90 / 30 = 60 s, shown as
  // 1:00. The test also keeps the divisor from being zero and the unsigned subtraction from
  // wrapping.
  if (done > 0 && done < total_ && now - start_ >= std::chrono::seconds(1))
    line += ", about " +
            Duration(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                (now - start_) * (static_cast<double>(total_ - done) / static_cast<double>(done)))) +
            " left";
  if (!file_.empty() && files_done_ < files_) {
    // The FILE's name, its end kept, in what the terminal's width leaves.
    const std::string name = Printable(file_);
    // One column stays free. With width_ 80, room is 79: after 60 characters, a name too long to
    // fit keeps its last 79 - 60 - 5 = 14, the 5 being the colon, space and dots.
    const std::size_t room = static_cast<std::size_t>(width_ - 1);
    if (line.size() + 2 + name.size() <= room) line += ": " + name;
    else if (line.size() + 6 < room) line += ": ..." + name.substr(name.size() - (room - line.size() - 5));
  }
  if (line.size() >= static_cast<std::size_t>(width_)) line.resize(static_cast<std::size_t>(width_ - 1));
  err_ << "\r\x1b[K" << line << std::flush;
  on_screen_ = true;
  NoteProgressShown(true);
}

}  // namespace tarvolen
