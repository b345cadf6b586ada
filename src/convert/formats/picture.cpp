#include "convert/formats/picture.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVOLEN_FILL_AVX2 1
#endif

#include "convert/base/signals.hpp"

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

// The same with axis `up` (0 x, 1 y, 2 z) drawn upwards: the coordinates
// turned (a rotation, so faces keep their sides) to bring it where Z was.
View ToView(double x, double y, double z, int up) {
  switch (up) {
    case 0: return ToView(-z, y, x);
    case 1: return ToView(x, -z, y);
    default: return ToView(x, y, z);
  }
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

// `v` as an int within lo..hi, where a value past them (an infinity, from
// coordinates near a float's limits) or no number at all is not cast
// as it stands: that would be undefined. NaN gives `lo`.
int ClampedInt(double v, int lo, int hi) {
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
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

constexpr int kTile = 8;    // pixels a side of a tile of the depth buffer's summary
constexpr int kCoarse = 8;  // tiles a side of a block of the summary's summary
constexpr int kBlock = kTile * kCoarse;  // pixels a side of a block, and the rows of a band's turn
constexpr int kAhead = 8;   // faces whose vertices are fetched before they are drawn

// A pixel's mark while drawing: the number of the face that drew it, and
// below it the index of its colour in the palette.
constexpr int kIndexBits = 9;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kPointIndex = 257;
// Face numbers stay below 2^22: a mark stays below 2^31, so marks compare
// as signed integers in lanes.
constexpr std::uint32_t kNumbers = 1u << 22;
// A batch's faces are sorted with their index in the batch in 16 bits.
static_assert(Picture::kBatch <= Picture::kHeld && Picture::kHeld <= 65536);

std::uint32_t MarkAt(const std::uint8_t* pixel) {
  std::uint32_t m;
  std::memcpy(&m, pixel, 4);
  return m;
}

// Rows of a tile to fill with a face: row y[i] of the tile (0 at its
// top), its pixels off[i] .. off[i] + count[i] - 1 from the tile's left,
// the face's edge functions w[i] at the first of them.
struct TileRows {
  int n;
  int y[kTile], off[kTile], count[kTile];
  float w[kTile][3];
};

Picture::Picture(int size, PictureFrame frame, bool cull, int threads)
    : size_(std::clamp(size, 1, kMaxSize)),
      frame_(frame),
      cull_(cull),
      vectors_(false),
      pixels_(static_cast<std::size_t>(size_) * size_ * 4, 0),
      depth_(static_cast<std::size_t>(size_) * size_, -std::numeric_limits<float>::infinity()),
      tiles_((size_ + kTile - 1) / kTile),
      tile_far_(static_cast<std::size_t>(tiles_) * tiles_, -std::numeric_limits<float>::infinity()),
      tile_empty_(static_cast<std::size_t>(tiles_) * tiles_, 0),
      row_far_(static_cast<std::size_t>(size_) * tiles_, -std::numeric_limits<float>::infinity()),
      coarse_((tiles_ + kCoarse - 1) / kCoarse),
      coarse_far_(static_cast<std::size_t>(coarse_) * coarse_, -std::numeric_limits<float>::infinity()),
      spans_(static_cast<std::size_t>(size_)),
      bands_(std::clamp(threads, 1, (size_ + kBlock - 1) / kBlock)) {
  fill_with_vectors(true);
  clear();
  if (frame_.turned) {
    // Across, up and towards the viewer, for the viewer at `azimuth`
    // around the up axis and `elevation` above the ground: at -45 and
    // 35.26 degrees, the default view.
    const double a = frame_.azimuth * M_PI / 180, e = frame_.elevation * M_PI / 180;
    const double b[3][3] = {{-std::sin(a), std::cos(a), 0},
                            {-std::sin(e) * std::cos(a), -std::sin(e) * std::sin(a), std::cos(e)},
                            {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)}};
    std::memcpy(basis_, b, sizeof b);
  }
  palette_[0] = 0;
  for (int i = 0; i < 256; ++i) palette_[1 + i] = Shade(kAmbient + kDiffuse * i / 255.0);
  palette_[kPointIndex] = kPointColour;
  stamps_.assign(static_cast<std::size_t>(bands_), 0);
  batch_.reserve(kBatch);
  if (!frame_.fixed) return;
  // All objects in one picture: the box's corners give the fit.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (int corner = 0; corner < 8; ++corner) {
    const double* p[3] = {corner & 1 ? frame_.max : frame_.min, corner & 2 ? frame_.max : frame_.min,
                          corner & 4 ? frame_.max : frame_.min};
    // Vertices beyond a float are left out of pictures: so is that part of the box.
    const auto in_range = [](double c) { return std::clamp(c, -double(FLT_MAX), double(FLT_MAX)); };
    const ViewPoint w = to_view(in_range(p[0][0]), in_range(p[1][1]), in_range(p[2][2]));
    const double c[3] = {w.u, w.v, w.d};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
  }
  if (!(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2])) {
    frame_.fixed = false;  // no box to go by: each object fits itself
    return;
  }
  for (int k = 0; k < 3; ++k) centre_[k] = (lo[k] + hi[k]) / 2;
  scale_ = ScaleFor(std::max(hi[0] - lo[0], hi[1] - lo[1]), size_);
  fitted_ = true;
}

