// Stage 1 of the word reader: one block of input bytes and the index of its
// words, found with whitespace bitmaps (16 bytes per compare where the
// machine has SSE2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tarvolen {

inline constexpr std::size_t kBlockSize = 256 * 1024;
// Readable bytes after a block's data (zeroes in a block's own buffer, the
// file's next bytes in a mapped one: nothing depends on their values). The
// scan reads whole chunks of 64 bytes, and a word's bytes may be read 16 at
// a time from its start (Word::padded): both stay inside the padding.
inline constexpr std::size_t kBlockPad = 64;
inline constexpr std::size_t kScanChunk = 64;
inline constexpr std::size_t kPaddedRead = 16;
static_assert(kBlockPad >= kScanChunk - 1, "a scan chunk may start at the last data byte");
static_assert(kBlockPad >= kPaddedRead - 1, "a padded word may start at the last data byte");
static_assert(kBlockSize <= std::numeric_limits<std::uint32_t>::max(),
              "word positions are kept in 32 bits");

// True for the whitespace bytes 9-13 and 32.
inline bool IsSpace(unsigned char c) { return c == 32 || (c >= 9 && c <= 13); }

// The scan's compiled variants, from the plainest: SSE2 (the x86-64
// baseline; a byte at a time elsewhere), with POPCNT, with AVX2 and BMI,
// with AVX-512 BW and VBMI2. Best: the last that this CPU runs, chosen once.
enum class ScanKernel { Baseline, Popcnt, Avx2, Avx512, Best };
// Whether this build and CPU have `kernel`.
bool HasScanKernel(ScanKernel kernel);
// Every later scan, on any thread, uses `kernel` (Best when it is not
// there): for comparing the variants with each other, in tests and benchmarks.
void UseScanKernel(ScanKernel kernel);

struct Block {
  // A block of `capacity` bytes (at most kBlockSize) plus its padding.
  explicit Block(std::size_t capacity);

  std::size_t cap;
  std::unique_ptr<char[]> buf;  // cap + kBlockPad bytes
  // The block's bytes: buf, or a view of the file mapped by the read-ahead,
  // with at least kBlockPad readable bytes after `end` either way.
  const char* data = nullptr;
  std::vector<std::uint64_t> ws;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> ends;
  std::size_t end = 0;  // bytes of data at `data`
  std::size_t nstarts = 0, nends = 0;
  bool fast = false;    // starts/ends hold the block's words
  bool last = false;    // no data after this block
  int err = 0;          // errno of a failed read

  // Zeroes the padding after the data in buf; call once `end` is set.
  void pad();
  // Finds the block's words: a whitespace bitmap, then the word starts
  // (a word byte after whitespace; the block counts as following
  // whitespace, since a word that began in the previous block is read whole
  // from there) and ends. Word k runs from starts[k] to ends[k]; nends is one
  // short when the last word runs on past the block. Sets `fast` only when
  // each carriage return stands before other whitespace, as in CR LF, so
  // that it may count as whitespace; otherwise the words are left to a
  // byte-by-byte reading. A byte 26 ends the data: `end` becomes its
  // position and `last` is set.
  void scan();
};

}  // namespace tarvolen
