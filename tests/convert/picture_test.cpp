// Pictures of shapes whose picture is known by hand. The view is
// orthographic from (+1, -1, +1) with Z up, so a point (x, y, z) lands at
//   across = (x + y) / sqrt 2,   up = (-x + y + 2z) / sqrt 6,
// and the largest of the two extents fills 90% of the side, centred.
// The tests compare masks (which pixels are drawn) and shades, not bytes.
#include <png.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "convert/formats/mesh_writer.hpp"
#include "convert/formats/picture.hpp"
#include "convert/formats/picture_workers.hpp"
#include "convert/formats/png_encoder.hpp"

namespace tarvolen {
namespace {

constexpr int kSize = 200;

struct Pt {
  double x, y;
};

// Where the viewing rule above puts (x, y, z), given the extents it fits.
struct Fit {
  double lo_u, hi_u, lo_v, hi_v;
  Pt at(double x, double y, double z) const {
    return at_view((x + y) / std::sqrt(2.0), (-x + y + 2 * z) / std::sqrt(6.0));
  }
  Pt at_view(double u, double v) const {
    const double scale = 0.9 * kSize / std::max(hi_u - lo_u, hi_v - lo_v);
    return {kSize / 2.0 + (u - (lo_u + hi_u) / 2) * scale, kSize / 2.0 - (v - (lo_v + hi_v) / 2) * scale};
  }
};

std::uint32_t Pixel(const Picture& p, int x, int y) {
  std::uint32_t c;
  std::memcpy(&c, &p.rgba()[(static_cast<std::size_t>(y) * p.size() + x) * 4], 4);
  return c;
}
bool Drawn(const Picture& p, int x, int y) { return (Pixel(p, x, y) >> 24) != 0; }
int Brightness(std::uint32_t c) { return (c & 0xff) + (c >> 8 & 0xff) + (c >> 16 & 0xff); }

// Signed distance of `q` inside the convex polygon `poly` (any winding):
// positive inside, negative outside (the nearest edge line's distance).
double Inside(const std::vector<Pt>& poly, Pt q) {
  double area = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
    area += a.x * b.y - b.x * a.y;
  }
  double d = INFINITY;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double cross = ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) / len;
    d = std::min(d, area > 0 ? cross : -cross);
  }
  return d;
}