Picture::~Picture() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

// (One band: no division, on the hot path of a picture drawn alone.)
bool Picture::owns(int y, int band) const { return band < 0 || split_ == 1 || (y / kBlock) % split_ == band; }

// A helper's life: each round, its band's part of the batch's task.
void Picture::band_helper(int band) {
  std::uint64_t seen = 0;
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      start_.wait(lock, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
      task = task_;
    }
    run(task, band);
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++drawn_;
    }
    finished_.notify_one();
  }
}

void Picture::run(Task task, int band) {
  if (task == Task::kDraw) {
    draw_faces(band);
    return;
  }
  const std::size_t n = batch_.size();
  gather(n * band / split_, n * (band + 1) / split_);
}

void Picture::in_bands(Task task) {
  if (split_ > 1) {
    if (helpers_.empty())
      for (int band = 1; band < bands_; ++band) helpers_.push_back(StartHelper(&Picture::band_helper, this, band));
    {
      std::lock_guard<std::mutex> lock(mu_);
      task_ = task;
      drawn_ = 0;
      ++round_;
    }
    start_.notify_all();
  }
  run(task, 0);
  if (split_ > 1) {
    std::unique_lock<std::mutex> lock(mu_);
    finished_.wait(lock, [&] { return drawn_ == bands_ - 1; });
  }
}

void Picture::draw_batch(int split) {
  if (batch_.empty()) return;
  if (split != split_) {
    // A row's stamp was counted by the band that owned it: no row may
    // pass for worked out under the new bands' counts.
    for (Span& r : spans_) r.stamp = 0;
    std::fill(stamps_.begin(), stamps_.end(), 0);
    split_ = split;
  }
  batch_number_ = take_numbers(batch_.size());
  sorted_ = nearest_first_ && hides_enough();
  if (sorted_) {
    corners_.resize(3 * batch_.size());
    order_.resize(batch_.size());
    in_bands(Task::kGather);
    sort_batch();
  }
  in_bands(Task::kDraw);
  batch_.clear();
}

// Faces name vertices anywhere in a large object: theirs are fetched
// kAhead faces before they are drawn (or gathered).
void Picture::draw_faces(int band) {
  const std::size_t n = batch_.size();
  if (sorted_) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&corners_[3 * (order_[i + kAhead] & 0xffff)]);
      const std::uint32_t k = order_[i] & 0xffff;
      const Point* p = &corners_[3 * k];
      draw(p[0], p[1], p[2], batch_number_ + k, band);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const Face& next = batch_[i + kAhead];
      for (const std::int64_t v : {next.a, next.b, next.c}) __builtin_prefetch(&points_[3 * static_cast<std::size_t>(v)]);
    }
    const Face& f = batch_[i];
    draw(point(f.a), point(f.b), point(f.c), batch_number_ + static_cast<std::uint32_t>(i), band);
  }
}

// Judged by the batch's first faces.
bool Picture::hides_enough() const {
  const std::size_t n = batch_.size(), sample = std::min<std::size_t>(n, 256);
  double cover = 0;  // twice the sample's area, in pixels
  for (std::size_t i = 0; i < sample; ++i) {
    const Point a = point(batch_[i].a), b = point(batch_[i].b), c = point(batch_[i].c);
    const double twice_area =
        std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
    if (twice_area < INFINITY) cover += twice_area;  // (not NaN)
  }
  return cover / static_cast<double>(sample) * static_cast<double>(n) > 8.0 * size_ * size_;
}

void Picture::gather(std::size_t lo, std::size_t hi) {
  constexpr std::size_t kGather = 16;
  for (std::size_t i = lo; i < hi; ++i) {
    if (i + kGather < hi) {
      const Face& next = batch_[i + kGather];
      for (const std::int64_t v : {next.a, next.b, next.c}) __builtin_prefetch(&points_[3 * static_cast<std::size_t>(v)]);
    }
    const Face& f = batch_[i];
    Point* const p = &corners_[3 * i];
    p[0] = point(f.a), p[1] = point(f.b), p[2] = point(f.c);
    // The key: the sum of the corners' depths in 16 bits (sign, exponent
    // and 7 bits of mantissa: near enough an order to draw in).
    const float depth = p[0].depth + p[1].depth + p[2].depth;
    std::uint32_t u;
    std::memcpy(&u, &depth, 4);
    u ^= (u >> 31) != 0 ? 0xffffffffu : 0x80000000u;  // now in the floats' order
    order_[i] = (~u & 0xffff0000u) | static_cast<std::uint32_t>(i);  // the nearest least, the index below
  }
}

// Two stable passes of counting, so that equal keys keep the order
// handed over.
void Picture::sort_batch() {
  order_scratch_.resize(order_.size());
  std::vector<std::uint32_t>* from = &order_;
  std::vector<std::uint32_t>* to = &order_scratch_;
  for (const int shift : {16, 24}) {
    std::size_t at[257] = {};
    for (const std::uint32_t k : *from) ++at[(k >> shift & 0xff) + 1];
    for (int d = 0; d < 256; ++d) at[d + 1] += at[d];
    for (const std::uint32_t k : *from) (*to)[at[k >> shift & 0xff]++] = k;
    std::swap(from, to);
  }
}

