/*
 * Blocks signals for one thread and restores its earlier mask.
 */
#include "convert/base/signals.hpp"

namespace tarvolen {

sigset_t SentSignals() {
  sigset_t set;
  sigfillset(&set);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE, SIGXFSZ})
    sigdelset(&set, sig);
  return set;
}

HeldSignals::HeldSignals(bool hold) {
  if (!hold) return;
  const sigset_t set = SentSignals();
  held_ = ::pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
}

HeldSignals::~HeldSignals() {
  // Restoring the saved mask, not unblocking the set, keeps an outer HeldSignals in force.
  if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace tarvolen
