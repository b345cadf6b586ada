/*
 * Holds the run being watched in atomics, so that a signal handler can tell its counts. WatchRun()
 * sets the run and TellInterrupted() takes it, so each run set is told at most once. The summary
 * templates print into a Text on the stack, and write() sends that out.
 */
#include "batch/account/interrupted.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "batch/account/record.hpp"

namespace tarvolen {
namespace {

std::atomic<const Tally*> g_tally{nullptr};
std::atomic<int> g_files{0};
std::atomic<int> g_log_fd{-1};
std::atomic<bool> g_progress_shown{false};

// Text composed in place: a signal handler may not allocate, so the
// buffer is a fixed one, long enough for every line told here (what does
// not fit is cut).
struct Text {
  char buf[512];
  std::size_t n = 0;
  Text& operator<<(const char* s) {
    while (*s && n < sizeof buf) buf[n++] = *s++;
    return *this;
  }
  Text& operator<<(long v) {
    char digits[24];
    int k = 0;
    const bool negative = v < 0;
    // Negated as unsigned, since the smallest long has no positive counterpart.
    unsigned long u = negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do digits[k++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    if (negative && n < sizeof buf) buf[n++] = '-';
    while (k > 0 && n < sizeof buf) buf[n++] = digits[--k];
    return *this;
  }
  void write_to(int fd) const {
    for (std::size_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buf + done, n - done);
      if (w <= 0) return;
      done += static_cast<std::size_t>(w);
    }
  }
};

}  // namespace

void WatchRun(const Tally* tally, int files, int log_fd) {
  g_files = files;
  g_log_fd = log_fd;
  // Stored last: the handler looks at this first, so a run that follows none already has its file
  // count and log descriptor in place.
  g_tally = tally;
}

void NoteProgressShown(bool shown) { g_progress_shown = shown; }

void TellInterrupted(int sig) {
  // Taken, not just read: a second signal finds null and tells nothing.
  const Tally* const t = g_tally.exchange(nullptr);
  if (t == nullptr) return;
  if (sig != SIGPIPE) {
    Text e;
    if (g_progress_shown) e << "\r\x1b[K";
    e << "sym2asc: interrupted\nsym2asc: ";
    PutSummary(e, *t);
    e << "\n";
    e.write_to(STDERR_FILENO);
  }
  if (const int fd = g_log_fd; fd >= 0) {
    Text l;
    // The status a shell reports for a death by signal: SIGINT, 2, gives 130.
    PutLogSummary(l, *t, g_files, 128 + sig, true);
    l.write_to(fd);
  }
}

}  // namespace tarvolen
