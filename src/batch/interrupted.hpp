// A conversion run that a signal ends (SIGINT, SIGTERM, SIGHUP) says so:
// "interrupted" and the summary so far on standard error, and the summary
// line in the log, before the process ends. The handler reads the run's
// counts as they stand (atomics) and composes its text without allocating.
#pragma once

#include <signal.h>

namespace tarvolen {

struct Tally;

// The run to tell about from now on: its counts, the number of FILEs, the
// log's descriptor (-1: none) and whether standard error gets the text
// (not under -q). Null `tally`: no run (the signal tells nothing).
void WatchRun(const Tally* tally, int files, int log_fd, bool tell);

// WatchRun() for as long as it lives, or until end().
class WatchedRun {
 public:
  WatchedRun(const Tally* tally, int files, int log_fd, bool tell) { WatchRun(tally, files, log_fd, tell); }
  ~WatchedRun() { end(); }
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
  void end() { WatchRun(nullptr, 0, -1, false); }
};

// A progress line stands on standard error: the text begins by clearing it.
void NoteProgressShown(bool shown);

// Tells the run watched that signal `sig` ends it. Async-signal-safe.
void TellInterrupted(int sig);

// The signals that tell an interruption wait while it lives: what it
// covers (a log line and the count behind it) is told by the summary of an
// interruption either whole or not at all. Does nothing unless `hold`.
class HeldSignals {
 public:
  explicit HeldSignals(bool hold);
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  bool held_ = false;
  sigset_t old_;
};

}  // namespace tarvolen