std::uint32_t Picture::take_numbers(std::size_t n) {
  take_back_colours();
  if (next_number_ + n >= kNumbers) {
    // Every pixel drawn so far was drawn before what comes: number 0 says so.
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
      const std::uint32_t m = MarkAt(&pixels_[i]) & kIndexMask;
      std::memcpy(&pixels_[i], &m, 4);
    }
    next_number_ = 1;
  }
  const std::uint32_t first = next_number_;
  next_number_ += static_cast<std::uint32_t>(n);
  return first;
}

const Picture::Pixels& Picture::rgba() const {
  if (!coloured_) {
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
      const std::uint32_t c = palette_[MarkAt(&pixels_[i]) & kIndexMask];
      std::memcpy(&pixels_[i], &c, 4);
    }
    coloured_ = true;
  }
  return pixels_;
}

void Picture::take_back_colours() {
  if (!coloured_) return;
  // A colour's index (shades may repeat: any of a colour's indices gives it).
  std::unordered_map<std::uint32_t, std::uint32_t> index;
  for (std::uint32_t i = 0; i <= kPointIndex; ++i) index.emplace(palette_[i], i);
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    const std::uint32_t m = index.at(MarkAt(&pixels_[i]));
    std::memcpy(&pixels_[i], &m, 4);
  }
  coloured_ = false;
}

void Picture::clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  coloured_ = false;
  next_number_ = 1;
  std::fill(depth_.begin(), depth_.end(), -std::numeric_limits<float>::infinity());
  std::fill(tile_far_.begin(), tile_far_.end(), -std::numeric_limits<float>::infinity());
  std::fill(row_far_.begin(), row_far_.end(), -std::numeric_limits<float>::infinity());
  std::fill(coarse_far_.begin(), coarse_far_.end(), -std::numeric_limits<float>::infinity());
  for (int ty = 0; ty < tiles_; ++ty)
    for (int tx = 0; tx < tiles_; ++tx)
      tile_empty_[static_cast<std::size_t>(ty) * tiles_ + tx] =
          (std::min(size_, (tx + 1) * kTile) - tx * kTile) * (std::min(size_, (ty + 1) * kTile) - ty * kTile);
}

Picture::ViewPoint Picture::to_view(double x, double y, double z) const {
  if (!frame_.turned) {
    const View w = ToView(x, y, z, frame_.up);
    return {w.u, w.v, w.d};
  }
  // The up axis turned to Z, as ToView() does, then the view's axes.
  const double t[3] = {frame_.up == 0 ? -z : x, frame_.up == 1 ? -z : y, frame_.up == 0 ? x : frame_.up == 1 ? y : z};
  double r[3];
  for (int k = 0; k < 3; ++k) r[k] = basis_[k][0] * t[0] + basis_[k][1] * t[1] + basis_[k][2] * t[2];
  return {r[0], r[1], r[2]};
}

void Picture::begin_object() {
  if (tap_) tap_->begin();
  points_.clear();
  batch_.clear();
  any_face_ = false;
  if (!frame_.fixed) fitted_ = has_origin_ = false;
}

void Picture::vertex(double x, double y, double z) {
  if (tap_) tap_->vertex(x, y, z);
  if (!Usable(x, y, z)) {
    points_.insert(points_.end(), {NAN, 0.0f, 0.0f});
    return;
  }
  const ViewPoint w = to_view(x, y, z);
  if (fitted_) {
    // The frame is known: straight into picture space.
    const double half = size_ / 2.0;
    points_.insert(points_.end(), {static_cast<float>(half + (w.u - centre_[0]) * scale_),
                                   static_cast<float>(half - (w.v - centre_[1]) * scale_),
                                   static_cast<float>((w.d - centre_[2]) * scale_)});
    return;
  }
  // Kept relative to the object's first vertex, so that floats hold an
  // object far from the origin as exactly as one near it.
  if (!has_origin_) {
    origin_[0] = w.u, origin_[1] = w.v, origin_[2] = w.d;
    for (int k = 0; k < 3; ++k) lo_[k] = hi_[k] = 0;
    has_origin_ = true;
  }
  const double r[3] = {w.u - origin_[0], w.v - origin_[1], w.d - origin_[2]};
  for (int k = 0; k < 3; ++k) lo_[k] = std::min(lo_[k], r[k]), hi_[k] = std::max(hi_[k], r[k]);
  points_.insert(points_.end(), {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])});
}

// The object's own extent fills the picture (each object its own
// picture): its vertices go into picture space.
void Picture::fit() {
  fitted_ = true;
  if (!has_origin_) return;  // no vertex to show
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = (lo_[k] + hi_[k]) / 2, centre_[k] = origin_[k] + c[k];
  scale_ = ScaleFor(std::max(hi_[0] - lo_[0], hi_[1] - lo_[1]), size_);
  const double half = size_ / 2.0;
  for (std::size_t i = 0; i < points_.size(); i += 3) {
    if (std::isnan(points_[i])) continue;
    points_[i] = static_cast<float>(half + (points_[i] - c[0]) * scale_);
    points_[i + 1] = static_cast<float>(half - (points_[i + 1] - c[1]) * scale_);
    points_[i + 2] = static_cast<float>((points_[i + 2] - c[2]) * scale_);
  }
}