// Every pixel more than 1.5 pixels inside `poly` is drawn, every pixel
// more than 1.5 outside is not.
void ExpectMask(const Picture& p, const std::vector<Pt>& poly) {
  int wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double d = Inside(poly, {x + 0.5, y + 0.5});
      if ((d > 1.5 && !Drawn(p, x, y)) || (d < -1.5 && Drawn(p, x, y))) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

void Draw(Picture& p, const std::vector<std::array<double, 3>>& vertices,
          const std::vector<std::array<int, 3>>& faces) {
  p.begin_object();
  for (const auto& v : vertices) p.vertex(v[0], v[1], v[2]);
  for (const auto& f : faces) p.face(f[0], f[1], f[2]);
  p.end_object();
}

const std::vector<std::array<double, 3>> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<std::array<int, 3>> kCubeFaces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                                    {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                                    {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

TEST(Picture, CubeIsAHexagonOfThreeShadesTopBrightest) {
  Picture p(kSize);
  Draw(p, kCube, kCubeFaces);
  // Extents: across 0 .. sqrt 2, up -1/sqrt 6 .. 3/sqrt 6.
  const Fit fit{0, std::sqrt(2.0), -1 / std::sqrt(6.0), 3 / std::sqrt(6.0)};
  ExpectMask(p, {fit.at(0, 0, 0), fit.at(1, 0, 0), fit.at(1, 1, 0), fit.at(1, 1, 1), fit.at(0, 1, 1),
                 fit.at(0, 0, 1)});
  std::set<std::uint32_t> shades;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (Drawn(p, x, y)) shades.insert(Pixel(p, x, y));
  EXPECT_EQ(shades.size(), 3u);
  // The middles of the three visible faces: top (+Z), right (+X), left (-Y).
  const Pt top = fit.at(0.5, 0.5, 1), right = fit.at(1, 0.5, 0.5), left = fit.at(0.5, 0, 0.5);
  const std::uint32_t t = Pixel(p, int(top.x), int(top.y)), r = Pixel(p, int(right.x), int(right.y)),
                      l = Pixel(p, int(left.x), int(left.y));
  EXPECT_GT(right.x, left.x);
  EXPECT_GT(Brightness(t), Brightness(r));
  EXPECT_GT(Brightness(r), Brightness(l));
}

TEST(Picture, SingleTriangleShowsAsItsTriangle) {
  Picture p(kSize);
  Draw(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // Across 0 .. 1/sqrt 2, up -1/sqrt 6 .. 1/sqrt 6.
  const Fit fit{0, 1 / std::sqrt(2.0), -1 / std::sqrt(6.0), 1 / std::sqrt(6.0)};
  ExpectMask(p, {fit.at(0, 0, 0), fit.at(1, 0, 0), fit.at(0, 1, 0)});
  EXPECT_FALSE(Drawn(p, 0, 0));
}

TEST(Picture, FlatSquareSeenAtAnAngleIsARhombus) {
  Picture p(kSize);
  Draw(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  const Fit fit{0, std::sqrt(2.0), -1 / std::sqrt(6.0), 1 / std::sqrt(6.0)};
  ExpectMask(p, {fit.at(0, 0, 0), fit.at(1, 0, 0), fit.at(1, 1, 0), fit.at(0, 1, 0)});
}

TEST(Picture, SquareSeenEdgeOnStillShowsAsALine) {
  // In the plane x + y = 0, which holds the direction of view.
  Picture p(kSize);
  Draw(p, {{0, 0, 0}, {1, -1, 0}, {1, -1, 1}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}});
  int drawn = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) drawn += Drawn(p, x, y);
  // A line across 90% of the picture, a pixel or two wide.
  EXPECT_GE(drawn, kSize * 9 / 10);
  EXPECT_LE(drawn, kSize * 3);
}

TEST(Picture, ObjectWithoutFacesShowsItsVerticesAsPoints) {
  Picture p(kSize);
  const std::vector<std::array<double, 3>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
  Draw(p, points, {});
  // Across 0 .. 1/sqrt 2, up -1/sqrt 6 .. 3/sqrt 6.
  const Fit fit{0, 1 / std::sqrt(2.0), -1 / std::sqrt(6.0), 3 / std::sqrt(6.0)};
  int drawn = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) drawn += Drawn(p, x, y);
  EXPECT_EQ(drawn, 3 * 3 * 3);  // a 3x3 dot each at this size
  for (const auto& v : points) {
    const Pt at = fit.at(v[0], v[1], v[2]);
    EXPECT_TRUE(Drawn(p, int(at.x), int(at.y))) << at.x << "," << at.y;
  }
}

TEST(Picture, NearerFaceHidesFartherWhateverTheOrder) {
  // A square at z = 0 over a tilted triangle below it (z < 0 throughout):
  // along any line of sight that meets the square, the triangle is behind
  // it, so wherever the square shows alone it shows unchanged.
  const std::vector<std::array<double, 3>> v = {{-1, -1, 0},  {1, -1, 0},  {1, 1, 0},   {-1, 1, 0},
                                                {-3, -3, -1}, {3, -3, -1}, {0, 3, -0.5}};
  const std::vector<std::array<int, 3>> square = {{0, 1, 2}, {0, 2, 3}}, triangle = {{4, 5, 6}};
  Picture square_alone(kSize), triangle_alone(kSize);
  Draw(square_alone, v, square);
  Draw(triangle_alone, v, triangle);
  for (const bool square_first : {true, false}) {
    Picture p(kSize);
    std::vector<std::array<int, 3>> faces = square;
    faces.insert(square_first ? faces.end() : faces.begin(), triangle[0]);
    Draw(p, v, faces);
    int hidden = 0, wrong = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (!Drawn(square_alone, x, y)) continue;
        if (Drawn(triangle_alone, x, y) && Pixel(triangle_alone, x, y) != Pixel(square_alone, x, y)) ++hidden;
        if (Pixel(p, x, y) != Pixel(square_alone, x, y)) ++wrong;
      }
    EXPECT_GT(hidden, 1000) << "the triangle must lie behind much of the square";
    EXPECT_EQ(wrong, 0) << "square first: " << square_first;
  }
}

TEST(Picture, FixedFrameShowsEveryObjectInOnePicture) {
  // Two unit cubes side by side in one frame: the left one's picture alone
  // fills the left part, where it would fill the whole picture on its own.
  PictureFrame frame;
  frame.fixed = true;
  frame.max[0] = 3, frame.max[1] = 1, frame.max[2] = 1;
  Picture both(kSize, frame);
  Draw(both, kCube, kCubeFaces);
  std::vector<std::array<double, 3>> moved = kCube;
  for (auto& c : moved) c[0] += 2;
  Draw(both, moved, kCubeFaces);
  const Fit fit{0, 4 / std::sqrt(2.0), -3 / std::sqrt(6.0), 3 / std::sqrt(6.0)};
  for (const double dx : {0.0, 2.0}) {
    const Pt middle = fit.at(dx + 0.5, 0.5, 1);
    EXPECT_TRUE(Drawn(both, int(middle.x), int(middle.y)));
  }
  // Their silhouettes meet at one point (across sqrt 2, up 0); above it,
  // right of the first and above the second's upper left edge, is empty.
  const Pt gap = fit.at_view(1.6, 0.4);
  EXPECT_FALSE(Drawn(both, int(gap.x), int(gap.y)));
}

// Random faces through a cloud (the benchmark's kind of object), and a
// dense grid seen from above.
struct Mesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> faces;
};
// A repeatable stream of numbers in [0, 1).
struct Random {
  std::uint64_t seed;
  double operator()() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 33) / 2147483648.0;
  }
};
Mesh Cloud(int vertices, int faces) {
  Random next{12345};
  Mesh m;
  for (int i = 0; i < vertices; ++i) m.vertices.push_back({next() * 10 - 5, next() * 10 - 5, next() * next() * 40 - 20});
  for (int i = 0; i < faces; ++i)
    m.faces.push_back({int(next() * vertices), int(next() * vertices), int(next() * vertices)});
  return m;
}
// Small triangles scattered through a box, each of its own three vertices.
Mesh Confetti(int faces) {
  Random next{777};
  Mesh m;
  for (int i = 0; i < faces; ++i) {
    const double x = next() * 10, y = next() * 10, z = next() * 10;
    for (int k = 0; k < 3; ++k) m.vertices.push_back({x + next() * 0.3, y + next() * 0.3, z + next() * 0.3});
    m.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return m;
}
Mesh Grid() {
  Mesh m;
  for (int y = 0; y <= 60; ++y)
    for (int x = 0; x <= 60; ++x) m.vertices.push_back({double(x), double(y), std::sin(x * 0.3) * std::cos(y * 0.2) * 4});
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const int v = y * 61 + x;
      m.faces.push_back({v, v + 1, v + 62});
      m.faces.push_back({v, v + 62, v + 61});
    }
  return m;
}

