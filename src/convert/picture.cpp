#include "convert/picture.hpp"

#include <png.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>

namespace tarvolen {
namespace {

// The view: across = (1, 1, 0)/sqrt 2, up = (-1, 1, 2)/sqrt 6, towards the
// viewer = (1, -1, 1)/sqrt 3 (a right-handed frame, Z up on the screen).
constexpr double kR2 = 0.70710678118654752440;
constexpr double kR6 = 0.40824829046386301637;
constexpr double kR3 = 0.57735026918962576451;

struct View {
  double u, v, d;
};
View ToView(double x, double y, double z) {
  return {(x + y) * kR2, (-x + y + 2 * z) * kR6, (x - y + z) * kR3};
}

// The light, from above and a little to the right, in view space;
// ambient and diffuse parts of a face's brightness.
const View kLight = [] {
  const double lx = 0.5, ly = -0.3, lz = 1.0;
  const double n = std::sqrt(lx * lx + ly * ly + lz * lz);
  return ToView(lx / n, ly / n, lz / n);
}();
constexpr double kAmbient = 0.25;
constexpr double kDiffuse = 0.75;
constexpr double kMargin = 0.05;  // of the side, left free on each edge

constexpr std::uint8_t kSurface[3] = {176, 196, 222};
constexpr std::uint32_t kPointColour = 0xff3c78f0u;  // R 240, G 120, B 60, opaque

std::uint32_t Shade(double brightness) {
  const auto c = [&](int k) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(kSurface[k] * brightness, 0.0, 255.0)));
  };
  return c(0) | c(1) << 8 | c(2) << 16 | 0xff000000u;
}

// A pixel coordinate of a point that may lie far outside the picture (or
// be no number): clamped to just outside it.
int PixelOf(float v, int size) {
  if (!(v >= -2.0f)) return -2;
  if (v > size + 2.0f) return size + 2;
  return static_cast<int>(std::floor(v));
}

// The scale that makes `span` fill the picture but its margins.
double ScaleFor(double span, int size) {
  const double s = span > 0 ? size * (1 - 2 * kMargin) / span : 1;
  return std::isfinite(s) ? s : 1;
}

bool Usable(double x, double y, double z) {
  return std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX && std::fabs(z) <= FLT_MAX;
}

}  // namespace

Picture::Picture(int size, PictureFrame frame)
    : size_(std::clamp(size, 1, kMaxSize)),
      frame_(frame),
      rgba_(static_cast<std::size_t>(size_) * size_ * 4, 0),
      depth_(static_cast<std::size_t>(size_) * size_, -std::numeric_limits<float>::infinity()) {
  if (!frame_.fixed) return;
  // All objects in one picture: the box's corners give the fit.
  double lo_u = INFINITY, hi_u = -INFINITY, lo_v = INFINITY, hi_v = -INFINITY, lo_d = INFINITY, hi_d = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const double* p[3] = {corner & 1 ? frame_.max : frame_.min, corner & 2 ? frame_.max : frame_.min,
                          corner & 4 ? frame_.max : frame_.min};
    // Vertices beyond a float are left out of pictures: so is that part of the box.
    const auto in_range = [](double c) { return std::clamp(c, -double(FLT_MAX), double(FLT_MAX)); };
    const View w = ToView(in_range(p[0][0]), in_range(p[1][1]), in_range(p[2][2]));
    lo_u = std::min(lo_u, w.u), hi_u = std::max(hi_u, w.u);
    lo_v = std::min(lo_v, w.v), hi_v = std::max(hi_v, w.v);
    lo_d = std::min(lo_d, w.d), hi_d = std::max(hi_d, w.d);
  }
  if (lo_u > hi_u) return;  // nothing usable: each object fits itself
  centre_u_ = (lo_u + hi_u) / 2;
  centre_v_ = (lo_v + hi_v) / 2;
  centre_d_ = (lo_d + hi_d) / 2;
  const double span = std::max(hi_u - lo_u, hi_v - lo_v);
  scale_ = ScaleFor(span, size_);
  fitted_ = true;
}

void Picture::clear() {
  std::fill(rgba_.begin(), rgba_.end(), 0);
  std::fill(depth_.begin(), depth_.end(), -std::numeric_limits<float>::infinity());
}

void Picture::begin_object() {
  view_.clear();
  usable_.clear();
  any_face_ = false;
  if (!frame_.fixed) fitted_ = false;
}

void Picture::vertex(double x, double y, double z) {
  const bool ok = Usable(x, y, z);
  const View w = ok ? ToView(x, y, z) : View{0, 0, 0};
  view_.insert(view_.end(), {w.u, w.v, w.d});
  usable_.push_back(ok);
}

// The object's own extent fills the picture (each object its own picture).
void Picture::fit() {
  fitted_ = true;
  double lo_u = INFINITY, hi_u = -INFINITY, lo_v = INFINITY, hi_v = -INFINITY, lo_d = INFINITY, hi_d = -INFINITY;
  for (std::size_t i = 0; i < usable_.size(); ++i) {
    if (!usable_[i]) continue;
    lo_u = std::min(lo_u, view_[3 * i]), hi_u = std::max(hi_u, view_[3 * i]);
    lo_v = std::min(lo_v, view_[3 * i + 1]), hi_v = std::max(hi_v, view_[3 * i + 1]);
    lo_d = std::min(lo_d, view_[3 * i + 2]), hi_d = std::max(hi_d, view_[3 * i + 2]);
  }
  if (lo_u > hi_u) return;
  centre_u_ = (lo_u + hi_u) / 2;
  centre_v_ = (lo_v + hi_v) / 2;
  centre_d_ = (lo_d + hi_d) / 2;
  const double span = std::max(hi_u - lo_u, hi_v - lo_v);
  scale_ = ScaleFor(span, size_);
}