void Picture::face(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (tap_) tap_->face(a, b, c);
  if (!fitted_) fit();
  any_face_ = true;
  batch_.push_back({a, b, c});
  if (batch_.size() == (hold_ ? kHeld : kBatch)) draw_batch(bands_);
}

void Picture::draw(const Point& A, const Point& B, const Point& C, std::uint32_t number, int band) {
  if (std::isnan(A.x) || std::isnan(B.x) || std::isnan(C.x)) return;
  const double e1[3] = {double(B.x) - A.x, double(B.y) - A.y, double(B.depth) - A.depth};
  const double e2[3] = {double(C.x) - A.x, double(C.y) - A.y, double(C.depth) - A.depth};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Lit from both sides: the light's angle to the face, whichever side.
  // (Picture space is view space with its up axis turned down.)
  const double lit = len > 0 ? std::fabs(n[0] * kLight.u - n[1] * kLight.v + n[2] * kLight.d) / len : 0;
  const std::uint32_t mark = number << kIndexBits | (1 + ClampedInt(lit * 255 + 0.5, 0, 255));
  if (std::fabs(n[2]) < 1.0) {
    // Smaller than a pixel, or seen edge-on: a point, or its edges.
    const float lo_x = std::min({A.x, B.x, C.x}), hi_x = std::max({A.x, B.x, C.x});
    const float lo_y = std::min({A.y, B.y, C.y}), hi_y = std::max({A.y, B.y, C.y});
    if (hi_x - lo_x < 1 && hi_y - lo_y < 1) {
      plot(PixelOf((lo_x + hi_x) / 2, size_), PixelOf((lo_y + hi_y) / 2, size_), std::max({A.depth, B.depth, C.depth}),
           mark, band);
      return;
    }
    line(A, B, mark, band);
    line(B, C, mark, band);
    line(C, A, mark, band);
    return;
  }
  triangle(A, B, C, mark, band);
}

void Picture::end_object() {
  draw_batch(hold_ ? 1 : bands_);
  if (any_face_ || points_.empty()) return;
  if (!fitted_) fit();
  // No faces: the vertices as points (of one colour: one number for all).
  const int radius = std::max(1, size_ / 256);
  const std::uint32_t mark = take_numbers(1) << kIndexBits | kPointIndex;
  for (std::size_t i = 0; i < points_.size(); i += 3)
    if (!std::isnan(points_[i])) dot({points_[i], points_[i + 1], points_[i + 2]}, radius, mark, -1);
}

