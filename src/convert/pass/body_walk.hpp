// The walk over a Symbolics file's bodies: the one loop that the
// conversion, --info (and the catalogue's pictures), the counting pass
// and the check of a file that gave no object read a file with.
//
//   BodyWalk      each ":name" token and the type word after its ":body",
//                 in order, and how the data ended
//   BodyReader    one POLYHEDRON body's lists, handed to a BodySink
//   WalkKeywords  every keyword (a word beginning with ':'), for the passes
//                 that look only at ":body" and its type (the counting pass)
//
// The searches, the spinner steps and the ends are the same whatever the
// sink: the .asc text, a mesh format, the --info report, an object read
// through without output. A sink sees each word right after it is read
// (a Word's text is valid only until the next read); see BodySink below.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/pass/interaction.hpp"
#include "convert/read/number.hpp"
#include "convert/read/reader.hpp"

namespace tarvolen {

// The name token without its first and last characters: an object's name.
inline std::string ObjectName(std::string_view token) {
  return token.size() > 2 ? std::string(token.substr(1, token.size() - 2)) : std::string();
}

// Why the name token is probably not what its author meant (its first and
// last characters are dropped all the same), or nullptr when it is in
// quotes: a name of two words ("CHAIR LEG") is read as the token "CHAIR.
// (Out of line: the body loops' inlining is left as it was.)
const char* NameNotQuoted(std::string_view token);

// The text of face index C without its last `drop` bytes (its closing
// parentheses); A and B have none to drop.
[[gnu::always_inline]] inline std::string_view IndexText(std::string_view text, int drop) {
  const auto d = static_cast<std::size_t>(drop);
  return text.substr(0, text.size() > d ? text.size() - d : 0);
}

// The number a declared count's digits give; false when there are none or
// too many (more than 18) to be one.
inline bool DeclaredCount(std::string_view digits, std::int64_t& n) {
  if (digits.empty() || digits.size() > 18) return false;
  n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return true;
}

// How a stage of the run ended.
enum class End { Normal, UnexpectedEof, WriteFailed, Stopped };

// What an object's lists held, for the warnings about it.
struct ObjectCounts {
  std::int64_t vertices = 0;        // entries of the vertex list
  std::int64_t faces = 0;           // entries of the face list
  std::int64_t faces_outside = 0;   // faces naming a vertex outside 0..vertices-1
  std::int64_t coords_outside = 0;  // coordinates beyond the range of a double
};

// What takes a POLYHEDRON body's lists, in this order:
//
//   begin_object()                           the body's lists are about to be read
//   bool description(points, faces)          the declared counts (their digits);
//                                            false: the output failed
//   begin_vertex(number), coordinate(k, w) for X, Y, Z (k = 0, 1, 2),
//   bool end_vertex()                        one vertex entry; false: the output failed
//   vertices_done()                          the vertex list is complete
//   begin_face(number), index(k, w, drop) for A, B, C,
//   bool end_face()                          one face entry; C's last `drop` bytes
//                                            (its closing parentheses) are no part
//                                            of the number (0 for A and B)
//   end_object(how)                          the reading ended, however (once
//                                            begin_object() was called)
//
// A sink may also take an entry's four words at once, where the reader has
// them together (the common case): bool vertex(w) for begin_vertex(w[0]),
// the coordinates and end_vertex(); bool face(w, drop) for a face, `drop`
// being C's.
template <class S>
concept BodySink = requires(S& s, const Word& w, std::string_view digits, int k, End how) {
  s.begin_object();
  { s.description(digits, digits) } -> std::same_as<bool>;
  s.begin_vertex(w);
  s.coordinate(k, w);
  { s.end_vertex() } -> std::same_as<bool>;
  s.vertices_done();
  s.begin_face(w);
  s.index(k, w, k);
  { s.end_face() } -> std::same_as<bool>;
  s.end_object(how);
};

class BodyReader {
 public:
  // `spin_to`: where the spinner's steps go (null: nowhere).
  BodyReader(WordReader& in, RunEvents* spin_to)
      : in_(in), ui_(spin_to), spins_(spin_to && spin_to->shows_spin()) {}

