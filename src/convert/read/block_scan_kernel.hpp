// The block scan's kernel, included by each unit that compiles it for an
// instruction set of its own (block_scan.cpp: the baseline and POPCNT;
// block_scan_avx2.cpp: AVX2 with BMI). Internal to each: no unit sees
// another's copy.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "convert/read/block_scan.hpp"

namespace tarvolen {
namespace {

// Bit counts through builtins and the space test written here, not through
// std:: templates or inline functions shared with other units (nor the
// block's vectors' members): their out-of-line copies are merged between
// units, and this one may be compiled for instructions the CPU lacks.
[[gnu::always_inline]] inline int CountOnes(std::uint64_t x) { return __builtin_popcountll(x); }
[[gnu::always_inline]] inline int TrailingZeros(std::uint64_t x) { return x == 0 ? 64 : __builtin_ctzll(x); }
[[gnu::always_inline]] inline bool Space(unsigned char c) { return c == 32 || (c >= 9 && c <= 13); }

// Writes the positions of the set bits of `bits` (plus `base`) to `out` and
// returns their number. Writes in groups of eight whatever the count, to
// keep the branches predictable: `out` needs 64 entries of room.
[[gnu::always_inline]] inline std::size_t flatten(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
  const auto count = static_cast<std::size_t>(CountOnes(bits));
  for (int j = 0; j < 8; ++j) {
    out[j] = base + static_cast<std::uint32_t>(TrailingZeros(bits));
    bits &= bits - 1;
  }
  if (count > 8) {
    for (int j = 8; j < 16; ++j) {
      out[j] = base + static_cast<std::uint32_t>(TrailingZeros(bits));
      bits &= bits - 1;
    }
    for (std::size_t j = 16; j < count; ++j) {
      out[j] = base + static_cast<std::uint32_t>(TrailingZeros(bits));
      bits &= bits - 1;
    }
  }
  return count;
}

// The scan's body. Each unit that includes it compiles it for its own
// instruction set: 64 bytes are classified with AVX2 (two loads) where the
// unit is compiled for it, else SSE2 (four), else a byte at a time.
// The index goes to `ws`, `starts` and `ends` (the block's own arrays,
// taken by the caller: no std::vector member is called here).
[[gnu::always_inline]] inline void ScanBlock(Block& blk, std::uint64_t* ws, std::uint32_t* starts,
                                             std::uint32_t* ends) {
  const char* const buf = blk.data;
  std::size_t end = blk.end;
  bool& fast = blk.fast;
  std::size_t& nstarts = blk.nstarts;
  std::size_t& nends = blk.nends;
  fast = true;
  nstarts = nends = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(buf);
  std::uint64_t carry = 1;
  for (std::size_t i = 0; i * kScanChunk < end; ++i) {
    std::uint64_t w = 0, cr = 0, eod = 0;
#if defined(__AVX2__)
    const __m256i nine = _mm256_set1_epi8(9), four = _mm256_set1_epi8(4), space = _mm256_set1_epi8(32),
                  ret = _mm256_set1_epi8(13), sub = _mm256_set1_epi8(26);
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i * 64 + k * 32));
      const __m256i t = _mm256_sub_epi8(v, nine);
      const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(t, four), t);  // 9..13
      const __m256i m = _mm256_or_si256(low, _mm256_cmpeq_epi8(v, space));
      w |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m))} << (k * 32);
      cr |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ret)))} << (k * 32);
      eod |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, sub)))} << (k * 32);
    }
#elif defined(__SSE2__)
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
      if (Space(c)) w |= std::uint64_t{1} << j;
      if (c == 13) cr |= std::uint64_t{1} << j;
      if (c == 26) eod |= std::uint64_t{1} << j;
    }
#endif
    if (eod != 0) {
      // A byte 26 ends the data: nothing from it on is looked at.
      const std::size_t at = i * 64 + static_cast<std::size_t>(TrailingZeros(eod));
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
      const std::size_t at = i * 64 + static_cast<std::size_t>(TrailingZeros(cr));
      cr &= cr - 1;
      if (at + 1 >= end || buf[at + 1] == 13 || !Space(static_cast<unsigned char>(buf[at + 1]))) {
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
    nstarts += flatten(~w & prev, base, starts + nstarts);
    nends += flatten(w & ~prev, base, ends + nends);
  }
  // A word running to the end of the data has no end in this block.
  if (nends > nstarts) nends = nstarts;
  while (nends > 0 && ends[nends - 1] >= end) --nends;
}

}  // namespace
}  // namespace tarvolen