#if TARVOLEN_FILL_AVX2
namespace {

// The least of eight depths (never NaN: the least is the same in any order).
__attribute__((target("avx2"))) float LeastOfEight(__m256 v) {
  __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  m = _mm_min_ps(m, _mm_movehl_ps(m, m));
  return _mm_cvtss_f32(_mm_min_ss(m, _mm_shuffle_ps(m, m, 1)));
}

// A tile's rows, each as the loop in fill_tile() fills it, eight pixels
// at a time: row i's pixels x0 + off .. x0 + off + count - 1 (x0 the
// tile's first column) are tried. Lane off + j gets the edge functions
// stepped j times, one addition after another as there (seven steps, each
// adding to the lanes from the k-th on, then the lanes moved into place),
// so that every value is rounded as it is there; then the depth, the tests
// and the writes in lanes. The other lanes are written back as they were
// (the rows belong to the caller's band). A written row's least depth goes
// to `row_far` (its tiles' entries `far_stride` apart).
__attribute__((target("avx2"))) bool FillTileAvx2(float* depth, std::size_t stride, std::uint8_t* marks,
                                                   const TileRows& rows, const float step[3], const float d[3],
                                                   float inv_area, std::uint32_t mark, int& filled,
                                                   float* row_far, std::size_t far_stride) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 sa = _mm256_set1_ps(step[0]), sb = _mm256_set1_ps(step[1]), sc = _mm256_set1_ps(step[2]);
  const __m256 da = _mm256_set1_ps(d[0]), db = _mm256_set1_ps(d[1]), dc = _mm256_set1_ps(d[2]);
  const __m256 inv = _mm256_set1_ps(inv_area);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 empty_depth = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
  const __m256i mine = _mm256_set1_epi32(static_cast<int>(mark));
  bool wrote = false;
  for (int i = 0; i < rows.n; ++i) {
    const int off = rows.off[i], count = rows.count[i];
    __m256 wa = _mm256_set1_ps(rows.w[i][0]), wb = _mm256_set1_ps(rows.w[i][1]), wc = _mm256_set1_ps(rows.w[i][2]);
    // Lane j stepped j times, then moved to lane `off` + j.
#define TARVOLEN_STEP(k)                                                          \
  wa = _mm256_blend_ps(wa, _mm256_add_ps(wa, sa), (0xff << (k)) & 0xff);        \
  wb = _mm256_blend_ps(wb, _mm256_add_ps(wb, sb), (0xff << (k)) & 0xff);        \
  wc = _mm256_blend_ps(wc, _mm256_add_ps(wc, sc), (0xff << (k)) & 0xff);
    TARVOLEN_STEP(1) TARVOLEN_STEP(2) TARVOLEN_STEP(3) TARVOLEN_STEP(4) TARVOLEN_STEP(5) TARVOLEN_STEP(6)
    TARVOLEN_STEP(7)
#undef TARVOLEN_STEP
    const __m256i from = _mm256_max_epi32(_mm256_sub_epi32(lane, _mm256_set1_epi32(off)), _mm256_setzero_si256());
    wa = _mm256_permutevar8x32_ps(wa, from);
    wb = _mm256_permutevar8x32_ps(wb, from);
    wc = _mm256_permutevar8x32_ps(wc, from);
    const __m256 z =
        _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wa, da), _mm256_mul_ps(wb, db)), _mm256_mul_ps(wc, dc)),
                      inv);
    float* const depth_row = depth + rows.y[i] * stride;
    const __m256 old = _mm256_loadu_ps(depth_row);
    const __m256i tried = _mm256_and_si256(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(off - 1)),
                                           _mm256_cmpgt_epi32(_mm256_set1_epi32(off + count), lane));
    __m256 in = _mm256_and_ps(_mm256_castsi256_ps(tried), _mm256_cmp_ps(wa, zero, _CMP_NLT_UQ));
    in = _mm256_and_ps(in, _mm256_cmp_ps(wb, zero, _CMP_NLT_UQ));
    in = _mm256_and_ps(in, _mm256_cmp_ps(wc, zero, _CMP_NLT_UQ));
    __m256 put = _mm256_and_ps(in, _mm256_cmp_ps(z, old, _CMP_GT_OQ));
    const __m256 tie = _mm256_and_ps(in, _mm256_cmp_ps(z, old, _CMP_EQ_OQ));
    float* const mark_row = reinterpret_cast<float*>(marks + 4 * rows.y[i] * stride);
    if (_mm256_movemask_ps(tie) != 0) {
      // Equally near: the face handed over first keeps the pixel.
      const __m256i was = _mm256_castps_si256(_mm256_loadu_ps(mark_row));
      put = _mm256_or_ps(put, _mm256_and_ps(tie, _mm256_castsi256_ps(_mm256_cmpgt_epi32(was, mine))));
    }
    if (_mm256_movemask_ps(put) == 0) continue;
    wrote = true;
    const __m256 now = _mm256_blendv_ps(old, z, put);
    _mm256_storeu_ps(depth_row, now);
    _mm256_storeu_ps(mark_row, _mm256_blendv_ps(_mm256_loadu_ps(mark_row), _mm256_castsi256_ps(mine), put));
    filled += __builtin_popcount(
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(put, _mm256_cmp_ps(old, empty_depth, _CMP_EQ_OQ)))));
    row_far[rows.y[i] * far_stride] = LeastOfEight(now);
  }
  return wrote;
}

// The farthest (least) depth of a whole tile, its rows `stride` floats
// apart.
__attribute__((target("avx2"))) float TileFarAvx2(const float* depth, int stride) {
  __m256 far = _mm256_loadu_ps(depth);
  for (int y = 1; y < 8; ++y) far = _mm256_min_ps(far, _mm256_loadu_ps(depth + static_cast<std::size_t>(y) * stride));
  return LeastOfEight(far);
}

}  // namespace
#endif

// The tile's farthest depth, once none of its pixels is empty; and its
// block's, where the tile held the block's farthest.
void Picture::refresh_tile(int tx, int ty) {
  const std::size_t t = static_cast<std::size_t>(ty) * tiles_ + tx;
  if (tile_empty_[t] > 0) return;
  float far = std::numeric_limits<float>::infinity();
  const int x1 = std::min(size_, (tx + 1) * kTile), y1 = std::min(size_, (ty + 1) * kTile);
#if TARVOLEN_FILL_AVX2
  if (vectors_ && x1 - tx * kTile == kTile && y1 - ty * kTile == kTile) {
    far = TileFarAvx2(&depth_[static_cast<std::size_t>(ty * kTile) * size_ + tx * kTile], size_);
  } else
#endif
  for (int y = ty * kTile; y < y1; ++y) {
    const float* row = &depth_[static_cast<std::size_t>(y) * size_];
    for (int x = tx * kTile; x < x1; ++x) far = std::min(far, row[x]);
  }
  const float was = tile_far_[t];
  tile_far_[t] = far;
  const std::size_t block = static_cast<std::size_t>(ty / kCoarse) * coarse_ + tx / kCoarse;
  if (far == was || was > coarse_far_[block]) return;
  float block_far = std::numeric_limits<float>::infinity();
  const int bx1 = std::min(tiles_, (tx / kCoarse + 1) * kCoarse), by1 = std::min(tiles_, (ty / kCoarse + 1) * kCoarse);
  for (int y = ty / kCoarse * kCoarse; y < by1; ++y)
    for (int x = tx / kCoarse * kCoarse; x < bx1; ++x)
      block_far = std::min(block_far, tile_far_[static_cast<std::size_t>(y) * tiles_ + x]);
  coarse_far_[block] = block_far;
}

