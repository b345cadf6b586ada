#include "convert/read/block_scan.hpp"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolen {
namespace {

// Writes the positions of the set bits of `bits` (plus `base`) to `out` and
// returns their number. Writes in groups of eight whatever the count, to
// keep the branches predictable: `out` needs 64 entries of room.
[[gnu::always_inline]] inline std::size_t flatten(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
  const auto count = static_cast<std::size_t>(std::popcount(bits));
  for (int j = 0; j < 8; ++j) {
    out[j] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  if (count > 8) {
    for (int j = 8; j < 16; ++j) {
      out[j] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
    for (std::size_t j = 16; j < count; ++j) {
      out[j] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  return count;
}

}  // namespace

Block::Block(std::size_t capacity)
    : cap(capacity),
      buf(new char[capacity + kBlockPad]),
      data(buf.get()),
      ws(capacity / kScanChunk + 1),
      starts(capacity / 2 + kScanChunk),
      ends(capacity / 2 + kScanChunk) {}

void Block::pad() { std::memset(buf.get() + end, 0, kBlockPad); }

namespace {

// The scan's body, compiled twice: for the architecture's baseline and, on
// x86-64, with the POPCNT instruction for the counts of every 64 bytes,
// chosen once at run time where the CPU has it.
[[gnu::always_inline]] inline void ScanBlock(Block& blk) {
  const char* const buf = blk.data;
  std::size_t end = blk.end;
  bool& fast = blk.fast;
  auto& ws = blk.ws;
  auto& starts = blk.starts;
  auto& ends = blk.ends;
  std::size_t& nstarts = blk.nstarts;
  std::size_t& nends = blk.nends;
  fast = true;
  nstarts = nends = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(buf);
  std::uint64_t carry = 1;
  for (std::size_t i = 0; i * kScanChunk < end; ++i) {
    std::uint64_t w = 0, cr = 0, eod = 0;
#if defined(__SSE2__)
    const __m128i nine = _mm_set1_epi8(9), four = _mm_set1_epi8(4), space = _mm_set1_epi8(32),
                  ret = _mm_set1_epi8(13), sub = _mm_set1_epi8(26);
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 64 + k * 16));
      const __m128i t = _mm_sub_epi8(v, nine);
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(t, four), t);  // 9..13
      const __m128i m = _mm_or_si128(low, _mm_cmpeq_epi8(v, space));
      w |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (k * 16);
      cr |= static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ret))))
            << (k * 16);
      eod |= static_cast<std::uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sub))))
             << (k * 16);
    }
#else
    for (int j = 0; j < 64; ++j) {
      const unsigned char c = b[i * 64 + j];
      if (IsSpace(c)) w |= std::uint64_t{1} << j;
      if (c == 13) cr |= std::uint64_t{1} << j;
      if (c == 26) eod |= std::uint64_t{1} << j;
    }
#endif
    if (eod != 0) {
      // A byte 26 ends the data: nothing from it on is looked at.
      const std::size_t at = i * 64 + static_cast<std::size_t>(std::countr_zero(eod));
      if (at < end) {
        end = blk.end = at;
        blk.last = true;
      }
    }
    if ((i + 1) * 64 > end) {
      const std::uint64_t past = ~std::uint64_t{0} << (end & 63);
      w |= past;  // past the data: whitespace, so a last word gets its end
      cr &= ~past;
    }
    ws[i] = w;
    while (cr != 0) {
      const std::size_t at = i * 64 + static_cast<std::size_t>(std::countr_zero(cr));
      cr &= cr - 1;
      if (at + 1 >= end || buf[at + 1] == 13 || !IsSpace(static_cast<unsigned char>(buf[at + 1]))) {
        // Left to the byte-by-byte reading, which needs the data's end.
        fast = false;
        if (const void* e = std::memchr(buf + i * 64, 26, end - i * 64)) {
          blk.end = static_cast<std::size_t>(static_cast<const char*>(e) - buf);
          blk.last = true;
        }
        return;
      }
    }
    const std::uint64_t prev = (w << 1) | carry;
    carry = w >> 63;
    const auto base = static_cast<std::uint32_t>(i * 64);
    nstarts += flatten(~w & prev, base, starts.data() + nstarts);
    nends += flatten(w & ~prev, base, ends.data() + nends);
  }
  // A word running to the end of the data has no end in this block.
  if (nends > nstarts) nends = nstarts;
  while (nends > 0 && ends[nends - 1] >= end) --nends;
}

#if defined(__x86_64__)
[[gnu::target("popcnt")]] void ScanWithPopcnt(Block& blk) { ScanBlock(blk); }
#endif
void ScanBaseline(Block& blk) { ScanBlock(blk); }
}  // namespace

void Block::scan() {
#if defined(__x86_64__)
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) {
    ScanWithPopcnt(*this);
    return;
  }
#endif
  ScanBaseline(*this);
}

}  // namespace tarvolen