  // Reads the body whose ":body POLYHEDRON" was just read into `sink`.
  // Normal once its face list is closed; UnexpectedEof when the data ends
  // first; WriteFailed when the sink's output failed.
  template <BodySink Sink>
  End read(Sink& sink) {
    sink.begin_object();
    const End how = read_lists(sink);
    sink.end_object(how);
    return how;
  }

  // The digits of the counts the last body read declared.
  const std::string& points() const { return points_; }
  const std::string& faces() const { return faces_; }

 private:
  template <class Sink>
  End read_lists(Sink& sink) {
    points_.clear();
    faces_.clear();
    spin('\\');
    in_.search(":description");
    spin('/');
    if (in_.eof()) return End::UnexpectedEof;
    in_.read();
    points_ = count_digits(in_.read().text);
    in_.read();
    faces_ = count_digits(in_.read().text);
    const bool described = sink.description(points_, faces_);
    spin('-');
    spin('\\');
    if (!described) return End::WriteFailed;
    in_.search(":numbered-vertices");
    spin('/');
    if (in_.eof()) return End::UnexpectedEof;

    bool last;
    Word w[4];
    do {
      spin_twirl();
      if (in_.read4(w)) {
        if constexpr (requires { sink.vertex(w); }) {
          if (!sink.vertex(w)) return End::WriteFailed;
          last = w[3].has_terminator();
          advance_twirl();
          continue;
        }
        sink.begin_vertex(w[0]);
        sink.coordinate(0, w[1]);
        sink.coordinate(1, w[2]);
        sink.coordinate(2, w[3]);
        last = w[3].has_terminator();
      } else {
        sink.begin_vertex(in_.read());
        sink.coordinate(0, in_.read());
        sink.coordinate(1, in_.read());
        const Word w3 = in_.read();
        sink.coordinate(2, w3);
        last = w3.has_terminator();
      }
      if (!sink.end_vertex()) return End::WriteFailed;
      advance_twirl();
    } while (!last && !in_.eof());
    if (in_.eof()) return End::UnexpectedEof;
    sink.vertices_done();
    in_.search(":numbered-faces-by-vertex");
    if (in_.eof()) return End::UnexpectedEof;

    do {
      spin_twirl();
      // C drops the closing parentheses: two characters when the word
      // holds "))", else one; a word too short for that gives nothing.
      if (in_.read4(w)) {
        if constexpr (requires { sink.face(w, 1); }) {
          last = w[3].has_terminator();
          if (!sink.face(w, last ? 2 : 1)) return End::WriteFailed;
          advance_twirl();
          continue;
        }
        sink.begin_face(w[0]);
        sink.index(0, w[1], 0);
        sink.index(1, w[2], 0);
        last = w[3].has_terminator();
        sink.index(2, w[3], last ? 2 : 1);
      } else {
        sink.begin_face(in_.read());
        sink.index(0, in_.read(), 0);
        sink.index(1, in_.read(), 0);
        const Word w3 = in_.read();
        last = w3.has_terminator();
        sink.index(2, w3, last ? 2 : 1);
      }
      if (!sink.end_face()) return End::WriteFailed;
      advance_twirl();
    } while (!last && !in_.eof());
    return in_.eof() ? End::UnexpectedEof : End::Normal;
  }

  static constexpr char kFrames[3] = {'-', '\\', '/'};
  // A step at a fixed point of the body.
  void spin(char frame) {
    if (ui_) ui_->spin(frame);
  }
  // A step for each entry: the frame the twirl has reached.
  void spin_twirl() {
    if (spins_) ui_->spin(kFrames[twirl_]);
  }
  void advance_twirl() { twirl_ = twirl_ == 2 ? 0 : twirl_ + 1; }