TEST(Picture, SkippingHiddenTilesChangesNoPixel) {
  // The picture drawn with hidden tiles skipped is the picture drawn face
  // by face, pixel for pixel.
  const Mesh cloud = Cloud(3000, 20000), grid = Grid();
  for (const int size : {kSize, 333}) {
    for (const Mesh* m : {&cloud, &grid}) {
      Picture culled(size), plain(size, {}, false);
      Draw(culled, m->vertices, m->faces);
      Draw(plain, m->vertices, m->faces);
      EXPECT_EQ(culled.rgba(), plain.rgba()) << "size " << size << ", " << m->faces.size() << " faces";
    }
  }
}

// A tile's row filled eight pixels at a time, and a tile's farthest depth
// found in lanes (where the CPU has AVX2), draw the picture drawn pixel by
// pixel: every face kind, in pictures whose side is a whole number of tiles
// and not (the last tile's rows pixel by pixel).
TEST(Picture, FillingEightPixelsAtATimeChangesNoPixel) {
  const Mesh cloud = Cloud(3000, 20000), grid = Grid(), confetti = Confetti(5000);
  for (const int size : {kSize, 333, 64}) {
    for (const Mesh* m : {&cloud, &grid, &confetti}) {
      Picture vectors(size), plain(size);
      plain.fill_with_vectors(false);
      Draw(vectors, m->vertices, m->faces);
      Draw(plain, m->vertices, m->faces);
      EXPECT_EQ(vectors.rgba(), plain.rgba()) << "size " << size << ", " << m->faces.size() << " faces";
    }
  }
}

// Pairs of faces smaller than a pixel meeting at their nearest corner: each
// is drawn as a point there, at the same depth, in its own shade. The
// second of each pair lies nearer as a whole, so it is drawn first when
// faces are drawn nearest first; the first must still keep the pixel.
Mesh EquallyNearPairs(int pairs) {
  Random next{4242};
  Mesh m;
  for (int i = 0; i < pairs; ++i) {
    const std::array<double, 3> v{next() * 10 - 5, next() * 10 - 5, next() * 10 - 5};
    const int at = static_cast<int>(m.vertices.size());
    // Away from the viewer (along -(1, -1, 1)) by `far`, across by `side`.
    const auto corner = [&](double far, double side, double up) {
      return std::array<double, 3>{v[0] - far + side, v[1] + far + side, v[2] - far + up};
    };
    m.vertices.push_back(v);
    m.vertices.push_back(corner(0.004, 0.003, 0));  // the first face: tilted one way,
    m.vertices.push_back(corner(0.004, 0, 0.003));
    m.vertices.push_back(corner(0.0005, -0.002, 0.001));  // the second: another way, nearer
    m.vertices.push_back(corner(0.0005, 0.001, -0.002));
    m.faces.push_back({at, at + 1, at + 2});
    m.faces.push_back({at, at + 3, at + 4});
  }
  return m;
}

