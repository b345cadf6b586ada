// A picture of polyhedra, drawn on the CPU: orthographic, seen from the
// direction (+1, -1, +1) towards the middle of what is shown, Z up, fitted
// to a square of `size` pixels with a small margin; faces flat-shaded by a
// fixed light and lit from both sides, hidden by a depth buffer; an object
// without faces drawn as its vertices' points; the background transparent.
//
// Objects are handed over as the object pass reads them: vertices first,
// then faces naming them (0-based, within the object). Memory: the picture
// (8.5 bytes a pixel, and 12 bytes a row), the current object's vertices
// (12 bytes each) and up to kBatch faces waiting to be drawn (24 bytes each,
// and 44 more while drawn nearest first).
//
// A pixel shows, of the faces drawn on it, the nearest, and of equally near
// ones the first handed over: what drawing them one by one in order with a
// depth test shows. A batch's faces are drawn nearest first (fewer pixels
// drawn over), so while drawing a pixel holds the number of the face that
// drew it (counted across batches, with its colour's index), and equally
// near faces compare by number; rgba() puts the colours in place.
//
// With `threads` above 1 the picture is drawn in bands: its rows of 64
// pixels are dealt out in turn to that many bands, the caller's thread
// drawing the first and a helper thread each of the others, every band
// drawing every face of a batch (in one order), but only its own rows. A
// pixel belongs to one band, which sets it exactly as one thread drawing
// everything would: the picture does not depend on the number of threads.
// The bands also share the gathering of a batch drawn nearest first. The
// helpers are started at the first batch drawn in bands; they work only
// while the caller waits in face() or end_object(), and between calls
// they sleep and touch nothing.
//
// hold_faces(true) keeps the faces waiting for end_object() (up to kHeld
// of them: past that they are drawn in bands as they come), which then
// draws them on its caller's thread alone: the object is read on one
// thread and drawn on another, the picture handed from one to the other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The rasteriser's hottest function (a face's tiles and rows), compiled
// twice on x86-64: for AVX2 (and what it implies: SSE4.1's rounding instead
// of the float tricks a floor takes without it), which the loader picks on
// a CPU that has it, and for the baseline. Not FMA: every product and sum
// stays rounded on its own, so both draw the same pixels. (Not under
// ThreadSanitizer: the loader makes the choice before the sanitizer is set
// up.)
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVOLEN_NO_CLONES 1
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && !defined(__SANITIZE_THREAD__) && \
    !defined(TARVOLEN_NO_CLONES)
#define TARVOLEN_RASTER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARVOLEN_RASTER_CLONES
#endif

namespace tarvolen {

// Storage that starts on a cache line: a tile's row of eight pixels (32
// bytes of depth or colour) then never straddles two lines (at sizes a
// multiple of 8, the default's among them).
template <typename T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  LineAligned() = default;
  template <typename U>
  LineAligned(const LineAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kLine); }
  template <typename U>
  bool operator==(const LineAligned<U>&) const { return true; }
};

struct TileRows;  // the rasteriser's: a tile's rows to fill with a face

struct PictureFrame {
  bool fixed = false;  // shown: this box (all objects in one picture), else each object's own extent
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  int up = 2;          // the axis drawn upwards: 0 x, 1 y, 2 z
  // Seen from another side than (+1, -1, +1) (--view): the direction
  // towards the viewer, in degrees, around the up axis from +X towards +Y
  // (the default side is -45) and above the ground (35.26).
  bool turned = false;
  double azimuth = 0, elevation = 0;
};

// The object's vertices and faces as a picture is handed them, for a
// receiver that keeps the geometry too (the catalogue's 3D view).
class GeometryTap {
 public:
  virtual ~GeometryTap() = default;
  virtual void begin() = 0;
  virtual void vertex(double x, double y, double z) = 0;
  virtual void face(std::int64_t a, std::int64_t b, std::int64_t c) = 0;
};

class Picture {
 public:
  static constexpr int kDefaultSize = 512;
  static constexpr int kMaxSize = 8192;
  // Faces handed over are drawn kBatch at a time (and at end_object()).
  static constexpr std::size_t kBatch = 16384;
  // Faces that wait at most for end_object() under hold_faces(true).
  static constexpr std::size_t kHeld = 4 * kBatch;

