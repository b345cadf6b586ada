// --info's look at a POLYHEDRON's lists, as a sink of the body walk
// (body_walk.hpp): counts, bounding box, problems and, when given, the
// picture. ReadInfo() reads a file through it alone; the conversion reads
// through it beside the output's sink (Both) when it also catalogues.
#pragma once

#include <cstdint>
#include <string>

#include "convert/formats/picture.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/pass/info.hpp"
#include "convert/pass/mesh_sink.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {

class LineCounter;

// The number of a vertex entry's first word, "(N" (the list's first entry
// "((N"): -1 when it is none.
inline std::int64_t EntryNumber(const Word& w) {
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
inline bool Closes(const Word& w) { return w.cut ? w.term_seen : !w.text.empty() && w.text.back() == ')'; }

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
  [[gnu::always_inline]] void coordinate(int k, const Word& w) {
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
  [[gnu::always_inline]] void index(int k, const Word& w, int drop) {
    idx_[k] = FaceIndexOf(w, drop);
    if (k == 2) closed_ = Closes(w);
  }
  bool end_face() {
    const Entry e = entry();
    if (e == Entry::Cut) return true;
    ++i_.faces;
    // Counted as the conversion counts the faces it leaves out: misread
    // entries too.
    const bool outside = FaceOutside(idx_, i_.vertices);
    i_.faces_outside += outside;
    if (e == Entry::NotFourWords) return true;
    if (!outside && picture_) picture_->face(idx_[0], idx_[1], idx_[2]);
    if (idx_[0] == idx_[1] || idx_[1] == idx_[2] || idx_[0] == idx_[2]) ++i_.repeated_index;
    return true;
  }
  void end_object(End how) {
    i_.cut = how != End::Normal;
    // Faces that wait are drawn by the receiver of the picture.
    if (picture_ && !picture_->holds_faces()) picture_->end_object();
  }
  // Where the first entry that is not four words ends in the input.
  std::uint64_t first_not_four() const { return first_not_four_; }

 private:
  // What the entry just read was: whole; cut short by the end of the
  // data; or not closed by its fourth word, its values misread (counted:
  // it is the problem; of what it makes up only faces outside the
  // vertices are, which the conversion leaves out).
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


// Two sinks read at once: every call goes to `a`, then to `b`; an output
// failure is `a`'s (`b` only looks).
template <BodySink A, BodySink B>
class Both {
 public:
  Both(A& a, B& b) : a_(a), b_(b) {}
  void begin_object() { a_.begin_object(), b_.begin_object(); }
  bool description(std::string_view p, std::string_view f) {
    b_.description(p, f);
    return a_.description(p, f);
  }
  void begin_vertex(const Word& w) { a_.begin_vertex(w), b_.begin_vertex(w); }
  void coordinate(int k, const Word& w) { a_.coordinate(k, w), b_.coordinate(k, w); }
  bool end_vertex() {
    b_.end_vertex();
    return a_.end_vertex();
  }
  void vertices_done() { a_.vertices_done(), b_.vertices_done(); }
  void begin_face(const Word& w) { a_.begin_face(w), b_.begin_face(w); }
  void index(int k, const Word& w, int drop) { a_.index(k, w, drop), b_.index(k, w, drop); }
  bool end_face() {
    b_.end_face();
    return a_.end_face();
  }
  void end_object(End how) { a_.end_object(how), b_.end_object(how); }

 private:
  A& a_;
  B& b_;
};

// The ObjectInfo of the body `walk` just found (its line, name and type).
ObjectInfo InfoOfBody(const BodyWalk& walk, LineCounter& lines);
// The POLYHEDRON just read from the offset `from` to `to` is told: its
// picture, then itself. `first_not_four`: InfoSink::first_not_four() of
// its sink. `picture` becomes the one the next POLYHEDRON is drawn on.
void TellBody(InfoReceiver& to, ObjectInfo& info, std::uint64_t first_not_four, Picture*& picture,
              LineCounter& lines, std::uint64_t from, std::uint64_t to_offset);
// The walk over the file at `path` ended: a name whose body the data cut
// off is told as an object, then the file's own problems (why it gave no
// object when `polyhedra` is 0, data after the byte 26 that ends it).
void TellWalkEnd(InfoReceiver& to, const BodyWalk& walk, LineCounter& lines, const WordReader& in,
                 const std::string& path, std::int64_t polyhedra);

}  // namespace tarvolen
