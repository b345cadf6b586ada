// A picture of polyhedra, drawn on the CPU: orthographic, seen from the
// direction (+1, -1, +1) towards the middle of what is shown, Z up, fitted
// to a square of `size` pixels with a small margin; faces flat-shaded by a
// fixed light and lit from both sides, hidden by a depth buffer; an object
// without faces drawn as its vertices' points; the background transparent.
//
// Objects are handed over as the object pass reads them: vertices first,
// then faces naming them (0-based, within the object). Memory: the picture
// (8 bytes a pixel) and the current object's vertices (24 bytes each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvolen {

struct PictureFrame {
  bool fixed = false;  // shown: this box (all objects in one picture), else each object's own extent
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

class Picture {
 public:
  static constexpr int kDefaultSize = 512;
  static constexpr int kMaxSize = 8192;

  // `size`: 1..kMaxSize pixels a side.
  explicit Picture(int size = kDefaultSize, PictureFrame frame = {});

  // Empties the picture for the next one (the frame stays).
  void clear();
  void begin_object();
  // Coordinates beyond the range of a float, or not finite, leave the
  // vertex out of the fit (it is still counted, so face numbers stay).
  void vertex(double x, double y, double z);
  // a, b, c: vertex numbers of the current object, each in 0..vertices - 1.
  void face(std::int64_t a, std::int64_t b, std::int64_t c);
  void end_object();

  int size() const { return size_; }
  // Rows top to bottom, 4 bytes a pixel (R, G, B, A; A = 0: background).
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  struct ViewPoint {
    float x, y, depth;  // pixels from the picture's top left; larger depth is nearer
  };
  void fit();
  ViewPoint place(std::int64_t v) const;
  void triangle(const ViewPoint& a, const ViewPoint& b, const ViewPoint& c, std::uint32_t colour);
  void line(const ViewPoint& a, const ViewPoint& b, std::uint32_t colour);
  void dot(const ViewPoint& p, int radius, std::uint32_t colour);
  void plot(int x, int y, float depth, std::uint32_t colour);

  int size_;
  PictureFrame frame_;
  std::vector<std::uint8_t> rgba_;
  std::vector<float> depth_;
  // The current object's vertices in view space: across (right), up, and
  // towards the viewer.
  std::vector<double> view_;
  std::vector<bool> usable_;
  bool fitted_ = false;
  bool any_face_ = false;
  double centre_u_ = 0, centre_v_ = 0, centre_d_ = 0, scale_ = 1;
};

// The picture as a PNG file's bytes (RGBA, 8 bits a channel). False with
// `why` set when the encoder failed.
bool EncodePng(const Picture& picture, std::string& png, std::string& why);

}  // namespace tarvolen