// Vertices given where they land in a picture of kSize pixels (across,
// down, depth; all within 10..190 and -90..90, the corners of that box
// among them so that it is what is fitted): then a face's depths at pixel
// centres come out exact where its corners' values are small halves.
Mesh AtPixels(const std::vector<std::array<double, 3>>& at, const std::vector<std::array<int, 3>>& faces) {
  Mesh m;
  const double r2 = std::sqrt(2.0), r6 = std::sqrt(6.0), r3 = std::sqrt(3.0);
  std::vector<std::array<double, 3>> all{{10, 10, 90}, {190, 190, -90}};
  all.insert(all.end(), at.begin(), at.end());
  for (const auto& p : all) {
    const double u = p[0] - 100, v = 100 - p[1], d = p[2];
    m.vertices.push_back({u / r2 - v / r6 + d / r3, u / r2 + v / r6 - d / r3, 2 * v / r6 + d / r3});
  }
  for (const auto& f : faces) m.faces.push_back({f[0] + 2, f[1] + 2, f[2] + 2});
  return m;
}

// For AtPixels: two faces exactly equally near along the column of pixel
// centres x = 100.5 (rows 20 to 180): points 0-2 a face facing the viewer,
// points 3-5 a face nearer than it to the right of the column.
const std::vector<std::array<double, 3>> kCrossing{{40.5, 40, 0},  {160.5, 60, 0},  {100.5, 170, 0},
                                                   {100.5, 20, 0}, {100.5, 180, 0}, {180.5, 100, 80}};

// Faces drawn nearest first draw the picture drawn in the order handed
// over, where faces hide each other (two faces exactly equally near along
// a column of pixel centres, the second handed over nearer as a whole, so
// drawn first, before a wall that makes the batch worth sorting; the
// cloud, covering the picture many times over, with the equally near pairs
// among its faces) and where they hardly do (the grid, the pairs alone:
// drawn as handed over).
TEST(Picture, DrawingNearestFirstChangesNoPixel) {
  std::vector<std::array<double, 3>> at = kCrossing;
  std::vector<std::array<int, 3>> faces{{0, 1, 2}, {3, 4, 5}};
  for (int wall = 0; wall < 8; ++wall) {  // enough to be drawn nearest first
    const int w = static_cast<int>(at.size());
    at.insert(at.end(), {{10, 10, -90}, {190, 10, -90}, {190, 190, -90}, {10, 190, -90}});
    faces.insert(faces.end(), {{w, w + 1, w + 2}, {w, w + 2, w + 3}});
  }
  const Mesh crossing = AtPixels(at, faces);
  {
    Picture in_order(kSize);
    in_order.draw_nearest_first(false);
    Draw(in_order, crossing.vertices, crossing.faces);
    const std::uint32_t first = Pixel(in_order, 80, 100), second = Pixel(in_order, 140, 100);
    ASSERT_NE(first, second);
    for (int y = 70; y <= 160; y += 10) ASSERT_EQ(Pixel(in_order, 100, y), first) << y;
  }

  const Mesh pairs = EquallyNearPairs(3000), grid = Grid();
  const Mesh crowd = [&] {
    Mesh m = Cloud(3000, 20000);
    const int first = static_cast<int>(m.vertices.size());
    for (const auto& f : pairs.faces) m.faces.push_back({f[0] + first, f[1] + first, f[2] + first});
    m.vertices.insert(m.vertices.end(), pairs.vertices.begin(), pairs.vertices.end());
    return m;
  }();
  for (const bool vectors : {true, false}) {
    for (const int size : {kSize, 512}) {
      for (const Mesh* m : {&crossing, &crowd, &grid, &pairs}) {
        Picture nearest_first(size), in_order(size);
        in_order.draw_nearest_first(false);
        nearest_first.fill_with_vectors(vectors);
        in_order.fill_with_vectors(vectors);
        Draw(nearest_first, m->vertices, m->faces);
        Draw(in_order, m->vertices, m->faces);
        EXPECT_EQ(nearest_first.rgba(), in_order.rgba())
            << "size " << size << ", " << m->faces.size() << " faces, vectors " << vectors;
      }
    }
  }
}

