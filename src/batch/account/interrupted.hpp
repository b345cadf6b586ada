// A conversion run that a signal ends (Ctrl-C, kill, any signal whose
// default ends the process) says so: "interrupted" and the summary so far
// on standard error, and the summary line in the log, before the process
// ends, also under -q (an interruption is an error). A broken pipe (SIGPIPE)
// ends it quietly, as it does any command whose reader left, but its log
// still ends with the summary. The handler reads the run's counts as they
// stand (atomics) and composes its text without allocating.
#pragma once

#include <signal.h>

#include "convert/base/signals.hpp"  // HeldSignals: a log line and its count go together

namespace tarvolen {

struct Tally;

// The run to tell about from now on: its counts, the number of FILEs and
// the log's descriptor (-1: none). Null `tally`: no run (the signal tells
// nothing).
void WatchRun(const Tally* tally, int files, int log_fd);

// WatchRun() for as long as it lives, or until end().
class WatchedRun {
 public:
  WatchedRun(const Tally* tally, int files, int log_fd) { WatchRun(tally, files, log_fd); }
  ~WatchedRun() { end(); }
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
  void end() { WatchRun(nullptr, 0, -1); }
};

// A progress line stands on standard error: the text begins by clearing it.
void NoteProgressShown(bool shown);

// Tells the run watched that signal `sig` ends it. Async-signal-safe.
void TellInterrupted(int sig);

}  // namespace tarvolen
