// The .asc text of one object, as a sink of the object pass (see
// body_walk.hpp): each vertex and face line is formatted straight into
// the output buffer as its words are read, the numbers taken from the
// words' own digits where that is provably the text of their values.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "convert/read/number.hpp"
#include "convert/read/number_digest.hpp"
#include "convert/read/number_fast.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/read/reader.hpp"
#include "convert/files/out_file.hpp"

namespace tarvolen {

// Copies a string literal; the size is known, so no call is made.
template <std::size_t N>
char* put_fixed(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// The exact rule of a face index: its value less one, in the integer format.
std::size_t format_index_exact(std::string_view word, char* out);
// Coordinate and index words cut to their first 64 KiB, formatted from the
// numbers of the whole word (`drop`: bytes left out at the end).
std::size_t format_cut_coordinate(const Word& w, char* out, bool exact);
std::size_t format_cut_index(const Word& w, int drop, char* out, bool exact);

// A coordinate or index word (A or B of a face), formatted from the whole
// word also when only its start is kept; with `exact`, through the value
// instead of the digit-copying shortcuts (the same text, slower).
[[gnu::always_inline]] inline std::size_t format_coordinate_of(const Word& w, char* out, bool exact) {
  if (__builtin_expect(w.cut, 0)) return format_cut_coordinate(w, out, exact);
  if (__builtin_expect(exact, 0)) return format_coordinate(coordinate_value(w.text), out);
#if defined(__SSE2__)
  if (w.padded) {
    if (const std::size_t n = coordinate_padded(w.text, out)) return n;
    return format_coordinate_padded_rest(w.text, out);
  }
#endif
  return format_coordinate_word(w.text, out);
}
[[gnu::always_inline]] inline std::size_t format_index_of(const Word& w, int drop, char* out, bool exact) {
  if (__builtin_expect(w.cut, 0)) return format_cut_index(w, drop, out, exact);
  const std::string_view t = IndexText(w.text, drop);
  if (__builtin_expect(exact, 0)) return format_index_exact(t, out);
#if defined(__SSE2__)
  if (w.padded) {
    if (const std::size_t n = index_minus_one_padded(t, out)) return n;
  }
#endif
  return format_index_minus_one(t, out);
}

// With kCheck, what the warnings about the object need is counted too:
// its lists' lengths, faces outside its vertices, coordinates beyond the
// range of a double (whose text is "inf"). The text is the same either way.
template <bool kCheck>
class AscSink {
 public:
  AscSink(OutFile& out, bool exact) : out_(out), exact_(exact) {}

  const ObjectCounts& counts() const { return counts_; }

  void begin_object() {}
  bool description(std::string_view points, std::string_view faces) {
    out_.put("Tri-mesh, Vertices: ");
    out_.put(points);
    out_.put("     Faces: ");
    out_.put(faces);
    out_.put("\r\nVertex list:\r\n");
    return !out_.error();
  }

  // An entry word by word: the line's place kept in p_ between the calls.
  [[gnu::always_inline]] void begin_vertex(const Word&) { p_ = vertex_start(p0_ = out_.reserve(kVertexLine)); }
  [[gnu::always_inline]] void coordinate(int k, const Word& w) { p_ = coordinate_text(p_, k, w, exact_); }
  [[gnu::always_inline]] bool end_vertex() { return end_vertex_at(p0_, p_); }

  // A whole entry from its four words (the reader's common case): the
  // line's place stays in a register, where a member would be read again
  // after every byte the line stores (2-3% of a large file's time).
  [[gnu::always_inline]] bool vertex(const Word (&w)[4]) {
    const bool exact = exact_;
    char* const p0 = out_.reserve(kVertexLine);
    char* p = coordinate_text(vertex_start(p0), 0, w[1], exact);
    p = coordinate_text(p, 1, w[2], exact);
    p = coordinate_text(p, 2, w[3], exact);
    return end_vertex_at(p0, p);
  }

  void vertices_done() {
    num_.reset();
    out_.put("Face list:\r\n");
    // The vertex count as text: an index's text (the integer format, no
    // leading zeros) is outside the vertices when it is negative or, as a
    // number, not below the count; compared without reading it back.
    if constexpr (kCheck) limit_len_ = format_integer(counts_.vertices, limit_);
  }

  [[gnu::always_inline]] void begin_face(const Word&) {
    p_ = face_start(p0_ = out_.reserve(kFaceLine));
    outside_ = 0;
  }
  [[gnu::always_inline]] void index(int k, const Word& w, int drop) {
    p_ = index_text(p_, k, w, drop, exact_, outside_);
  }
  [[gnu::always_inline]] bool end_face() { return end_face_at(p0_, p_, outside_); }

  // A whole face from its four words, as vertex() is.
  [[gnu::always_inline]] bool face(const Word (&w)[4], int drop) {
    const bool exact = exact_;
    int outside = 0;
    char* const p0 = out_.reserve(kFaceLine);
    char* p = index_text(face_start(p0), 0, w[1], 0, exact, outside);
    p = index_text(p, 1, w[2], 0, exact, outside);
    p = index_text(p, 2, w[3], drop, exact, outside);
    return end_face_at(p0, p, outside);
  }

  void end_object(End) {}

 private:
  // Room a line may take, reserved before it is written.
  static constexpr std::size_t kVertexLine = 40 + DecimalCounter::kMax + 3 * kCoordMax;
  static constexpr std::size_t kFaceLine = 60 + DecimalCounter::kMax + 3 * 24;

  // The pieces of the lines, each taking the place to write at and giving
  // the place after what it wrote.
  [[gnu::always_inline]] char* vertex_start(char* p) {
    p = put_fixed(p, "Vertex ");
    p += num_.write(p);
    return put_fixed(p, ":  X: ");
  }
  [[gnu::always_inline]] char* coordinate_text(char* p, int k, const Word& w, bool exact) {
    if (k == 1) p = put_fixed(p, "     Y: ");
    if (k == 2) p = put_fixed(p, "     Z: ");
    const std::size_t n = format_coordinate_of(w, p, exact);
    if constexpr (kCheck) counts_.coords_outside += p[p[0] == '-'] == 'i';
    return p + n;
  }
  [[gnu::always_inline]] bool end_vertex_at(char* p0, char* p) {
    p = put_fixed(p, "\r\n");
    if constexpr (kCheck) ++counts_.vertices;
    return finish_line(p0, p);
  }
  [[gnu::always_inline]] char* face_start(char* p) {
    p = put_fixed(p, "Face ");
    p += num_.write(p);
    return put_fixed(p, ":    A:");
  }
  [[gnu::always_inline]] char* index_text(char* p, int k, const Word& w, int drop, bool exact, int& outside) {
    if (k == 1) p = put_fixed(p, " B:");
    if (k == 2) p = put_fixed(p, " C:");
    const std::size_t n = format_index_of(w, drop, p, exact);
    if constexpr (kCheck) outside |= outside_text(p, n);
    return p + n;
  }
  [[gnu::always_inline]] bool end_face_at(char* p0, char* p, int outside) {
    p = put_fixed(p, " AB:1 BC:1 CA:1\r\n");
    if constexpr (kCheck) {
      counts_.faces_outside += outside;
      ++counts_.faces;
    }
    return finish_line(p0, p);
  }
  // Counts in the line written at [p0, p); false when the output failed.
  [[gnu::always_inline]] bool finish_line(char* p0, char* p) {
    out_.advance(static_cast<std::size_t>(p - p0));
    if (out_.error()) return false;
    num_.increment();
    return true;
  }
  int outside_text(const char* t, std::size_t n) const {
    if (n != limit_len_) return static_cast<int>(n > limit_len_ || t[0] == '-');
    for (std::size_t i = 0; i < n; ++i)
      if (t[i] != limit_[i]) return static_cast<int>(t[i] > limit_[i] || t[0] == '-');
    return 1;  // the count itself
  }

  OutFile& out_;
  bool exact_;
  DecimalCounter num_;  // running number of the vertex or face line
  char* p_ = nullptr;
  char* p0_ = nullptr;
  ObjectCounts counts_;
  char limit_[24] = {};
  std::size_t limit_len_ = 0;
  int outside_ = 0;
};

}  // namespace tarvolen
