// One object in a mesh format, as a sink of the object pass (see
// object_pass.hpp): the words' values handed to the format's writer, a face
// outside the object's vertices left out (and counted), a coordinate
// beyond the range of a double written as the largest one (and counted).
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/mesh_writer.hpp"
#include "convert/number_fast.hpp"
#include "convert/object_pass.hpp"
#include "convert/reader.hpp"
#include "convert/writer.hpp"

namespace tarvolen {

// The value of a coordinate word, from the whole word; `beyond` is set
// when it is past the range of a double (it is then the largest finite
// value of its sign: the mesh formats have no text for infinity).
double CoordinateOf(const Word& w, bool& beyond);
// A face index word less one (0-based), its last `drop` bytes left out.
std::int64_t FaceIndexOf(const Word& w, int drop);
// Whether a face of 0-based indices names a vertex outside 0..vertices-1.
inline bool FaceOutside(const std::int64_t (&idx)[3], std::int64_t vertices) {
  const auto outside = [vertices](std::int64_t v) { return v < 0 || v >= vertices; };
  return outside(idx[0]) || outside(idx[1]) || outside(idx[2]);
}

class MeshSink {
 public:
  MeshSink(MeshWriter& mesh, OutFile& out) : m_(mesh), out_(out), text_(mesh.wants_text()) {}

  const ObjectCounts& counts() const { return counts_; }

  bool description(std::string_view points, std::string_view faces) {
    m_.expect(DeclaredCount(points), DeclaredCount(faces));
    return true;
  }
  void begin_vertex(const Word&) {}
  void coordinate(int k, const Word& w) {
#if defined(__SSE2__)
    if (w.padded) {
      if (!text_) {
        // The common word's value, read in registers where it lies.
        if (coordinate_value_padded(w.text, v_[k])) return;
      } else if (const std::size_t n = shortest_padded(w.text, t_[k])) {
        len_[k] = n;
        return;
      }
    }
#endif
    coordinate_rest(k, w);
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
  void index(int k, const Word& w, int drop) {
#if defined(__SSE2__)
    if (w.padded) {
      const std::size_t n = w.text.size();
      if (index_value_padded(w.text.substr(0, n > static_cast<std::size_t>(drop) ? n - drop : 0), idx_[k])) {
        --idx_[k];
        return;
      }
    }
#endif
    idx_[k] = FaceIndexOf(w, drop);
  }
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

 private:
  // The digits of a declared count as a number; 0 when there are none or
  // too many to be a real count.
  static std::int64_t DeclaredCount(std::string_view digits) {
    if (digits.size() > 9) return 0;
    std::int64_t n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
  }
  // The coordinate as text (for a format that takes text), or a word the
  // register path above left.
  void coordinate_rest(int k, const Word& w);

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