  WordReader& in_;
  RunEvents* ui_;
  const bool spins_;  // the user sees the spinner: each entry steps it
  int twirl_ = 0;     // the spinner's frame, carried from object to object
  std::string points_, faces_;
};

// How a walk over bodies ended.
enum class WalkEnd {
  NoFurtherName,    // the search for ":name" reached the end of the data
  ReadError,        // the same, for data that could not be read
  NameWithoutBody,  // the data ended after a ":name", before its ":body"
  AfterType,        // the data ended with a body's type word (not POLYHEDRON)
};

class BodyWalk {
 public:
  // `spin_to`: where the spinner's steps go while a body's lists are read
  // (null: nowhere).
  explicit BodyWalk(WordReader& in, RunEvents* spin_to = nullptr) : in_(in), body_(in, spin_to) {}

  // Finds the next body: its ":name" token and the word after its ":body".
  // False when there is none; end() then tells why, and token() holds the
  // name found before the data ended (NameWithoutBody), else nothing.
  bool next() {
    token_.clear();
    type_.clear();
    polyhedron_ = false;
    if (in_.eof()) return ended(WalkEnd::AfterType);
    in_.search(":name");
    if (in_.eof()) return ended(in_.read_error() != 0 ? WalkEnd::ReadError : WalkEnd::NoFurtherName);
    offset_ = in_.offset();
    token_ = in_.read().text;
    in_.search(":body");
    if (in_.eof()) return ended(WalkEnd::NameWithoutBody);
    const Word type = in_.read();
    type_ = type.text;
    polyhedron_ = type == "POLYHEDRON";
    return true;
  }
  WalkEnd end() const { return end_; }

  // The body found: its name token as read (quotes and all), where it
  // ends in the input (messages count its line from it), its type word.
  const std::string& token() const { return token_; }
  std::uint64_t offset() const { return offset_; }
  const std::string& type() const { return type_; }
  bool polyhedron() const { return polyhedron_; }

  // The POLYHEDRON body's lists into `sink` (BodyReader::read).
  template <BodySink Sink>
  End read(Sink& sink) {
    return body_.read(sink);
  }
  const BodyReader& body() const { return body_; }

 private:
  bool ended(WalkEnd how) {
    end_ = how;
    return false;
  }

  WordReader& in_;
  BodyReader body_;
  std::string token_, type_;
  std::uint64_t offset_ = 0;
  bool polyhedron_ = false;
  WalkEnd end_ = WalkEnd::NoFurtherName;
};

// Every keyword from the reader's position to the end of the data, handed
// to `visit(keyword, in)` (last, the empty word where the data ends); the
// visitor may read the words after it. Words not beginning with ':' are
// passed over.
template <class Visit>
void WalkKeywords(WordReader& in, Visit&& visit) {
  while (!in.eof()) visit(in.read_colon_word(), in);
}

// The counting pass: bodies of type "GROUP" and "POLYHEDRON" from the
// reader's position to the end of the data.
inline void CountBodies(WordReader& in, std::int64_t& numgroups, std::int64_t& numobjects) {
  numgroups = numobjects = 0;
  WalkKeywords(in, [&](const Word& keyword, WordReader& r) {
    if (!(keyword == ":body") || r.eof()) return;
    const Word type = r.read();
    if (type == "GROUP") ++numgroups;
    else if (type == "POLYHEDRON") ++numobjects;
  });
}

// A sink that takes nothing: an object read through without output.
struct NoSink {
  void begin_object() {}
  bool description(std::string_view, std::string_view) { return true; }
  void begin_vertex(const Word&) {}
  void coordinate(int, const Word&) {}
  bool end_vertex() { return true; }
  void vertices_done() {}
  void begin_face(const Word&) {}
  void index(int, const Word&, int) {}
  bool end_face() { return true; }
  void end_object(End) {}
};

}  // namespace tarvolen