void Picture::refresh_row(int y, int tx) {
  const float* row = &depth_[static_cast<std::size_t>(y) * size_];
  float far = std::numeric_limits<float>::infinity();
  for (int x = tx * kTile; x < std::min(size_, (tx + 1) * kTile); ++x) far = std::min(far, row[x]);
  row_far_[static_cast<std::size_t>(y) * tiles_ + tx] = far;
}

void Picture::plot(int x, int y, float depth, std::uint32_t mark, int band) {
  if (x < 0 || y < 0 || x >= size_ || y >= size_ || !owns(y, band)) return;
  const std::size_t i = static_cast<std::size_t>(y) * size_ + x;
  const float old = depth_[i];
  // Equally near: the face handed over first keeps the pixel.
  if (!(depth > old) && !(depth == old && mark < MarkAt(&pixels_[4 * i]))) return;
  depth_[i] = depth;
  std::memcpy(&pixels_[4 * i], &mark, 4);
  const std::size_t t = static_cast<std::size_t>(y / kTile) * tiles_ + x / kTile;
  if (old == -std::numeric_limits<float>::infinity()) --tile_empty_[t];
  // Only the farthest pixel moving can move the farthest depth.
  if (old <= row_far_[static_cast<std::size_t>(y) * tiles_ + x / kTile]) refresh_row(y, x / kTile);
  if (old <= tile_far_[t]) refresh_tile(x / kTile, y / kTile);
}

// Everything drawn in the blocks that hold pixels x0..x1, y0..y1 is
// nearer than `depth`.
bool Picture::hidden_in_blocks(int x0, int x1, int y0, int y1, double depth, int band) const {
  for (int row = y0 / kBlock; row <= y1 / kBlock; ++row) {
    if (!owns(row * kBlock, band)) continue;
    for (int col = x0 / kBlock; col <= x1 / kBlock; ++col)
      if (!(depth + 1e-3 + 1e-5 * std::fabs(depth) < coarse_far_[static_cast<std::size_t>(row) * coarse_ + col]))
        return false;
  }
  return true;
}

// A face on the screen, its corners counter-clockwise (y down), with what
// the stages of drawing it share: its pixels' bounds, its sides (for its
// extent across a band of rows) and its depth's plane (for a bound of its
// nearest point over a rectangle).
struct Picture::ScreenFace {
  const Point& a;
  const Point& b;
  const Point& c;
  int lo_x = 0, hi_x = -1, lo_y = 0, hi_y = -1;
  int size;
  double nearest = 0;
  double dzdx = 0, dzdy = 0;
  struct Side {
    double x, y, y_lo, y_hi, slope;  // from (x, y), across by `slope` a unit down, over y_lo..y_hi
    double end_x;                    // a level side: its other end
  } sides[3];

  // The face's pixels within a picture of `size` pixels a side (none:
  // lo_x > hi_x).
  ScreenFace(const Point& a_, const Point& b_, const Point& c_, int size_) : a(a_), b(b_), c(c_), size(size_) {
    const float lo_xf = std::max(0.0f, std::floor(std::min({a.x, b.x, c.x})));
    const float hi_xf = std::min(size - 1.0f, std::ceil(std::max({a.x, b.x, c.x})));
    const float lo_yf = std::max(0.0f, std::floor(std::min({a.y, b.y, c.y})));
    const float hi_yf = std::min(size - 1.0f, std::ceil(std::max({a.y, b.y, c.y})));
    if (!(lo_xf <= hi_xf && lo_yf <= hi_yf)) return;
    lo_x = static_cast<int>(lo_xf), hi_x = static_cast<int>(hi_xf);
    lo_y = static_cast<int>(lo_yf), hi_y = static_cast<int>(hi_yf);
    nearest = std::max({a.depth, b.depth, c.depth});
  }
  bool empty() const { return lo_x > hi_x; }

