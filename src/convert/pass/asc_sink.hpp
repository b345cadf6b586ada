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

  [[gnu::always_inline]] void begin_vertex(const Word&) {
    constexpr std::size_t kVertexLine = 40 + DecimalCounter::kMax + 3 * kCoordMax;
    p0_ = p_ = out_.reserve(kVertexLine);
    p_ = put_fixed(p_, "Vertex ");
    p_ += num_.write(p_);
    p_ = put_fixed(p_, ":  X: ");
  }
  [[gnu::always_inline]] void coordinate(int k, const Word& w) {
    if (k == 1) p_ = put_fixed(p_, "     Y: ");
    if (k == 2) p_ = put_fixed(p_, "     Z: ");
    char* const t = p_;
    p_ += format_coordinate_of(w, p_, exact_);
    if constexpr (kCheck) counts_.coords_outside += t[t[0] == '-'] == 'i';
  }
  [[gnu::always_inline]] bool end_vertex() {
    p_ = put_fixed(p_, "\r\n");
    if constexpr (kCheck) ++counts_.vertices;
    return finish_line();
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
    constexpr std::size_t kFaceLine = 60 + DecimalCounter::kMax + 3 * 24;
    p0_ = p_ = out_.reserve(kFaceLine);
    p_ = put_fixed(p_, "Face ");
    p_ += num_.write(p_);
    p_ = put_fixed(p_, ":    A:");
    outside_ = 0;
  }
  [[gnu::always_inline]] void index(int k, const Word& w, int drop) {
    if (k == 1) p_ = put_fixed(p_, " B:");
    if (k == 2) p_ = put_fixed(p_, " C:");
    const std::size_t n = format_index_of(w, drop, p_, exact_);
    if constexpr (kCheck) outside_ |= outside_text(p_, n);
    p_ += n;
  }
  [[gnu::always_inline]] bool end_face() {
    p_ = put_fixed(p_, " AB:1 BC:1 CA:1\r\n");
    if constexpr (kCheck) {
      counts_.faces_outside += outside_;
      ++counts_.faces;
    }
    return finish_line();
  }

  void end_object(End) {}

 private:
  // Counts in the line written at [p0_, p_); false when the output failed.
  [[gnu::always_inline]] bool finish_line() {
    out_.advance(static_cast<std::size_t>(p_ - p0_));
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
