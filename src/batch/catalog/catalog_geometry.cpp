#include "batch/catalog/catalog_geometry.hpp"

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
  std::string chunk;
  chunk.reserve(4 * 4096);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; i += 3) {
    const unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
    chunk += kDigits[b0 >> 2];
    chunk += kDigits[((b0 & 3) << 4) | (b1 >> 4)];
    chunk += i + 1 < n ? kDigits[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    chunk += i + 2 < n ? kDigits[b2 & 63] : '=';
    if (chunk.size() >= 4 * 4095) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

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

void CatalogGeometry::vertex(double x, double y, double z) {
  ++vertices_;
  const double v[3] = {x, y, z};
  const bool usable = std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX && std::fabs(z) <= FLT_MAX;
  if (usable && !has_origin_) {
    std::memcpy(origin_, v, sizeof v);
    has_origin_ = true;
  }
  for (int k = 0; k < 3; ++k) {
    const float f = usable ? static_cast<float>(v[k] - origin_[k]) : NAN;
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) positions_ += static_cast<char>((bits >> (8 * b)) & 0xff);
  }
}

void CatalogGeometry::face(std::int64_t a, std::int64_t b, std::int64_t c) {
  ++faces_;
  for (const std::int64_t v : {a, b, c}) {
    const std::int64_t d = v - last_;
    last_ = v;
    std::uint64_t z = (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
    do {
      indices_ += static_cast<char>((z & 0x7f) | (z > 0x7f ? 0x80 : 0));
      z >>= 7;
    } while (z != 0);
  }
}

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
  const int e = errno;
  if (progress_) progress_->clear();
  err_ << "sym2asc: " << Printable(f.name()) << ": " << Describe(e) << " (no further 3D views)\n";
  failed_ = true;
  return false;
}

}  // namespace tarvolen
