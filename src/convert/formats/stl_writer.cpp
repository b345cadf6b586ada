/*
 * Buffers each object's vertices as floats and turns every face into a 50-byte binary STL record:
 * a computed normal, three corners and two zero bytes. Faces look their corners up by 0-based
 * index, so an object's vertices must come before its faces. All objects share one header and one
 * running triangle count, whose four bytes are reserved with the header and filled in by finish.
 */
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "convert/formats/mesh_bytes.hpp"
#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {
namespace {

// Binary STL: one mesh of triangles with their vertices written out, so the
// current object's vertices are kept; the triangle count is patched in.
class StlWriter final : public MeshWriter {
 public:
  void begin_object(OutFile& out, const std::string&) override {
    // Both are saved before anything changes, because abandon_object rolls back to them.
    header_in_object_ = !header_done_;
    triangles_base_ = triangles_;
    if (!header_done_) {
      header_done_ = true;
      std::string head = "binary STL written by tarvolen";
      head.resize(80, ' ');
      out.put(head);
      count_at_ = out.position();
      out.put(std::string(4, '\0'));
    }
    vertices_.clear();
  }
  void expect(std::int64_t vertices, std::int64_t) override { vertices_.reserve(RoomAhead(vertices)); }
  void vertex(OutFile&, double x, double y, double z) override {
    vertices_.push_back({ToFloat(x), ToFloat(y), ToFloat(z)});
  }
  void face(OutFile& out, std::int64_t a, std::int64_t b, std::int64_t c) override {
    const auto& p = vertices_[static_cast<std::size_t>(a)];
    const auto& q = vertices_[static_cast<std::size_t>(b)];
    const auto& r = vertices_[static_cast<std::size_t>(c)];
    const double u[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
    const double v[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
    // Cross product u x v, following the order p, q, r: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has length 0 and gets a zero normal instead of a division by zero;
    // so does a non-finite length.
    for (double& k : n) k = len > 0 && std::isfinite(len) ? k / len : 0.0;
    char* o = out.reserve(50);
    for (int i = 0; i < 3; ++i) PutFloat(o + 4 * i, static_cast<float>(n[i]));
    for (int i = 0; i < 3; ++i) PutFloat(o + 12 + 4 * i, p[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) PutFloat(o + 24 + 4 * i, q[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) PutFloat(o + 36 + 4 * i, r[static_cast<std::size_t>(i)]);
    o[48] = o[49] = 0;
    out.advance(50);
    ++triangles_;
  }
  void end_object(OutFile&) override { vertices_.clear(); }
  void abandon_object() override {
    // Only the object that wrote the header takes it back; the next begin_object then writes it
    // again.
    if (header_in_object_) header_done_ = false;
    triangles_ = triangles_base_;
    vertices_.clear();
  }
  bool finish(OutFile& out) override {
    // When no header stands, one is written here, so that count_at_ is set before the patch.
    if (!header_done_) begin_object(out, "");
    char count[4];
    PutLe32(count, static_cast<std::uint32_t>(triangles_));
    out.patch(count_at_, std::string(count, 4));
    return true;
  }

 private:
  bool header_done_ = false;
  std::uint64_t count_at_ = 0;
  std::vector<std::array<float, 3>> vertices_;
  std::uint64_t triangles_ = 0;
  bool header_in_object_ = false;     // the current object's begin wrote the header
  std::uint64_t triangles_base_ = 0;  // triangles before the current object
};

}  // namespace

std::unique_ptr<MeshWriter> MakeStlWriter() { return std::make_unique<StlWriter>(); }

}  // namespace tarvolen