// Face numbers run out after some millions of faces in one picture and
// start again: what was drawn before still counts as drawn first.
TEST(Picture, FacesNumberedAfreshStillLeaveEquallyNearPixelsToTheFirst) {
  const Mesh crossing = AtPixels(kCrossing, {{3, 4, 5}, {0, 1, 2}});  // the nearer one first this time
  Picture p(kSize);  // each object fitted on its own, all in one picture
  const auto elsewhere = [&](int n) {  // faces smaller than a pixel, in a corner
    p.begin_object();
    for (const double c : {0.0, 1e-3}) p.vertex(c, 0, 0), p.vertex(0, c, 0);
    p.vertex(100, 100, 100);
    for (int i = 0; i < n; ++i) p.face(0, 1, 3);
    p.end_object();
  };
  // The crossing's first face late among the first 4 million faces, its
  // second among the next: numbers ran out between them.
  elsewhere(4000000);
  Draw(p, crossing.vertices, {crossing.faces[0]});
  elsewhere(500000);
  Draw(p, crossing.vertices, {crossing.faces[1]});
  Picture alone(kSize);
  Draw(alone, crossing.vertices, crossing.faces);
  EXPECT_EQ(Pixel(alone, 100, 100), Pixel(alone, 140, 100));  // the column is the first face's
  EXPECT_NE(Pixel(alone, 100, 100), Pixel(alone, 80, 100));
  for (int y = 70; y <= 160; y += 10) EXPECT_EQ(Pixel(p, 100, y), Pixel(alone, 100, y)) << y;
}

// A batch whose numbers would run past the last one starts them again,
// also when only its last face would get a number too many: that face, the
// crossing's second, still leaves the equally near column to the first.
TEST(Picture, ABatchNeverNumbersAFacePastTheLast) {
  std::vector<std::array<double, 3>> at = kCrossing;
  at.insert(at.end(), {{12, 12, 0}, {12.2, 12, 0}, {12, 12.2, 0}});  // a face smaller than a pixel
  const std::size_t before = (std::size_t{1} << 22) - 2;  // faces 1 .. 2^22-2 between the crossing's two
  std::vector<std::array<int, 3>> faces{{0, 1, 2}};
  faces.insert(faces.end(), before, {6, 7, 8});
  faces.push_back({3, 4, 5});
  ASSERT_EQ(faces.size() % Picture::kBatch, 0u) << "the second face is not the last of its batch";
  const Mesh m = AtPixels(at, faces);
  Picture p(kSize);
  Draw(p, m.vertices, m.faces);
  const Mesh crossing = AtPixels(kCrossing, {{0, 1, 2}, {3, 4, 5}});
  Picture alone(kSize);
  Draw(alone, crossing.vertices, crossing.faces);
  for (int y = 70; y <= 160; y += 10) EXPECT_EQ(Pixel(p, 100, y), Pixel(alone, 100, y)) << y;
}

// Reading a picture's colours between objects drawn on it changes nothing:
// the second object's faces still leave equally near pixels to the first's.
TEST(Picture, ReadingThePictureBetweenObjectsChangesNoPixel) {
  const Mesh crossing = AtPixels(kCrossing, {{0, 1, 2}, {3, 4, 5}});
  Picture read_between(kSize), not_read(kSize);
  for (Picture* p : {&read_between, &not_read}) {
    Draw(*p, crossing.vertices, {crossing.faces[0]});
    if (p == &read_between) {
      ASSERT_EQ(Pixel(*p, 100, 100) >> 24, 0xffu);
    }
    Draw(*p, crossing.vertices, {crossing.faces[1]});
  }
  EXPECT_EQ(read_between.rgba(), not_read.rgba());
  EXPECT_EQ(Pixel(read_between, 100, 100), Pixel(read_between, 80, 100));  // the first face's
  EXPECT_NE(Pixel(read_between, 100, 100), Pixel(read_between, 140, 100));
}

