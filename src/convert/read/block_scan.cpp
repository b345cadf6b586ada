#include "convert/read/block_scan.hpp"

#include <atomic>
#include <cstring>

#include "convert/read/block_scan_kernel.hpp"

namespace tarvolen {

// Whitespace parts the words, so there is at most one start per two bytes, rounded up. The extra
// kScanChunk entries leave room for flatten(), which stores at least eight positions whatever the
// count.
Block::Block(std::size_t capacity)
    : cap(capacity),
      buf(new char[capacity + kBlockPad]),
      data(buf.get()),
      ws(capacity / kScanChunk + 1),
      starts(capacity / 2 + kScanChunk),
      ends(capacity / 2 + kScanChunk) {}

void Block::pad() { std::memset(buf.get() + end, 0, kBlockPad); }

#if defined(TARVOLEN_SCAN_AVX2)
// block_scan_avx2.cpp and block_scan_avx512.cpp
void ScanWithAvx2(Block& blk, std::uint64_t* ws, std::uint32_t* starts, std::uint32_t* ends);
void ScanWithAvx512(Block& blk, std::uint64_t* ws, std::uint32_t* starts, std::uint32_t* ends);
#endif

namespace {

#if defined(__x86_64__)
// ScanBlock is always inlined, so its bit counts are compiled here with POPCNT.
[[gnu::target("popcnt")]] void ScanWithPopcnt(Block& blk) {
  ScanBlock(blk, blk.ws.data(), blk.starts.data(), blk.ends.data());
}
#endif
void ScanBaseline(Block& blk) { ScanBlock(blk, blk.ws.data(), blk.starts.data(), blk.ends.data()); }

ScanKernel Best() {
#if defined(TARVOLEN_SCAN_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
    return ScanKernel::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
    return ScanKernel::Avx2;
#endif
#if defined(__x86_64__)
  if (__builtin_cpu_supports("popcnt")) return ScanKernel::Popcnt;
#endif
  return ScanKernel::Baseline;
}

const ScanKernel kBest = Best();
std::atomic<ScanKernel> g_kernel{ScanKernel::Best};

}  // namespace

bool HasScanKernel(ScanKernel kernel) {
  // The comparison relies on the enum's order, plainest first; Best is the largest value and needs
  // its own test.
  return kernel == ScanKernel::Best || kernel == ScanKernel::Baseline || kernel <= kBest;
}

void UseScanKernel(ScanKernel kernel) { g_kernel.store(HasScanKernel(kernel) ? kernel : ScanKernel::Best); }

void Block::scan() {
  ScanKernel k = g_kernel.load(std::memory_order_relaxed);
  if (k == ScanKernel::Best) k = kBest;
  switch (k) {
#if defined(TARVOLEN_SCAN_AVX2)
    case ScanKernel::Avx512: ScanWithAvx512(*this, ws.data(), starts.data(), ends.data()); return;
    case ScanKernel::Avx2: ScanWithAvx2(*this, ws.data(), starts.data(), ends.data()); return;
#endif
#if defined(__x86_64__)
    case ScanKernel::Popcnt: ScanWithPopcnt(*this); return;
#endif
    default: ScanBaseline(*this); return;
  }
}

}  // namespace tarvolen