  // `size`: 1..kMaxSize pixels a side. `cull`: faces are skipped a tile
  // at a time where the depth buffer already holds nearer pixels (the same
  // picture, faster; off only to check that). `threads`: the bands drawn
  // at once (at most one per 64 rows; 1: all on the caller's thread).
  explicit Picture(int size = kDefaultSize, PictureFrame frame = {}, bool cull = true, int threads = 1);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Empties the picture for the next one (the frame stays).
  void clear();
  void begin_object();
  // Coordinates beyond the range of a float, or not finite, leave the
  // vertex out of the picture (it is still counted, so face numbers stay).
  void vertex(double x, double y, double z);
  // a, b, c: vertex numbers of the current object, each in 0..vertices - 1.
  // Drawn once kBatch faces wait (kHeld under hold_faces), and all by
  // end_object().
  void face(std::int64_t a, std::int64_t b, std::int64_t c);
  void end_object();
  // Whether faces wait for end_object(), to be drawn there on one thread
  // (see above); off until set.
  void hold_faces(bool hold) { hold_ = hold; }
  bool holds_faces() const { return hold_; }
  // Whether a tile's row of pixels is filled eight at a time with AVX2, and
  // a tile's farthest depth found in lanes (the same pixels, faster): on
  // where the CPU has it; off only to check that.
  void fill_with_vectors(bool on);
  // Whether a batch's faces are drawn nearest first (the same pixels,
  // faster): on; off only to check that.
  void draw_nearest_first(bool on) { nearest_first_ = on; }

  int size() const { return size_; }
  // The bands drawn at once (threads as asked, at most one per 64 rows).
  int bands() const { return bands_; }
  // Rows top to bottom, 4 bytes a pixel (R, G, B, A; A = 0: background).
  // The colours are put in place by the first call after drawing: the
  // picture is then not drawn on, nor this called, on another thread at the
  // same time (a picture has one owner at a time). Drawing on afterwards is
  // allowed (the pixels go back to faces' numbers).
  using Pixels = std::vector<std::uint8_t, LineAligned<std::uint8_t>>;
  const Pixels& rgba() const;
  // Every object begun from now on, its vertices and faces, is told to
  // `tap` too (null: none).
  void set_tap(GeometryTap* tap) { tap_ = tap; }

 private:
  struct Point {
    float x, y, depth;  // pixels from the picture's top left; larger depth is nearer
  };
  struct Face {
    std::int64_t a, b, c;
  };
  // Band `band` of the picture: the rows of 64 pixels whose number is
  // `band` more than a multiple of the bands drawing now; -1 for every row
  // (only while no helper draws).
  bool owns(int y, int band) const;
  void fit();
  // Draws the waiting faces in `split` bands (1: on the caller's thread
  // alone, else bands()) and empties the batch.
  void draw_batch(int split);
  void draw_faces(int band);
  // What the bands do with a batch: gather its faces' corners (each band
  // a part of them), or draw it.
  enum class Task { kGather, kDraw };
  void band_helper(int band);
  void run(Task task, int band);
  // `task` done by every band drawing now (helpers and the caller's
  // thread), returning when all are done.
  void in_bands(Task task);
  // Whether the batch's faces cover the picture four times over, so that
  // drawing them nearest first gains more than sorting them costs.
  bool hides_enough() const;
  // Faces lo..hi - 1 of the batch: their corners into corners_, their
  // depths' keys and indices into order_.
  void gather(std::size_t lo, std::size_t hi);
  // order_ sorted, nearest face first.
  void sort_batch();
  // The first of `n` face numbers (each face's mark, with its colour's
  // index), before anything is drawn: colours put in by rgba() go back to
  // marks first; when numbers would run out, every pixel's goes back to 0.
  std::uint32_t take_numbers(std::size_t n);
  // The pixels back from colours to marks (numbered 0), after rgba().
  void take_back_colours();
  // A face (its corners) with its mark: its number, and below it its
  // colour's index.
  void draw(const Point& a, const Point& b, const Point& c, std::uint32_t number, int band);
  Point point(std::int64_t v) const {
    const float* p = &points_[3 * static_cast<std::size_t>(v)];
    return {p[0], p[1], p[2]};
  }
  TARVOLEN_RASTER_CLONES void triangle(const Point& a, const Point& b, const Point& c, std::uint32_t mark, int band);
  // A face's edge functions' steps and its depths for a row of pixels.
  struct RowSteps {
    float step[3];
    float depth[3];
    float inv_area;
    std::uint32_t mark;
  };
  struct ScreenFace;  // the rasteriser's: a face on the screen
  // The band's stamp for its next face: rows' extents worked out for an
  // earlier face no longer count.
  std::uint32_t next_stamp(int band);
  void draw_tile(const ScreenFace& f, const RowSteps& steps, std::uint32_t stamp, int tx, int ty, int x0, int x1,
                 int y0, int y1);
  // The rows of tile (tx, ty) that the face may draw in. True when a
  // pixel was drawn.
  bool fill_tile(int tx, int ty, const TileRows& rows, const RowSteps& s);
  void line(const Point& a, const Point& b, std::uint32_t mark, int band);
  void dot(const Point& p, int radius, std::uint32_t mark, int band);
  void plot(int x, int y, float depth, std::uint32_t mark, int band);
  void refresh_tile(int tx, int ty);
  void refresh_row(int y, int tx);
  // Only the band's own blocks are looked at.
  bool hidden_in_blocks(int x0, int x1, int y0, int y1, double depth, int band) const;

