// A picture of polyhedra, drawn on the CPU: orthographic, seen from the
// direction (+1, -1, +1) towards the middle of what is shown, Z up, fitted
// to a square of `size` pixels with a small margin; faces flat-shaded by a
// fixed light and lit from both sides, hidden by a depth buffer; an object
// without faces drawn as its vertices' points; the background transparent.
//
// Objects are handed over as the object pass reads them: vertices first,
// then faces naming them (0-based, within the object). Memory: the picture
// (8 bytes a pixel, and 12 bytes a row) and the current object's vertices
// (12 bytes each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvolen {

struct PictureFrame {
  bool fixed = false;  // shown: this box (all objects in one picture), else each object's own extent
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  int up = 2;          // the axis drawn upwards: 0 x, 1 y, 2 z
};

class Picture {
 public:
  static constexpr int kDefaultSize = 512;
  static constexpr int kMaxSize = 8192;

  // `size`: 1..kMaxSize pixels a side. `cull`: faces are skipped a tile
  // at a time where the depth buffer already holds nearer pixels (the same
  // picture, faster; off only to check that).
  explicit Picture(int size = kDefaultSize, PictureFrame frame = {}, bool cull = true);

  // Empties the picture for the next one (the frame stays).
  void clear();
  void begin_object();
  // Coordinates beyond the range of a float, or not finite, leave the
  // vertex out of the picture (it is still counted, so face numbers stay).
  void vertex(double x, double y, double z);
  // a, b, c: vertex numbers of the current object, each in 0..vertices - 1.
  // Drawn a few faces later (their vertices are fetched ahead), and all by
  // end_object().
  void face(std::int64_t a, std::int64_t b, std::int64_t c);
  void end_object();

  int size() const { return size_; }
  // Rows top to bottom, 4 bytes a pixel (R, G, B, A; A = 0: background).
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  struct Point {
    float x, y, depth;  // pixels from the picture's top left; larger depth is nearer
  };
  void fit();
  void draw(std::int64_t a, std::int64_t b, std::int64_t c);
  void triangle(const Point& a, const Point& b, const Point& c, std::uint32_t colour);
  // A face's edge functions at a pixel, and their steps and its depths
  // for a row of pixels.
  struct Edges {
    float a, b, c;
  };
  struct RowSteps {
    float step[3];
    float depth[3];
    float inv_area;
    std::uint32_t colour;
  };
  // Pixels first..last of row y (edge functions `w` at the first), in
  // `tile`. True when a pixel was drawn.
  bool fill_row(int y, int first, int last, Edges w, const RowSteps& s, std::size_t tile);
  void line(const Point& a, const Point& b, std::uint32_t colour);
  void dot(const Point& p, int radius, std::uint32_t colour);
  void plot(int x, int y, float depth, std::uint32_t colour);
  void refresh_tile(int tx, int ty);
  bool hidden_in_blocks(int x0, int x1, int y0, int y1, double depth) const;

  int size_;
  PictureFrame frame_;
  bool cull_;
  std::vector<std::uint8_t> rgba_;
  std::vector<float> depth_;
  // Per tile of kTile x kTile pixels: the farthest depth drawn in it
  // (-infinity while a pixel of it is empty).
  int tiles_;
  std::vector<float> tile_far_;
  std::vector<int> tile_empty_;  // per tile: its pixels not drawn yet
  // Per block of tiles: the farthest of its tiles' farthest depths.
  int coarse_;
  std::vector<float> coarse_far_;
  // Per pixel row, while a face is drawn: the pixels across that may be
  // in it (from > to: none).
  struct Span {
    int from, to;
    std::uint32_t stamp;  // the face it was worked out for
  };
  std::vector<Span> spans_;
  std::uint32_t stamp_ = 0;
  std::uint32_t shades_[256];    // a face's colour by its brightness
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
  // Faces waiting to be drawn while their vertices are fetched.
  static constexpr int kAhead = 8;
  std::int64_t pending_[kAhead][3];
  int pending_count_ = 0, pending_next_ = 0;
};

// The picture as a PNG file's bytes (RGBA, 8 bits a channel). False with
// `why` set when the encoder failed.
bool EncodePng(const Picture& picture, std::string& png, std::string& why);

}  // namespace tarvolen