// Bands on helper threads draw, pixel for pixel, the picture one thread
// draws: faces in several batches (the cloud has more than kBatch), the
// grid, faces seen edge-on (lines across the bands), an object of points
// only, and every object in one fixed frame.
TEST(Picture, BandsOnSeveralThreadsDrawThePictureOneThreadDraws) {
  const Mesh cloud = Cloud(3000, static_cast<int>(Picture::kBatch) * 2 + 500), grid = Grid();
  const Mesh edge_on{{{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}};
  const Mesh points{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 2, 1}}, {}};
  const auto draw_all = [&](Picture& p) {
    for (const Mesh* m : {&cloud, &grid, &edge_on, &points}) Draw(p, m->vertices, m->faces);
  };
  for (const bool fixed : {false, true}) {
    PictureFrame frame;
    frame.fixed = fixed;
    for (int k = 0; k < 3; ++k) frame.min[k] = -25, frame.max[k] = 65;
    for (const int size : {kSize, 333, 64, 16}) {
      Picture one(size, frame);
      ASSERT_EQ(one.bands(), 1);
      std::vector<Picture::Pixels> alone;  // each object's picture, when each fits itself
      for (const Mesh* m : {&cloud, &grid, &edge_on, &points}) {
        if (!fixed) one.clear();
        Draw(one, m->vertices, m->faces);
        if (!fixed) alone.push_back(one.rgba());
      }
      for (const int threads : {2, 3, 7}) {
        Picture banded(size, frame, true, threads);
        EXPECT_EQ(banded.bands(), std::min(threads, (size + 63) / 64));
        if (fixed) {
          draw_all(banded);
          EXPECT_EQ(banded.rgba(), one.rgba()) << "size " << size << ", " << threads << " threads";
          continue;
        }
        std::size_t i = 0;
        for (const Mesh* m : {&cloud, &grid, &edge_on, &points}) {
          banded.clear();
          Draw(banded, m->vertices, m->faces);
          EXPECT_EQ(banded.rgba(), alone[i++]) << "size " << size << ", " << threads << " threads, object " << i;
        }
      }
    }
  }
}

// The helpers' hand-over, again and again: pictures made, drawn in many
// rounds, taken back half-way (an object cut short) and dropped while
// their helpers wait, each the same as one thread's.
TEST(Picture, BandHelpersHandOverAndStopCleanlyUnderRepetition) {
  const Mesh cloud = Confetti(static_cast<int>(Picture::kBatch) * 3);
  Picture one(128);
  Draw(one, cloud.vertices, cloud.faces);
  for (int round = 0; round < 40; ++round) {
    Picture banded(128, {}, true, 2 + round % 2);
    // Cut short after a batch was drawn: begin_object() drops the rest.
    banded.begin_object();
    for (const auto& v : cloud.vertices) banded.vertex(v[0], v[1], v[2]);
    for (std::size_t f = 0; f < Picture::kBatch + 10; ++f)
      banded.face(cloud.faces[f][0], cloud.faces[f][1], cloud.faces[f][2]);
    banded.clear();
    Draw(banded, cloud.vertices, cloud.faces);
    ASSERT_EQ(banded.rgba(), one.rgba()) << "round " << round;
    if (round % 4 == 0) Picture idle(128, {}, true, 3);  // made and dropped with nothing drawn
  }
}

// Faces held for end_object() on another thread draw the picture one
// thread draws: an object under kHeld faces (drawn there alone), one over
// it (its first faces in bands as they come, the rest alone), and one of
// points; each picture handed from thread to thread, object after object.
TEST(Picture, HeldFacesEndedOnAnotherThreadDrawThePictureOneThreadDraws) {
  const Mesh big = Cloud(3000, static_cast<int>(Picture::kHeld) + 700), grid = Grid();
  const Mesh points{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 2, 1}}, {}};
  const std::vector<const Mesh*> objects = {&grid, &big, &points, &grid, &big};
  std::vector<Picture::Pixels> alone;
  for (const Mesh* m : objects) {
    Picture one(kSize);
    Draw(one, m->vertices, m->faces);
    alone.push_back(one.rgba());
  }
  for (const int threads : {1, 2, 3}) {
    Picture held(kSize, {}, true, threads);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      held.clear();
      held.begin_object();
      held.hold_faces(i % 4 != 3);  // the second grid drawn as it comes, as before the hold
      for (const auto& v : objects[i]->vertices) held.vertex(v[0], v[1], v[2]);
      for (const auto& f : objects[i]->faces) held.face(f[0], f[1], f[2]);
      std::thread([&] { held.end_object(); }).join();
      EXPECT_EQ(held.rgba(), alone[i]) << threads << " threads, object " << i;
    }
  }
}

