#include "convert/read/mapped_input.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tarvolen {
namespace {

// The ranges mapped now, as the SIGBUS handler sees them: it may run on
// any thread at any moment, so it reads them without a lock. A slot is
// taken (`taken`), then filled, then published (`start`); it is withdrawn
// in the reverse order, before its range is unmapped.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0};
  // The lowest page that faulted (the file ends before it), or none.
  std::atomic<std::uintptr_t> first_fault{UINTPTR_MAX};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the slots");

struct sigaction g_previous {};
std::uintptr_t g_page = 4096;

extern "C" void OnSigbus(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // Only a fault of the memory's own (not a signal sent by a program).
  const int slots = info->si_code > 0 ? kSlots : 0;
  for (int i = 0; i < slots; ++i) {
    Slot& s = g_slots[i];
    const std::uintptr_t start = s.start.load(std::memory_order_acquire);
    if (start == 0 || at < start || at - start >= s.length.load(std::memory_order_relaxed)) continue;
    // A page of our input past the file's end: zero bytes in its place,
    // and the read is retried on them.
    void* const page = reinterpret_cast<void*>(at & ~(g_page - 1));
    const int saved_errno = errno;  // the interrupted code's
    const bool zeroed =
        ::mmap(page, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
    errno = saved_errno;
    if (zeroed) {
      const auto at_page = reinterpret_cast<std::uintptr_t>(page);
      std::uintptr_t lowest = s.first_fault.load(std::memory_order_relaxed);
      while (at_page < lowest && !s.first_fault.compare_exchange_weak(lowest, at_page, std::memory_order_release,
                                                                       std::memory_order_relaxed)) {
      }
      return;
    }
    break;
  }
  // Not ours: handled as it was before.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
  } else {
    // The default action: delivered again as soon as this handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page = static_cast<std::uintptr_t>(page);
    struct sigaction sa {};
    sa.sa_sigaction = OnSigbus;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous);
  });
}

}  // namespace

bool MappedRange::map(int fd, std::uint64_t offset, std::size_t length) {
  unmap();
  InstallHandler();
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) slot = i;
  }
  if (slot < 0) return false;
  void* const m = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
  Slot& s = g_slots[slot];
  if (m == MAP_FAILED) {
    s.taken.store(false, std::memory_order_release);
    return false;
  }
  ::madvise(m, length, MADV_SEQUENTIAL);
  s.length.store(length, std::memory_order_relaxed);
  s.first_fault.store(UINTPTR_MAX, std::memory_order_relaxed);
  s.start.store(reinterpret_cast<std::uintptr_t>(m), std::memory_order_release);
  data_ = static_cast<const char*>(m);
  length_ = length;
  slot_ = slot;
  return true;
}

void MappedRange::unmap() {
  if (data_ == nullptr) return;
  Slot& s = g_slots[slot_];
  s.start.store(0, std::memory_order_release);
  ::munmap(const_cast<char*>(data_), length_);
  s.taken.store(false, std::memory_order_release);
  data_ = nullptr;
  length_ = 0;
  slot_ = -1;
}

bool MappedRange::faulted_before(const char* end) const {
  return data_ != nullptr &&
         g_slots[slot_].first_fault.load(std::memory_order_acquire) < reinterpret_cast<std::uintptr_t>(end);
}

}  // namespace tarvolen
