// Signals and the conversion's threads. Signals that other processes send
// (Ctrl-C, kill, a timer) go to the thread that started the run, never to a
// helper: a helper starts with them blocked (StartHelper), so a stretch the
// main thread holds them off for (HeldSignals) is held off for the whole
// process. Faults, SIGPIPE and SIGXFSZ, which go to the thread that caused
// them, are never held.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace tarvolen {

// The signals held: every one but the faults, SIGPIPE and SIGXFSZ.
sigset_t SentSignals();

// Holds the sent signals in the calling thread while it lives (with
// `hold`); one that comes meanwhile is delivered when it ends. What it
// covers (a file and its log line, the bytes of an object sent on a
// stream) is then done whole or not at all.
class HeldSignals {
 public:
  explicit HeldSignals(bool hold = true);
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  bool held_ = false;
  sigset_t old_;
};

// A helper thread running `f(args...)`, the sent signals blocked from its
// first instruction on (a thread inherits the mask it was started under:
// blocking them in its own first statement would leave a moment in which a
// signal's handler could run on it).
template <class F, class... Args>
std::thread StartHelper(F&& f, Args&&... args) {
  const HeldSignals hold;
  return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

}  // namespace tarvolen