  // A point in view space: across, up, and towards the viewer.
  struct ViewPoint { double u, v, d; };
  ViewPoint to_view(double x, double y, double z) const;

  GeometryTap* tap_ = nullptr;
  int size_;
  PictureFrame frame_;
  double basis_[3][3];  // frame_.turned: the view's axes in the data's (the up axis turned to Z)
  bool cull_;
  bool vectors_;
  bool nearest_first_ = true;
  // Per pixel while drawing: the mark of the face that drew it (0: none);
  // after rgba(), until drawn on again (`coloured_`), its colour.
  mutable Pixels pixels_;
  mutable bool coloured_ = false;
  std::uint32_t next_number_ = 1;  // the next face's number
  std::vector<float, LineAligned<float>> depth_;
  // Per tile of kTile x kTile pixels: the farthest depth drawn in it
  // (-infinity while a pixel of it is empty).
  int tiles_;
  std::vector<float> tile_far_;
  std::vector<int> tile_empty_;  // per tile: its pixels not drawn yet
  // Per pixel row and tile column: the farthest depth of the tile's part
  // of the row (-infinity while a pixel of it is empty).
  std::vector<float> row_far_;
  // Per block of tiles: the farthest of its tiles' farthest depths.
  int coarse_;
  std::vector<float> coarse_far_;
  // Per pixel row, while a face is drawn: the pixels across that may be
  // in it (from > to: none).
  struct Span {
    int from, to;
    std::uint32_t stamp;  // the face it was worked out for, counted by the row's band
  };
  std::vector<Span> spans_;
  std::vector<std::uint32_t> stamps_;  // per band: its last face's stamp
  // Colours by their index in a mark: 0 the background, 1 + b a face of
  // brightness b, then the points' colour.
  std::uint32_t palette_[258];
  // The current object's vertices, 3 floats each: in view space relative
  // to `origin_` until fitted, in picture space (Point) after; a vertex
  // left out has a NaN x.
  std::vector<float> points_;
  double origin_[3] = {0, 0, 0};
  bool has_origin_ = false;
  double lo_[3], hi_[3];  // the extent of the object's vertices, relative to the origin
  bool fitted_ = false;
  bool any_face_ = false;
  double centre_[3] = {0, 0, 0}, scale_ = 1;  // view space -> picture space
  // Faces waiting to be drawn; the first one's number; whether they are
  // drawn nearest first, and then their corners (3 each) and the order
  // they are drawn in (per face its depth's key above its index in the
  // batch; and the sort's scratch).
  std::vector<Face> batch_;
  std::vector<Point> corners_;
  std::vector<std::uint32_t> order_, order_scratch_;
  std::uint32_t batch_number_ = 0;
  bool sorted_ = false;
  bool hold_ = false;
  // The helpers, one per band after the first, and their hand-over: a new
  // `round_` is `task_` to do; each counts itself in `drawn_` when done.
  // `split_`: the bands the last batch was drawn in (the rows' stamps
  // count per band, so they start again when it changes).
  int bands_ = 1;
  int split_ = 1;
  std::vector<std::thread> helpers_;
  std::mutex mu_;
  std::condition_variable start_, finished_;
  std::uint64_t round_ = 0;
  Task task_ = Task::kDraw;
  int drawn_ = 0;
  bool quit_ = false;
};

}  // namespace tarvolen
