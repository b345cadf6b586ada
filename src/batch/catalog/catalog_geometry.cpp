/*
 * Gathers one object's vertices and faces in memory and writes them as a small script that calls
 * tarvolenGeometry with the counts and two base64 strings. begin() must come before each object,
 * since write() leaves the buffers as they are. After a failed write, no more files are tried.
 */
#include "batch/catalog/catalog_geometry.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "batch/account/report.hpp"
#include "batch/catalog/catalog_files.hpp"

namespace tarvolen {
namespace {

void PutBase64(std::ostream& out, const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size(), whole = n - n % 3;
  char chunk[4 * 4096];
  for (std::size_t i = 0; i < whole;) {
    // Whole groups of three, a chunk at a time.
    char* q = chunk;
    // At most 3 * 4096 bytes a turn make 4 * 4096 digits, which just fill `chunk`.
    for (const std::size_t end = std::min(whole, i + 3 * 4096); i < end; i += 3, q += 4) {
      const unsigned v = static_cast<unsigned>(p[i]) << 16 | static_cast<unsigned>(p[i + 1]) << 8 | p[i + 2];
      q[0] = kDigits[v >> 18];
      q[1] = kDigits[(v >> 12) & 63];
      q[2] = kDigits[(v >> 6) & 63];
      q[3] = kDigits[v & 63];
    }
    out.write(chunk, q - chunk);
  }
  if (whole == n) return;
  // The last one or two bytes, padded.
  const unsigned b0 = p[whole], b1 = n - whole == 2 ? p[whole + 1] : 0;
  // The single byte 77 gives digits 19 and 16, so "TQ==".
  const char tail[4] = {kDigits[b0 >> 2], kDigits[((b0 & 3) << 4) | (b1 >> 4)],
                        n - whole == 2 ? kDigits[(b1 & 15) << 2] : '=', '='};
  out.write(tail, 4);
}

// to_chars gives the shortest text that reads back as the same double, whatever the locale; that
// is at most 24 characters, so `buf` is large enough.
std::string Number(double v) {
  char buf[32];
  return std::string(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

}  // namespace

void CatalogGeometry::begin() {
  has_origin_ = false;
  vertices_ = faces_ = last_ = 0;
  positions_.clear();
  indices_.clear();
}

// Positions are kept relative to the first usable vertex, subtracted as doubles before narrowing,
// so that detail far from zero survives: x of 500000.25 and then 500001.5 are stored as 0 and
// 1.25. A vertex with a NaN or too large coordinate is stored as three NaN, not skipped, as
// skipping it would shift the numbers the faces refer to.
void CatalogGeometry::vertex(double x, double y, double z) {
  ++vertices_;
  const double v[3] = {x, y, z};
  const bool usable = std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX && std::fabs(z) <= FLT_MAX;
  if (usable && !has_origin_) {
    std::memcpy(origin_, v, sizeof v);
    has_origin_ = true;
  }
  // Three float32, little-endian (as this machine keeps them: checked below).
  float f[3];
  for (int k = 0; k < 3; ++k) f[k] = usable ? static_cast<float>(v[k] - origin_[k]) : NAN;
  static_assert(std::endian::native == std::endian::little);
  positions_.append(reinterpret_cast<const char*>(f), sizeof f);
}

// Each index is stored as its difference from the one before, across faces too, so the bytes can
// only be read in order from the start.
void CatalogGeometry::face(std::int64_t a, std::int64_t b, std::int64_t c) {
  ++faces_;
  char buf[3 * 10];
  char* q = buf;
  for (const std::int64_t v : {a, b, c}) {
    const std::int64_t d = v - last_;
    last_ = v;
    // Folds the sign into the lowest bit, so small steps either way stay short: 1 becomes 2, -2
    // becomes 3.
    std::uint64_t z = (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
    // Seven bits a byte, lowest first, the top bit set while more follow: 600 becomes 0xD8 0x04.
    // 64 bits need at most 10 bytes, hence the size of `buf`.
    while (z > 0x7f) {
      *q++ = static_cast<char>((z & 0x7f) | 0x80);
      z >>= 7;
    }
    *q++ = static_cast<char>(z);
  }
  indices_.append(buf, static_cast<std::size_t>(q - buf));
}

// `name` goes into the script as it is; the caller builds it from two numbers and a dash. The
// result tells the card whether to link the 3D data.
bool CatalogGeometry::write(const std::string& name) {
  if (failed_) return false;
  WholeFile f(written_);
  const std::string file = name + ".js";
  if (f.open(dir_ + "/geometry", file, shown_ + "/geometry/" + file)) {
    std::ostream& out = f.stream();
    out << "tarvolenGeometry(\"" << name << "\",{\"origin\":[" << Number(origin_[0]) << "," << Number(origin_[1]) << ","
        << Number(origin_[2]) << "],\"vertices\":" << vertices_ << ",\"faces\":" << faces_ << ",\"p\":\"";
    PutBase64(out, positions_);
    out << "\",\"f\":\"";
    PutBase64(out, indices_);
    out << "\"});\n";
    if (f.finish()) return true;
  }
  // Taken first, as clearing the progress line or writing the message may change errno.
  const int e = errno;
  if (progress_) progress_->clear();
  err_ << "sym2asc: " << Printable(f.name()) << ": " << Describe(e) << " (no further 3D views)\n";
  failed_ = true;
  return false;
}

}  // namespace tarvolen