// A row's extent across is worked out once per face and kept, marked by
// the face's count in the row's band: when the bands change, a row worked
// out under the others is worked out again. Here a face drawn alone would
// otherwise take the extent of a sliver drawn before in the second band,
// and draw only that much of itself.
TEST(Picture, RowsWorkedOutInOtherBandsAreNotTakenForTheNextFaces) {
  // (across, up) in the view's own units, the object fitting 0..100 both
  // ways: rows 64..127 (the second band of two) hold up between 35 and 70.
  const auto at = [](double u, double v) -> std::array<double, 3> {
    const double r2 = std::sqrt(0.5), r6 = 1 / std::sqrt(6.0);
    return {u * r2 - v * r6, u * r2 + v * r6, 2 * v * r6};
  };
  const Mesh slivers{{at(0, 0), at(100, 100), at(40, 50), at(60, 50.5), at(40, 51)}, {{2, 3, 4}, {2, 3, 4}}};
  const Mesh wide{{at(0, 0), at(100, 100), at(50, 90), at(51, 90), at(50, 91), at(0, 0), at(100, 0), at(0, 100)},
                  {{2, 3, 4}, {5, 6, 7}}};
  Picture one(kSize);
  Draw(one, wide.vertices, wide.faces);
  Picture banded(kSize, {}, true, 2);
  Draw(banded, slivers.vertices, slivers.faces);  // in two bands
  banded.clear();
  banded.begin_object();
  banded.hold_faces(true);  // alone
  for (const auto& v : wide.vertices) banded.vertex(v[0], v[1], v[2]);
  for (const auto& f : wide.faces) banded.face(f[0], f[1], f[2]);
  banded.end_object();
  EXPECT_EQ(banded.rgba(), one.rgba());
}

