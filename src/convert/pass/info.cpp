#include "convert/pass/info.hpp"

#include <cerrno>
#include <memory>

#include "convert/read/line_counter.hpp"
#include "convert/pass/mesh_sink.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {
namespace {

// The number of a vertex entry's first word, "(N" (the list's first entry
// "((N"): -1 when it is none.
std::int64_t EntryNumber(const Word& w) {
  std::size_t i = 0;
  while (i < w.text.size() && i < 2 && w.text[i] == '(') ++i;
  if (w.cut || i == 0 || i == w.text.size() || w.text.size() - i > 18) return -1;
  std::int64_t v = 0;
  for (; i < w.text.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(w.text[i]) - '0';
    if (d > 9) return -1;
    v = v * 10 + d;
  }
  return v;
}

// A POLYHEDRON's lists, looked at.
class InfoSink {
 public:
  InfoSink(ObjectInfo& info, Picture* picture) : i_(info), picture_(picture) {}
  // The picture, when there is one, is drawn afresh, framed by the object.
  void begin_object() {
    if (!picture_) return;
    picture_->clear();
    picture_->begin_object();
  }
  bool description(std::string_view points, std::string_view faces) {
    i_.declared_vertices = std::string(points);
    i_.declared_faces = std::string(faces);
    return true;
  }
  void begin_vertex(const Word& number) {
    if (EntryNumber(number) != i_.vertices + 1) ++i_.out_of_sequence;
  }
  void coordinate(int k, const Word& w) {
    bool beyond = false;
    v_[k] = CoordinateOf(w, beyond);
    finite_[k] = !beyond;
    i_.coords_beyond += beyond;
  }
  bool end_vertex() {
    ++i_.vertices;
    if (picture_) picture_->vertex(v_[0], v_[1], v_[2]);
    if (!finite_[0] || !finite_[1] || !finite_[2]) return true;
    for (int k = 0; k < 3; ++k) {
      if (!i_.has_bbox || v_[k] < i_.min[k]) i_.min[k] = v_[k];
      if (!i_.has_bbox || v_[k] > i_.max[k]) i_.max[k] = v_[k];
    }
    i_.has_bbox = true;
    return true;
  }
  void vertices_done() {}
  void begin_face(const Word&) {}
  void index(int k, const Word& w, int drop) { idx_[k] = FaceIndexOf(w, drop); }
  bool end_face() {
    ++i_.faces;
    if (FaceOutside(idx_, i_.vertices)) ++i_.faces_outside;
    else if (picture_) picture_->face(idx_[0], idx_[1], idx_[2]);
    if (idx_[0] == idx_[1] || idx_[1] == idx_[2] || idx_[0] == idx_[2]) ++i_.repeated_index;
    return true;
  }
  void end_object(End how) {
    i_.cut = how != End::Normal;
    if (picture_) picture_->end_object();
  }

 private:
  ObjectInfo& i_;
  Picture* picture_;
  double v_[3] = {};
  bool finite_[3] = {};
  std::int64_t idx_[3] = {};
};

}  // namespace

bool CountDiffers(const std::string& digits, std::int64_t listed) {
  std::int64_t n = 0;
  return DeclaredCount(digits, n) && n != listed;
}

int ReadInfo(const std::string& path, InfoReceiver& to, Picture* picture) {
  int err = 0;
  std::unique_ptr<WordReader> in = WordReader::open_file(path, err);
  if (!in) return err;
  in->rewind();  // index every word, as the object pass does
  BodyWalk walk(*in);
  LineCounter lines(path);
  while (walk.next()) {
    ObjectInfo info;
    info.line = lines.line_at(walk.offset());
    info.name = ObjectName(walk.token());
    info.type = walk.type();
    info.polyhedron = walk.polyhedron();
    if (info.polyhedron) {
      InfoSink sink(info, picture);
      walk.read(sink);
      if (picture) to.picture(*picture);
    }
    to.object(info);
    if (info.cut) break;
  }
  if (walk.end() == WalkEnd::NameWithoutBody) {
    ObjectInfo info;
    info.line = lines.line_at(walk.offset());
    info.name = ObjectName(walk.token());
    info.cut = true;
    to.object(info);
  }
  return in->read_error() != 0 ? EIO : 0;
}

}  // namespace tarvolen