  // The sides and the plane, once the face is to be drawn.
  void prepare() {
    const double bx = double(b.x) - a.x, by = double(b.y) - a.y, cx = double(c.x) - a.x, cy = double(c.y) - a.y;
    const double bz = double(b.depth) - a.depth, cz = double(c.depth) - a.depth;
    const double det = bx * cy - by * cx;
    dzdx = (bz * cy - cz * by) / det, dzdy = (cz * bx - bz * cx) / det;
    const Point* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      const Point& p = *corners[k];
      const Point& q = *corners[(k + 1) % 3];
      sides[k] = {p.x, p.y, std::min(p.y, q.y), std::max(p.y, q.y),
                  p.y == q.y ? 0.0 : (double(q.x) - p.x) / (double(q.y) - p.y), q.x};
    }
  }

  static float edge(const Point& p, const Point& q, float x, float y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  }

  // The face's extent across, within the band of pixel centres from `top`
  // to `bottom`: its sides clipped to the band. Widened by a pixel each
  // side, so that the edge test alone decides at the borders.
  bool across(double top, double bottom, int& from, int& to) const {
    double lo = INFINITY, hi = -INFINITY;
    for (const Side& e : sides) {
      const double y_lo = std::max(top, e.y_lo), y_hi = std::min(bottom, e.y_hi);
      if (y_lo > y_hi) continue;
      const double x1 = e.x + (y_lo - e.y) * e.slope, x2 = e.x + (y_hi - e.y) * e.slope;
      // In turn, as std::min({...}) takes them, without its loop.
      lo = std::min(std::min(lo, x1), x2);
      hi = std::max(std::max(hi, x1), x2);
      if (e.y_lo == e.y_hi) lo = std::min(lo, e.end_x), hi = std::max(hi, e.end_x);
    }
    if (!(lo <= hi)) return false;
    from = std::max(lo_x, ClampedInt(std::floor(lo - 1.5), -1, size));
    to = std::min(hi_x, ClampedInt(std::ceil(hi + 0.5), -1, size));
    return from <= to;
  }

  // The plane's largest value over the pixel centres of a rectangle is at
  // one of its corners; a face no nearer there than the farthest pixel
  // drawn in it draws nothing in it.
  bool behind(int x0, int x1, int y0, int y1, float far) const {
    const double ex = (dzdx > 0 ? x1 : x0) + 0.5 - a.x, ey = (dzdy > 0 ? y1 : y0) + 0.5 - a.y;
    const double bound = std::min(nearest, a.depth + dzdx * ex + dzdy * ey);
    return bound + 1e-3 + 1e-5 * std::fabs(bound) < far;
  }
};

std::uint32_t Picture::next_stamp(int band) {
  std::uint32_t& stamp = stamps_[static_cast<std::size_t>(band)];
  if (++stamp == 0) {  // once in 2^32 faces: no row of the band may pass for worked out
    for (int y = 0; y < size_; ++y)
      if (owns(y, band)) spans_[static_cast<std::size_t>(y)].stamp = 0;
    stamp = 1;
  }
  return stamp;
}

// The face's rows within pixels x0..x1, y0..y1 of tile (tx, ty), each
// row's extent across worked out once per face (`stamp`), then filled.
[[gnu::always_inline]] inline void Picture::draw_tile(const ScreenFace& f, const RowSteps& steps, std::uint32_t stamp,
                                                      int tx, int ty, int x0, int x1, int y0, int y1) {
  const std::size_t t = static_cast<std::size_t>(ty) * tiles_ + tx;
  if (cull_ && tile_empty_[t] == 0 && f.behind(x0, x1, y0, y1, tile_far_[t])) return;
  for (int y = y0; y <= y1; ++y) __builtin_prefetch(&depth_[static_cast<std::size_t>(y) * size_ + x0]);
  TileRows rows;
  rows.n = 0;
  for (int y = y0; y <= y1; ++y) {
    Span& r = spans_[static_cast<std::size_t>(y)];
    if (r.stamp != stamp) {
      if (!f.across(y, y + 1.0, r.from, r.to)) r.from = 1, r.to = 0;
      r.stamp = stamp;
    }
    const int first = std::max(x0, r.from), last = std::min(x1, r.to);
    if (first > last) continue;
    if (cull_ && f.behind(first, last, y, y, row_far_[static_cast<std::size_t>(y) * tiles_ + tx])) continue;
    const float fx = first + 0.5f, py = y + 0.5f;
    rows.y[rows.n] = y - ty * kTile;
    rows.off[rows.n] = first - tx * kTile;
    rows.count[rows.n] = last - first + 1;
    rows.w[rows.n][0] = ScreenFace::edge(f.b, f.c, fx, py);
    rows.w[rows.n][1] = ScreenFace::edge(f.c, f.a, fx, py);
    rows.w[rows.n][2] = ScreenFace::edge(f.a, f.b, fx, py);
    ++rows.n;
  }
  if (rows.n > 0 && fill_tile(tx, ty, rows, steps)) refresh_tile(tx, ty);
}

