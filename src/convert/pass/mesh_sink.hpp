// One object in a mesh format, as a sink of the object pass (see
// body_walk.hpp): the words' values handed to the format's writer, a face
// outside the object's vertices left out (and counted), a coordinate
// beyond the range of a double written as the largest one (and counted).
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/formats/mesh_writer.hpp"
#include "convert/read/number_fast.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/read/reader.hpp"
#include "convert/files/out_file.hpp"

namespace tarvolen {

// CoordinateOf() and FaceIndexOf() for the words their register paths
// leave.
double CoordinateOfRest(const Word& w, bool& beyond);
std::int64_t FaceIndexOfRest(const Word& w, int drop);

// The value of a coordinate word, from the whole word; `beyond` is set
// when it is past the range of a double (it is then the largest finite
// value of its sign: the mesh formats have no text for infinity). The
// common word inside a block is read in registers where it lies.
[[gnu::always_inline]] inline double CoordinateOf(const Word& w, bool& beyond) {
#if defined(__SSE2__)
  double v;
  if (w.padded && coordinate_value_padded(w.text, v)) {
    beyond = false;
    return v;
  }
#endif
  return CoordinateOfRest(w, beyond);
}
// A face index word less one (0-based), its last `drop` bytes left out.
[[gnu::always_inline]] inline std::int64_t FaceIndexOf(const Word& w, int drop) {
#if defined(__SSE2__)
  std::int64_t v;
  if (w.padded && index_value_padded(IndexText(w.text, drop), v)) return v - 1;
#endif
  return FaceIndexOfRest(w, drop);
}
// Whether a face of 0-based indices names a vertex outside 0..vertices-1.
inline bool FaceOutside(const std::int64_t (&idx)[3], std::int64_t vertices) {
  const auto outside = [vertices](std::int64_t v) { return v < 0 || v >= vertices; };
  return outside(idx[0]) || outside(idx[1]) || outside(idx[2]);
}

class MeshSink {
 public:
  MeshSink(MeshWriter& mesh, OutFile& out) : m_(mesh), out_(out), text_(mesh.wants_text()) {}

  const ObjectCounts& counts() const { return counts_; }

  void begin_object() {}
  bool description(std::string_view points, std::string_view faces) {
    std::int64_t v = 0, f = 0;
    DeclaredCount(points, v);
    DeclaredCount(faces, f);
    m_.expect(v, f);
    return true;
  }
  void begin_vertex(const Word&) {}
  [[gnu::always_inline]] void coordinate(int k, const Word& w) {
    if (text_) {
      coordinate_text(k, w);
      return;
    }
    bool beyond = false;
    v_[k] = CoordinateOf(w, beyond);
    counts_.coords_outside += beyond;
  }
  bool end_vertex() {
    if (text_) {
      m_.vertex_text(out_, {t_[0], len_[0]}, {t_[1], len_[1]}, {t_[2], len_[2]});
    } else {
      m_.vertex(out_, v_[0], v_[1], v_[2]);
    }
    ++counts_.vertices;
    return !out_.error();
  }
  void vertices_done() {}
  void begin_face(const Word&) {}
  [[gnu::always_inline]] void index(int k, const Word& w, int drop) { idx_[k] = FaceIndexOf(w, drop); }
  bool end_face() {
    ++counts_.faces;
    // A face outside its object's vertices would make an invalid file.
    if (FaceOutside(idx_, counts_.vertices)) {
      ++counts_.faces_outside;
    } else {
      m_.face(out_, idx_[0], idx_[1], idx_[2]);
    }
    return !out_.error();
  }
  void end_object(End) {}

 private:
  // The coordinate as its shortest text, for a format that takes text.
  [[gnu::always_inline]] void coordinate_text(int k, const Word& w) {
#if defined(__SSE2__)
    // The commonest word's text straight from the block.
    if (w.padded) {
      if (const std::size_t n = shortest_padded(w.text, t_[k])) {
        len_[k] = n;
        return;
      }
    }
#endif
    coordinate_text_rest(k, w);
  }
  void coordinate_text_rest(int k, const Word& w);

  MeshWriter& m_;
  OutFile& out_;
  bool text_;  // the format takes each coordinate's shortest text
  char t_[3][32];
  std::size_t len_[3] = {};
  double v_[3] = {};
  std::int64_t idx_[3] = {};
  ObjectCounts counts_;
};

}  // namespace tarvolen
