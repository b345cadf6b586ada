#include "convert/pass/info.hpp"

#include <cerrno>
#include <memory>

#include "convert/read/line_counter.hpp"
#include "convert/pass/mesh_sink.hpp"
#include "convert/pass/object_pass.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {
namespace {

// The interaction points of a run that shows nothing.
class Silent final : public Interaction {
 public:
  void restore_backdrop() override {}
  OutputMode summary(const std::string&, std::int64_t, std::int64_t) override { return OutputMode::Separate; }
  std::string output_name() override { return {}; }
  FileExistsAnswer file_exists(const std::string&, OpenFailure, int) override { return FileExistsAnswer::Stop; }
  void progress(std::string_view, const std::string&) override {}
  void spin(char) override {}
  bool shows_spin() const override { return false; }
  void completion(const std::string&) override {}
  void end_of_file(std::int64_t) override {}
  void error(const ErrorReport&) override {}
};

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
  Silent silent;
  BodyReader body(*in, silent);
  LineCounter lines(path);
  for (;;) {
    in->search(":name");
    if (in->eof()) break;
    ObjectInfo info;
    info.line = lines.line_at(in->offset());
    info.name = ObjectName(in->read().text);
    in->search(":body");
    if (in->eof()) {
      info.cut = true;
      to.object(info);
      break;
    }
    const Word type = in->read();
    info.type = std::string(type.text);
    info.polyhedron = type == "POLYHEDRON";
    if (info.polyhedron) {
      if (picture) {
        picture->clear();
        picture->begin_object();
      }
      InfoSink sink(info, picture);
      info.cut = body.read(sink) != End::Normal;
      if (picture) {
        picture->end_object();
        to.picture(*picture);
      }
    }
    to.object(info);
    if (info.cut) break;
  }
  return in->read_error() != 0 ? EIO : 0;
}

}  // namespace tarvolen