TARVOLEN_RASTER_CLONES void Picture::triangle(const Point& a, const Point& b0, const Point& c0, std::uint32_t mark,
                                              int band) {
  // Counter-clockwise on the screen (y down): b and c swapped otherwise.
  const bool flip = (b0.x - a.x) * (c0.y - a.y) - (b0.y - a.y) * (c0.x - a.x) < 0;
  ScreenFace f(a, flip ? c0 : b0, flip ? b0 : c0, size_);
  if (f.empty()) return;
  // Nothing of the band's within the face's rows: another band's face.
  bool mine = false;
  for (int block_row = f.lo_y / kBlock; !mine && block_row <= f.hi_y / kBlock && block_row < f.lo_y / kBlock + split_;
       ++block_row)
    mine = owns(block_row * kBlock, band);
  if (!mine) return;
  if (cull_ && hidden_in_blocks(f.lo_x, f.hi_x, f.lo_y, f.hi_y, f.nearest, band)) return;
  const Point& b = f.b;
  const Point& c = f.c;
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  const RowSteps steps{{-(c.y - b.y), -(a.y - c.y), -(b.y - a.y)}, {a.depth, b.depth, c.depth}, 1.0f / area, mark};
  f.prepare();
  const std::uint32_t stamp = next_stamp(band);
  // Block by block, then tile by tile, each skipped where it lies behind
  // what is drawn there.
  for (int block_row = f.lo_y / kBlock; block_row <= f.hi_y / kBlock; ++block_row) {
    if (!owns(block_row * kBlock, band)) continue;
    const int band_y0 = std::max(f.lo_y, block_row * kBlock);
    const int band_y1 = std::min(f.hi_y, block_row * kBlock + kBlock - 1);
    int band_from, band_to;
    if (!f.across(band_y0 + 0.5 - 1, band_y1 + 0.5 + 1, band_from, band_to)) continue;
    for (int block_col = band_from / kBlock; block_col <= band_to / kBlock; ++block_col) {
      const int block_x0 = std::max(band_from, block_col * kBlock);
      const int block_x1 = std::min(band_to, block_col * kBlock + kBlock - 1);
      if (cull_ && f.behind(block_x0, block_x1, band_y0, band_y1,
                            coarse_far_[static_cast<std::size_t>(block_row) * coarse_ + block_col]))
        continue;
      for (int ty = band_y0 / kTile; ty <= band_y1 / kTile; ++ty) {
        const int y0 = std::max(band_y0, ty * kTile), y1 = std::min(band_y1, ty * kTile + kTile - 1);
        int tile_from, tile_to;
        if (!f.across(y0 + 0.5 - 1, y1 + 0.5 + 1, tile_from, tile_to)) continue;
        tile_from = std::max(tile_from, block_x0), tile_to = std::min(tile_to, block_x1);
        for (int tx = tile_from / kTile; tile_from <= tile_to && tx <= tile_to / kTile; ++tx)
          draw_tile(f, steps, stamp, tx, ty, std::max(tile_from, tx * kTile), std::min(tile_to, tx * kTile + kTile - 1),
                    y0, y1);
      }
    }
  }
}

void Picture::fill_with_vectors(bool on) {
#if TARVOLEN_FILL_AVX2
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  vectors_ = on && has_avx2;
#else
  vectors_ = false;
  (void)on;
#endif
}

// The edge functions and the depth step linearly across a row.
bool Picture::fill_tile(int tx, int ty, const TileRows& rows, const RowSteps& s) {
  const std::size_t tile = static_cast<std::size_t>(ty) * tiles_ + tx;
  const std::size_t x0 = static_cast<std::size_t>(tx) * kTile, y0 = static_cast<std::size_t>(ty) * kTile;
  float* const depth = &depth_[y0 * size_ + x0];
  std::uint8_t* const marks = &pixels_[(y0 * size_ + x0) * 4];
  float* const row_far = &row_far_[y0 * tiles_ + tx];
#if TARVOLEN_FILL_AVX2
  if (vectors_ && x0 + kTile <= static_cast<std::size_t>(size_)) {
    static_assert(kTile == 8, "a tile's row is one vector of eight");
    int filled = 0;
    const bool wrote = FillTileAvx2(depth, size_, marks, rows, s.step, s.depth, s.inv_area, s.mark, filled, row_far,
                                    tiles_);
    tile_empty_[tile] -= filled;
    return wrote;
  }
#endif
  constexpr float kEmpty = -std::numeric_limits<float>::infinity();
  bool any = false;
  for (int i = 0; i < rows.n; ++i) {
    float* const depth_row = depth + static_cast<std::size_t>(rows.y[i]) * size_;
    std::uint8_t* const mark_row = marks + static_cast<std::size_t>(rows.y[i]) * size_ * 4;
    float wa = rows.w[i][0], wb = rows.w[i][1], wc = rows.w[i][2];
    bool wrote = false;
    for (int x = rows.off[i]; x < rows.off[i] + rows.count[i]; ++x, wa += s.step[0], wb += s.step[1], wc += s.step[2]) {
      if (wa < 0 || wb < 0 || wc < 0) continue;
      const float z = (wa * s.depth[0] + wb * s.depth[1] + wc * s.depth[2]) * s.inv_area;
      const float old = depth_row[x];
      // Equally near: the face handed over first keeps the pixel.
      if (!(z > old) && !(z == old && s.mark < MarkAt(mark_row + 4 * x))) continue;
      if (old == kEmpty) --tile_empty_[tile];
      depth_row[x] = z;
      std::memcpy(mark_row + 4 * x, &s.mark, 4);
      wrote = true;
    }
    if (wrote) refresh_row(static_cast<int>(y0) + rows.y[i], tx);
    any |= wrote;
  }
  return any;
}

void Picture::line(const Point& a, const Point& b, std::uint32_t mark, int band) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::max(std::fabs(dx), std::fabs(dy));
  const int steps = length < 4.0f * size_ ? static_cast<int>(std::ceil(length)) + 1 : 4 * size_;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    plot(PixelOf(a.x + t * dx, size_), PixelOf(a.y + t * dy, size_), a.depth + t * (b.depth - a.depth), mark, band);
  }
}

void Picture::dot(const Point& p, int radius, std::uint32_t mark, int band) {
  const int cx = PixelOf(p.x, size_), cy = PixelOf(p.y, size_);
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x) plot(x, y, p.depth, mark, band);
}

}  // namespace tarvolen
