// What a Symbolics file holds, read with the conversion's reader and rules
// but writing nothing: each body's name, type and line, and for a
// POLYHEDRON its counts as declared and as listed, the bounding box of its
// vertices and its problems. Memory stays flat: objects are handed on one
// by one as they are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/formats/picture.hpp"
#include "convert/pass/input_check.hpp"
#include "convert/pass/lost_objects.hpp"

namespace tarvolen {

struct ObjectInfo {
  std::string name;   // the name token without its first and last characters
  std::string type;   // the body's type word ("POLYHEDRON", "GROUP", ...)
  std::int64_t line = 0;  // where its :name stands
  bool polyhedron = false;
  // POLYHEDRON: the declared counts' digits (empty when none), the listed counts.
  std::string declared_vertices, declared_faces;
  std::int64_t vertices = 0, faces = 0;
  // The bounding box of the vertices with finite coordinates.
  bool has_bbox = false;
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  // Problems, counted.
  std::int64_t faces_outside = 0;    // faces naming a vertex outside 1..vertices
  std::int64_t repeated_index = 0;   // faces naming one vertex twice
  std::int64_t out_of_sequence = 0;  // vertex entries whose number is not the next one
  std::int64_t coords_beyond = 0;    // coordinates beyond the range of a double
  bool name_not_quoted = false;      // its name token is not in quotes (ObjectName drops two characters all the same)
  // Entries whose fourth word does not close them (a face of four vertices
  // and the entries after it), and the line of the first.
  std::int64_t not_four_words = 0, not_four_line = 0;
  bool cut = false;                  // the data ended inside the object
  // Objects read as entries of its lists (looked for when a count differs).
  std::vector<LostObject> lost;
  // A conversion that also tells it (ConvertOptions::info): the file it was
  // written to, empty when none.
  std::string output;
};

// Whether the declared count `digits` is a number that differs from `listed`.
bool CountDiffers(const std::string& digits, std::int64_t listed);

class InfoReceiver {
 public:
  virtual ~InfoReceiver() = default;
  virtual void object(const ObjectInfo& info) = 0;
  // A problem of the file as a whole, told after its objects: why it gave
  // no object, data after the byte 26 that ends it.
  virtual void file_problem(const FileProblem& /*problem*/) {}
  // Long work in progress: `done` of the file's `total` bytes read so far
  // (about once per megabyte).
  virtual void working(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  // With pictures: the picture of the POLYHEDRON whose object() follows,
  // drawn; or, when its faces wait (Picture::holds_faces()), to be drawn by
  // the receiver, on any thread (Picture::end_object()). Returns the
  // picture the next POLYHEDRON is drawn on: this one (valid until then),
  // or one of the same size and frame that the receiver keeps.
  virtual Picture* picture(Picture& drawn) { return &drawn; }
};

// Reads the file at `path` (`shown` in nothing: the caller names it) and
// hands each body to `to`, in order. 0, or the errno of a file that cannot
// be read (ESPIPE: not a regular file, EIO: a read error on the way).
// `picture`: when given, each POLYHEDRON is drawn afresh, framed by
// itself, on it (then on the picture each picture() gives back), and
// handed over (picture()) before its object().
int ReadInfo(const std::string& path, InfoReceiver& to, Picture* picture = nullptr);

}  // namespace tarvolen