// PNG's workers hold a picture each, but never more than 1 GiB of them
// (8 bytes a pixel), and always one.
TEST(Picture, WorkersHoldAPictureEachWithinAGibibyte) {
  const struct {
    int threads, size, in_hand;
  } cases[] = {{2, 512, 2}, {64, 512, 64}, {64, 4096, 8}, {64, 8192, 2}, {2, 8192, 2}, {1, 8192, 1}, {0, 16, 1},
               {256, 8191, 2}, {3, 8193, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(PicturesInHand(c.threads, c.size), c.in_hand) << c.threads << " threads, " << c.size << " pixels";
}

// Workers allowed one picture in hand take the next only once the last is
// done: however many are handed over, one worker thread draws them all.
TEST(Picture, WorkersNeverHoldMorePicturesThanAllowed) {
  const auto threads_now = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  const Mesh big = Cloud(3000, 60000);
  const int before = threads_now();
  PictureWorkers workers;
  std::vector<std::future<OutFile::Produced>> pngs;
  int most = 0;
  for (int i = 0; i < 6; ++i) {
    auto picture = std::make_unique<Picture>(kSize, PictureFrame{}, true, 1);
    picture->begin_object();
    picture->hold_faces(true);
    for (const auto& v : big.vertices) picture->vertex(v[0], v[1], v[2]);
    for (const auto& f : big.faces) picture->face(f[0], f[1], f[2]);
    pngs.push_back(workers.finish({std::move(picture), kSize, {}, 1}));
    most = std::max(most, threads_now() - before);
  }
  for (auto& png : pngs) EXPECT_FALSE(png.get().bytes.empty());
  EXPECT_EQ(PicturesInHand(1, kSize), 1);
  EXPECT_EQ(most, 1) << "more workers than pictures allowed in hand";
}

// Another side (--view): the default side named by its angles draws the
// default picture, and a shape seen from a quarter turn further around the
// up axis is that shape turned a quarter turn back, seen from the default
// side (the light stays where it is as seen from the viewer), for every
// up axis.
TEST(Picture, AnotherSideIsTheShapeTurnedTheOtherWay) {
  // An L of two boxes: no quarter turn maps it onto itself.
  std::vector<std::array<double, 3>> v = kCube;
  std::vector<std::array<int, 3>> f = kCubeFaces;
  for (const auto& c : kCube) v.push_back({c[0] * 3 + 1, c[1] * 0.5, c[2] * 0.7});
  for (const auto& t : kCubeFaces) f.push_back({t[0] + 8, t[1] + 8, t[2] + 8});
  const double el = std::asin(1 / std::sqrt(3.0)) * 180 / M_PI;
  for (int up = 0; up < 3; ++up) {
    SCOPED_TRACE("up " + std::to_string(up));
    // The coordinates turned a quarter turn about `up`, the way that
    // brings +X (or the axis after `up`) towards the one after it.
    const int a = (up + 1) % 3, b = (up + 2) % 3;
    std::vector<std::array<double, 3>> turned;
    for (auto c : v) {
      const double ca = c[a], cb = c[b];
      if (up == 1) c[b] = ca, c[a] = -cb;  // up Y: +Z towards +X
      else c[a] = -cb, c[b] = ca;
      turned.push_back(c);
    }
    PictureFrame plain;
    plain.up = up;
    PictureFrame same = plain, side = plain;
    same.turned = side.turned = true;
    same.azimuth = -45, same.elevation = el;
    side.azimuth = -45 - 90, side.elevation = el;
    Picture want(kSize, plain), named(kSize, same), got(kSize, side), other(kSize, plain);
    Draw(want, turned, f);
    Draw(named, turned, f);
    Draw(got, v, f);
    Draw(other, v, f);
    int named_off = 0, off = 0, unturned_off = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        named_off += Pixel(named, x, y) != Pixel(want, x, y);
        off += Pixel(got, x, y) != Pixel(want, x, y);
        unturned_off += Pixel(other, x, y) != Pixel(want, x, y);
      }
    // The same but for rounding along edges, where the untouched shape differs widely.
    EXPECT_LE(named_off, kSize) << "the default side by its angles";
    EXPECT_LE(off, kSize) << "a quarter turn around";
    EXPECT_GT(unturned_off, 20 * kSize) << "the shape must look different turned";
  }
}

// Points just past the right edge of a fixed frame: their dots reach
// into the column beyond the last one, which is never drawn (a pixel there
// would be the next row's first, or past the picture's end).
TEST(Picture, PointsPastTheEdgeDrawNothing) {
  PictureFrame frame;
  frame.fixed = true;
  frame.max[0] = frame.max[1] = frame.max[2] = 1;
  Picture p(16, frame);
  p.begin_object();
  // Along the view's horizontal axis, at mid height: from just past the
  // right edge outwards.
  for (double t = 1.3; t < 3.0; t += 0.01) p.vertex(t, t, 0.5);
  p.end_object();
  for (std::size_t i = 3; i < p.rgba().size(); i += 4)
    ASSERT_EQ(p.rgba()[i], 0) << "pixel " << i / 4 % 16 << ", " << i / 4 / 16 << " drawn";
}

// Vertices at and near a float's limits, faces among them, in an object's
// own frame and in a small fixed one: a face's extent across a row can be
// an infinity, which is never cast to a pixel number as it stands (the
// sanitizer builds check float casts).
TEST(Picture, FacesReachingTheFloatLimitsAreDrawnSafely) {
  const double values[] = {3e38, -3e38, 3.4e38, -3.4e38, 1e30, -1e30, 0.5, 0, 1};
  for (const bool fixed : {false, true}) {
    PictureFrame frame;
    frame.fixed = fixed;
    frame.max[0] = frame.max[1] = frame.max[2] = 1;
    Picture p(16, frame);
    p.begin_object();
    for (double x : values)
      for (double y : values)
        for (double z : values) p.vertex(x, y, z);
    const int n = 9 * 9 * 9;
    for (int a = 0; a < n; a += 7)
      for (int b = 1; b < n; b += 11) p.face(a, b, (a + b + 3) % n);
    p.end_object();
    for (std::size_t i = 3; i < p.rgba().size(); i += 4) ASSERT_TRUE(p.rgba()[i] == 0 || p.rgba()[i] == 255);
  }
}

TEST(Picture, PngDecodesToThePicture) {
  Picture p(64);
  Draw(p, kCube, kCubeFaces);
  std::string png, why;
  ASSERT_TRUE(EncodePng(p, png, why)) << why;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  Picture::Pixels pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(pixels, p.rgba());
}

TEST(Picture, PngFilesAreTheBytesLibpngWrites) {
  // The encoder filters, checks and cuts into chunks itself: its files
  // must be libpng's, byte for byte, at any size, from an empty picture
  // (long runs of zeros) to confetti (many short runs, many IDAT chunks).
  const Mesh cloud = Cloud(3000, 20000), confetti = Confetti(6000);
  for (const int size : {1, 63, 64, 65, 200, 512, 1001}) {
    for (const Mesh* m : {static_cast<const Mesh*>(nullptr), &cloud, &confetti}) {
      Picture p(size);
      if (m) Draw(p, m->vertices, m->faces);
      std::string ours, theirs, why;
      ASSERT_TRUE(EncodePng(p, ours, why)) << why;
      ASSERT_TRUE(EncodePngWithLibpng(p, theirs, why)) << why;
      EXPECT_EQ(ours, theirs) << "size " << size << ", " << (m ? m->faces.size() : 0) << " faces";
    }
  }
}

}  // namespace
}  // namespace tarvolen
