// The block scan's kernel, included by each unit that compiles it for an
// instruction set of its own (block_scan.cpp: the baseline and POPCNT;
// block_scan_avx2.cpp: AVX2 with BMI; block_scan_avx512.cpp: AVX-512 with
// VBMI2). Internal to each: no unit sees another's copy.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__AVX512BW__) || defined(__AVX2__) || defined(__SSE2__)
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
#if defined(__AVX512VBMI2__) && defined(__AVX512BW__)
  // The positions 0..63 of the set bits packed to the front as bytes, then
  // widened 16 at a time: a store of 16 whatever the count (most chunks
  // hold fewer words than that).
  alignas(64) static constexpr unsigned char kPositions[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  // (The zero-masked forms: GCC 12 warns of the others' undefined lanes.)
  const __m512i at = _mm512_maskz_compress_epi8(bits, _mm512_load_si512(kPositions));
  const __m512i b = _mm512_set1_epi32(static_cast<int>(base));
  const auto put = [&](std::uint32_t* to, __m128i bytes) {
    _mm512_storeu_si512(to, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xffff, bytes), b));
  };
  put(out, _mm512_maskz_extracti32x4_epi32(0xf, at, 0));
  if (count > 16) {
    put(out + 16, _mm512_maskz_extracti32x4_epi32(0xf, at, 1));
    if (count > 32) {
      put(out + 32, _mm512_maskz_extracti32x4_epi32(0xf, at, 2));
      put(out + 48, _mm512_maskz_extracti32x4_epi32(0xf, at, 3));
    }
  }
  return count;
#else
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
#endif
}

// The scan's body. Each unit that includes it compiles it for its own
// instruction set: 64 bytes are classified with AVX-512 (one load) where
// the unit is compiled for it, else AVX2 (two), else SSE2 (four), else a
// byte at a time.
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
#if defined(__AVX512BW__)
    const __m512i v = _mm512_loadu_si512(b + i * 64);
    const __mmask64 low = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(9)), _mm512_set1_epi8(4));
    w = low | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(32));
    cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(13));
    eod = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(26));
#elif defined(__AVX2__)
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
