// The object pass's reading of one POLYHEDRON body: from its ":description"
// to the entry that closes its face list, handed to a sink word by word.
//
// The searches, the spinner steps and the ends are the same whatever the
// sink: the .asc text, a mesh format, an object read through without
// output, and any output to come. A sink sees each word right after it is
// read (a Word's text is valid only until the next read) and offers:
//
//   bool description(std::string_view points, std::string_view faces)
//        the declared counts (their digits); false: the output failed
//   void begin_vertex(const Word& number)    a vertex entry, and its number word
//   void coordinate(int k, const Word& w)    X, Y, Z (k = 0, 1, 2)
//   bool end_vertex()                        false: the output failed
//   void vertices_done()                     the vertex list is complete
//   void begin_face(const Word& number)      a face entry, and its number word
//   void index(int k, const Word& w, int drop)
//        A, B, C; C's last `drop` bytes (its closing parentheses) are no
//        part of the number (0 for A and B)
//   bool end_face()                          false: the output failed
#pragma once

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

// The text of face index C without its last `drop` bytes (its closing
// parentheses); A and B have none to drop.
inline std::string_view IndexText(std::string_view text, int drop) {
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

class BodyReader {
 public:
  BodyReader(WordReader& in, Interaction& ui) : in_(in), ui_(ui), spins_(ui.shows_spin()) {}

  // Reads the body whose ":body POLYHEDRON" was just read into `sink`.
  // Normal once its face list is closed; UnexpectedEof when the data ends
  // first; WriteFailed when the sink's output failed.
  template <class Sink>
  End read(Sink& sink) {
    points_.clear();
    faces_.clear();
    ui_.spin('\\');
    in_.search(":description");
    ui_.spin('/');
    if (in_.eof()) return End::UnexpectedEof;
    in_.read();
    points_ = count_digits(in_.read().text);
    in_.read();
    faces_ = count_digits(in_.read().text);
    const bool described = sink.description(points_, faces_);
    ui_.spin('-');
    ui_.spin('\\');
    if (!described) return End::WriteFailed;
    in_.search(":numbered-vertices");
    ui_.spin('/');
    if (in_.eof()) return End::UnexpectedEof;

    bool last;
    Word w[4];
    do {
      spin_twirl();
      if (in_.read4(w)) {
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

  // The digits of the counts the last body read declared.
  const std::string& points() const { return points_; }
  const std::string& faces() const { return faces_; }

 private:
  static constexpr char kFrames[3] = {'-', '\\', '/'};
  void spin_twirl() {
    if (spins_) ui_.spin(kFrames[twirl_]);
  }
  void advance_twirl() { twirl_ = twirl_ == 2 ? 0 : twirl_ + 1; }

  WordReader& in_;
  Interaction& ui_;
  const bool spins_;  // the user sees the spinner: each entry steps it
  int twirl_ = 0;     // the spinner's frame, carried from object to object
  std::string points_, faces_;
};

// A sink that takes nothing: an object read through without output.
struct NoSink {
  bool description(std::string_view, std::string_view) { return true; }
  void begin_vertex(const Word&) {}
  void coordinate(int, const Word&) {}
  bool end_vertex() { return true; }
  void vertices_done() {}
  void begin_face(const Word&) {}
  void index(int, const Word&, int) {}
  bool end_face() { return true; }
};

}  // namespace tarvolen
