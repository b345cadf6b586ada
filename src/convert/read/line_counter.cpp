#include "convert/read/line_counter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolen {

std::int64_t CountNewlines(const char* p, std::size_t n) {
  std::int64_t lines = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each line end adds one to its byte's lane,
  // and the lanes are summed before any could pass 255.
  const __m128i nl = _mm_set1_epi8('\n');
  while (n - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    const std::size_t stop = i + std::min<std::size_t>(255 * 16, (n - i) & ~std::size_t{15});
    for (; i < stop; i += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), nl));
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    lines += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; i < n; ++i) lines += p[i] == '\n';
  return lines;
}

LineCounter::~LineCounter() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t LineCounter::line_at(std::uint64_t offset) {
  if (failed_ || path_.empty()) return 0;
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      failed_ = true;
      return 0;
    }
  }
  if (offset < at_) {
    at_ = 0;
    lines_ = 1;
  }
  constexpr std::size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  while (at_ < offset) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, offset - at_));
    const ssize_t n = ::pread(fd_, buf.get(), want, static_cast<off_t>(at_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file is shorter now: the line reached so far
    lines_ += CountNewlines(buf.get(), static_cast<std::size_t>(n));
    at_ += static_cast<std::uint64_t>(n);
  }
  return lines_;
}

}  // namespace tarvolen