Picture::ViewPoint Picture::place(std::int64_t v) const {
  const double* w = &view_[3 * static_cast<std::size_t>(v)];
  const double half = size_ / 2.0;
  return {static_cast<float>(half + (w[0] - centre_u_) * scale_),
          static_cast<float>(half - (w[1] - centre_v_) * scale_), static_cast<float>((w[2] - centre_d_) * scale_)};
}

void Picture::face(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (!fitted_) fit();
  any_face_ = true;
  if (!usable_[a] || !usable_[b] || !usable_[c]) return;
  const double* pa = &view_[3 * a];
  const double* pb = &view_[3 * b];
  const double* pc = &view_[3 * c];
  const double e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Lit from both sides: the light's angle to the face, whichever side.
  const double lit = len > 0 ? std::fabs(n[0] * kLight.u + n[1] * kLight.v + n[2] * kLight.d) / len : 0;
  const std::uint32_t colour = Shade(kAmbient + kDiffuse * lit);
  const ViewPoint A = place(a), B = place(b), C = place(c);
  const float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
  if (std::fabs(area) < 1.0f) {
    // Seen edge-on, or smaller than a pixel: its edges still show.
    line(A, B, colour);
    line(B, C, colour);
    line(C, A, colour);
    return;
  }
  triangle(A, B, C, colour);
}

void Picture::end_object() {
  if (any_face_ || usable_.empty()) return;
  if (!fitted_) fit();
  // No faces: the vertices as points.
  const int radius = std::max(1, size_ / 256);
  for (std::size_t i = 0; i < usable_.size(); ++i)
    if (usable_[i]) dot(place(static_cast<std::int64_t>(i)), radius, kPointColour);
}

void Picture::plot(int x, int y, float depth, std::uint32_t colour) {
  if (x < 0 || y < 0 || x >= size_ || y >= size_) return;
  const std::size_t i = static_cast<std::size_t>(y) * size_ + x;
  if (!(depth > depth_[i])) return;
  depth_[i] = depth;
  std::memcpy(&rgba_[4 * i], &colour, 4);
}

void Picture::triangle(const ViewPoint& a, const ViewPoint& b0, const ViewPoint& c0, std::uint32_t colour) {
  // Counter-clockwise on the screen (y down): b and c swapped otherwise.
  const bool flip = (b0.x - a.x) * (c0.y - a.y) - (b0.y - a.y) * (c0.x - a.x) < 0;
  const ViewPoint& b = flip ? c0 : b0;
  const ViewPoint& c = flip ? b0 : c0;
  const float lo_x = std::max(0.0f, std::floor(std::min({a.x, b.x, c.x})));
  const float hi_x = std::min(size_ - 1.0f, std::ceil(std::max({a.x, b.x, c.x})));
  const float lo_y = std::max(0.0f, std::floor(std::min({a.y, b.y, c.y})));
  const float hi_y = std::min(size_ - 1.0f, std::ceil(std::max({a.y, b.y, c.y})));
  if (lo_x > hi_x || lo_y > hi_y) return;
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  const auto edge = [](const ViewPoint& p, const ViewPoint& q, float x, float y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  for (int y = static_cast<int>(lo_y); y <= static_cast<int>(hi_y); ++y) {
    const float py = y + 0.5f;
    for (int x = static_cast<int>(lo_x); x <= static_cast<int>(hi_x); ++x) {
      const float px = x + 0.5f;
      const float wa = edge(b, c, px, py), wb = edge(c, a, px, py), wc = edge(a, b, px, py);
      if (wa < 0 || wb < 0 || wc < 0) continue;
      plot(x, y, (wa * a.depth + wb * b.depth + wc * c.depth) / area, colour);
    }
  }
}

void Picture::line(const ViewPoint& a, const ViewPoint& b, std::uint32_t colour) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::max(std::fabs(dx), std::fabs(dy));
  const int steps = length < 4.0f * size_ ? static_cast<int>(std::ceil(length)) + 1 : 4 * size_;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    plot(PixelOf(a.x + t * dx, size_), PixelOf(a.y + t * dy, size_), a.depth + t * (b.depth - a.depth), colour);
  }
}

void Picture::dot(const ViewPoint& p, int radius, std::uint32_t colour) {
  const int cx = PixelOf(p.x, size_), cy = PixelOf(p.y, size_);
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x) plot(x, y, p.depth, colour);
}

namespace {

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

// Only plain data lives in this frame: a longjmp out of libpng skips no
// destructor. (An allocation failure in `append` throws through libpng's
// C frames, which hold nothing to release but the structs freed below.)
bool Encode(const std::uint8_t* rgba, int size, PngSink& sink) {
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
  // Mostly empty background and flat colours: a fast level loses little.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * size * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const Picture& picture, std::string& png, std::string& why) {
  png.clear();
  PngSink sink{&png, {}};
  if (Encode(picture.rgba().data(), picture.size(), sink)) return true;
  why = sink.why;
  return false;
}

}  // namespace tarvolen
