// Signals that other processes send wait while held, and never reach a
// helper thread, not even in its first instruction.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "convert/base/signals.hpp"

namespace {

std::atomic<int> g_delivered{0};

bool Blocked(int sig) {
  sigset_t now;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

}  // namespace

// A signal that comes while held is delivered once the hold ends; a fault's
// signal is never held.
TEST(Signals, HeldSignalsWaitUntilTheHoldEnds) {
  struct sigaction sa {}, old {};
  sa.sa_handler = [](int) { ++g_delivered; };
  ASSERT_EQ(::sigaction(SIGUSR2, &sa, &old), 0);
  g_delivered = 0;
  {
    const tarvolen::HeldSignals hold;
    ::raise(SIGUSR2);
    EXPECT_EQ(g_delivered, 0) << "delivered while held";
    EXPECT_FALSE(Blocked(SIGSEGV));
    EXPECT_FALSE(Blocked(SIGPIPE));
  }
  EXPECT_EQ(g_delivered, 1);
  {
    const tarvolen::HeldSignals not_held(false);
    ::raise(SIGUSR2);
    EXPECT_EQ(g_delivered, 2);
  }
  ::sigaction(SIGUSR2, &old, nullptr);
  EXPECT_FALSE(Blocked(SIGUSR2));
}

// A helper has the signals blocked from its first statement on, and the
// thread that started it has them back as they were.
TEST(Signals, AHelperStartsWithTheSignalsBlocked) {
  bool term = false, interrupt = false, fault = true;
  tarvolen::StartHelper([&] {
    term = Blocked(SIGTERM);
    interrupt = Blocked(SIGINT);
    fault = Blocked(SIGBUS);
  }).join();
  EXPECT_TRUE(term);
  EXPECT_TRUE(interrupt);
  EXPECT_FALSE(fault);
  EXPECT_FALSE(Blocked(SIGTERM));
}
