#include "convert/formats/png_encoder.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolen {
namespace {

// ---- Through libpng --------------------------------------------------

struct PngSink {
  std::string* out;
  char why[200];
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->append(reinterpret_cast<const char*>(data), length);
}
void Flush(png_structp) {}
void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->why, sizeof sink->why, "%s", message);
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Level 3 and the Sub filter: mostly empty background and flat colours,
// which a fast level and one filter compress about as well as slower
// ones and trying every filter on every row.
constexpr int kLevel = 3;

// Only plain data lives in this frame: a longjmp out of libpng skips no
// destructor. (An allocation failure in `append` throws through libpng's
// C frames, which hold nothing to release but the structs freed below.)
bool EncodeLibpng(const std::uint8_t* rgba, int size, PngSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (!png) {
    std::snprintf(sink.why, sizeof sink.why, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(sink.why, sizeof sink.why, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteBytes, Flush);
  png_set_compression_level(png, kLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * size * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- Our own: the same bytes, with less work per row ------------------

// libpng's: the compressed data is cut into IDAT chunks of this size.
constexpr std::size_t kIdatSize = 8192;

void Put32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}

void PutChunk(std::string& out, const char type[4], const char* data, std::size_t length) {
  Put32(out, static_cast<std::uint32_t>(length));
  const std::size_t at = out.size();
  out.append(type, 4);
  out.append(data, length);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), 4);
  if (length > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length));
  Put32(out, static_cast<std::uint32_t>(crc));
}

// A row as the Sub filter gives it: its type byte, then each byte less
// the byte of the pixel to its left (the first pixel's as they are).
// `out` must hold 4 * size + 1 bytes.
void SubFilter(const std::uint8_t* row, int size, std::uint8_t* out) {
  const std::size_t n = static_cast<std::size_t>(size) * 4;
  out[0] = 1;
  ++out;
  std::size_t i = 0;
  for (; i < 4 && i < n; ++i) out[i] = row[i];
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(here, left));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
}

// The Adler-32 sum of `n` more bytes (zlib's stream check), 16 bytes at a
// time: over a run of bytes b_0 .. b_(n-1), s1 grows by their sum and s2
// by n * s1 + the sum of (n - i) * b_i, which for chunks of 16 is 16 times
// the sum of the chunks' sums before each chunk, plus each chunk's bytes
// weighted 16 .. 1. Runs of at most 5552 bytes keep every lane below 2^32.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t kBase = 65521;
  constexpr std::size_t kRun = 5552 / 16 * 16;
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  while (n > 0) {
    std::size_t run = std::min(n, kRun);
    n -= run;
#if defined(__SSE2__)
    const std::size_t chunks = run / 16;
    if (chunks > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i high = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i low = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero, before = zero, weighted = zero;
      for (std::size_t c = 0; c < chunks; ++c, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        before = _mm_add_epi32(before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), high));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), low));
      }
      alignas(16) std::uint32_t b[4], w[4], t[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(b), before);
      _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
      _mm_store_si128(reinterpret_cast<__m128i*>(t), sums);
      const std::uint64_t bytes = 16 * chunks;
      s2 = static_cast<std::uint32_t>((s2 + bytes * s1 + 16ull * (b[0] + b[2]) + w[0] + w[1] + w[2] + w[3]) % kBase);
      s1 = static_cast<std::uint32_t>((s1 + std::uint64_t(t[0]) + t[2]) % kBase);
      run -= 16 * chunks;
    }
#endif
    for (; run > 0; --run, ++p) s1 += *p, s2 += s1;
    s1 %= kBase;
    s2 %= kBase;
  }
  return s2 << 16 | s1;
}

struct Deflater {
  z_stream z{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
};

bool EncodeOwn(const std::uint8_t* rgba, int size, std::string& png, std::string& why) {
  Deflater d;
  // libpng's settings for filtered rows: a 32 KiB window, 8 for memory,
  // and the filtered strategy (which level 3 does not look at). The zlib
  // stream's header and check are written here (the check in one pass
  // with the filter, while the rows are in cache); deflate writes the
  // same compressed data whoever does.
  if (deflateInit2(&d.z, kLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
    why = "out of memory";
    return false;
  }
  d.open = true;
  const std::size_t row_bytes = static_cast<std::size_t>(size) * 4 + 1;
  // Rows filtered a few at a time, about 64 KiB.
  const int rows_at_once = static_cast<int>(std::max<std::size_t>(1, 65536 / row_bytes));
  std::vector<std::uint8_t> filtered(row_bytes * static_cast<std::size_t>(rows_at_once));
  // 32 KiB window, deflate; level 3's flag, and the check bits that
  // make the two bytes a multiple of 31.
  std::string stream = "\x78\x5e";
  std::uint32_t adler = 1;
  std::vector<std::uint8_t> out(65536);
  for (int y = 0; y < size;) {
    const int rows = std::min(rows_at_once, size - y);
    for (int k = 0; k < rows; ++k)
      SubFilter(rgba + static_cast<std::size_t>(y + k) * size * 4, size, &filtered[row_bytes * k]);
    y += rows;
    adler = Adler32(adler, filtered.data(), row_bytes * static_cast<std::size_t>(rows));
    d.z.next_in = filtered.data();
    d.z.avail_in = static_cast<uInt>(row_bytes * static_cast<std::size_t>(rows));
    const int flush = y == size ? Z_FINISH : Z_NO_FLUSH;
    int ret;
    do {
      d.z.next_out = out.data();
      d.z.avail_out = static_cast<uInt>(out.size());
      ret = deflate(&d.z, flush);
      const std::size_t produced = out.size() - d.z.avail_out;
      // (Finishing always makes progress given room: no loop without it.)
      if (ret == Z_STREAM_ERROR || (flush == Z_FINISH && ret == Z_BUF_ERROR && produced == 0)) {
        why = "deflate failed";
        return false;
      }
      stream.append(reinterpret_cast<const char*>(out.data()), produced);
    } while (d.z.avail_out == 0 || (flush == Z_FINISH && ret != Z_STREAM_END));
  }
  Put32(stream, adler);
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  png.assign(kSignature, 8);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(size));
  Put32(header, static_cast<std::uint32_t>(size));
  header.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
  PutChunk(png, "IHDR", header.data(), header.size());
  for (std::size_t at = 0; at < stream.size(); at += kIdatSize)
    PutChunk(png, "IDAT", stream.data() + at, std::min(kIdatSize, stream.size() - at));
  PutChunk(png, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool EncodePngWithLibpng(const Picture& picture, std::string& png, std::string& why) {
  png.clear();
  PngSink sink{&png, {}};
  if (EncodeLibpng(picture.rgba().data(), picture.size(), sink)) return true;
  why = sink.why;
  return false;
}

bool EncodePng(const Picture& picture, std::string& png, std::string& why) {
  if (picture.size() < kOwnPngFrom) return EncodePngWithLibpng(picture, png, why);
  png.clear();
  return EncodeOwn(picture.rgba().data(), picture.size(), png, why);
}

}  // namespace tarvolen
