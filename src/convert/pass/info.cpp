#include "convert/pass/info.hpp"

#include <cerrno>
#include <memory>

#include "convert/pass/input_check.hpp"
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

// Whether an entry's last word closes it: an entry is four words, the
// last ending in ')'. (A word too long to keep closes it when it holds
// "))"; it is a list's last anyway.)
bool Closes(const Word& w) { return w.cut ? w.term_seen : !w.text.empty() && w.text.back() == ')'; }

// A POLYHEDRON's lists, looked at. Problems are counted from whole
// entries only: an entry cut short by the end of the data is not counted
// at all, and one that is not four words only as such.
class InfoSink {
 public:
  InfoSink(ObjectInfo& info, Picture* picture, const WordReader& in) : i_(info), picture_(picture), in_(in) {}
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
  void begin_vertex(const Word& number) { in_sequence_ = EntryNumber(number) == i_.vertices + 1; }
  void coordinate(int k, const Word& w) {
    bool beyond = false;
    v_[k] = CoordinateOf(w, beyond);
    finite_[k] = !beyond;
    if (k == 2) closed_ = Closes(w);
  }
  bool end_vertex() {
    const Entry e = entry();
    if (e == Entry::Cut) return true;
    ++i_.vertices;
    // The picture keeps every vertex listed, so that faces number them
    // as the conversion does.
    if (picture_) picture_->vertex(v_[0], v_[1], v_[2]);
    if (e == Entry::NotFourWords) return true;
    i_.out_of_sequence += !in_sequence_;
    i_.coords_beyond += !finite_[0] + !finite_[1] + !finite_[2];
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
  void index(int k, const Word& w, int drop) {
    idx_[k] = FaceIndexOf(w, drop);
    if (k == 2) closed_ = Closes(w);
  }
  bool end_face() {
    const Entry e = entry();
    if (e == Entry::Cut) return true;
    ++i_.faces;
    if (e == Entry::NotFourWords) return true;
    if (FaceOutside(idx_, i_.vertices)) ++i_.faces_outside;
    else if (picture_) picture_->face(idx_[0], idx_[1], idx_[2]);
    if (idx_[0] == idx_[1] || idx_[1] == idx_[2] || idx_[0] == idx_[2]) ++i_.repeated_index;
    return true;
  }
  void end_object(End how) {
    i_.cut = how != End::Normal;
    if (picture_) picture_->end_object();
  }
  // Where the first entry that is not four words ends in the input.
  std::uint64_t first_not_four() const { return first_not_four_; }

 private:
  // What the entry just read was: whole; cut short by the end of the
  // data; or not closed by its fourth word, its values misread (counted:
  // it is the problem, and the faces or vertices it makes up are not).
  enum class Entry { Whole, Cut, NotFourWords };
  Entry entry() {
    if (closed_) return Entry::Whole;
    if (in_.eof()) return Entry::Cut;
    if (i_.not_four_words++ == 0) first_not_four_ = in_.offset();
    return Entry::NotFourWords;
  }

  ObjectInfo& i_;
  Picture* picture_;
  const WordReader& in_;
  double v_[3] = {};
  bool finite_[3] = {};
  bool in_sequence_ = true;
  bool closed_ = true;
  std::int64_t idx_[3] = {};
  std::uint64_t first_not_four_ = 0;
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
  struct Hook {
    InfoReceiver* to;
    std::uint64_t total;
    static void tell(void* ctx, std::uint64_t done) {
      const auto* h = static_cast<Hook*>(ctx);
      h->to->working(done, h->total);
    }
  } hook{&to, in->size()};
  in->on_progress(Hook::tell, &hook);
  BodyWalk walk(*in);
  LineCounter lines(path);
  std::int64_t polyhedra = 0;
  while (walk.next()) {
    ObjectInfo info;
    info.line = lines.line_at(walk.offset());
    info.name = ObjectName(walk.token());
    info.type = walk.type();
    info.polyhedron = walk.polyhedron();
    if (info.polyhedron) {
      ++polyhedra;
      InfoSink sink(info, picture, *in);
      walk.read(sink);
      if (info.not_four_words > 0) info.not_four_line = lines.line_at(sink.first_not_four());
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
  if (in->read_error() != 0) return EIO;
  if (polyhedra == 0) to.file_problem(WhyNoPolyhedron(path));
  if (std::uint64_t at; in->end_mark(at)) {
    if (FileProblem p; DataAfterEndMark(path, at, p)) to.file_problem(p);
  }
  return 0;
}

}  // namespace tarvolen
