// What the user chose for a conversion, as one value: made once from the
// command line (sym2asc) or left as it stands (tarvolen writes .asc), and
// passed down by const reference to every stage that reads it. A new
// choice is a field here, read where it acts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/formats/format_table.hpp"
#include "convert/pass/body_walk.hpp"
#include "convert/formats/picture.hpp"

namespace tarvolen {

struct Settings {
  // The format of the files written.
  MeshFormat format = AscFormat();
  // The directory the separate files are written to (a name derived from
  // the input still names a file in it, never elsewhere); empty for the
  // current directory.
  std::string output_dir;
  // A queued file whose object ends in error is kept as far as it was
  // read, instead of dropped; without it, an object cut short is taken
  // back out of the shared single file, which keeps its whole objects.
  bool keep_partial = false;
  // The .asc text's objects are checked for the warnings the mesh formats
  // give (Interaction::mesh_warning): counts that differ from the
  // description, faces outside the vertices, coordinates beyond a double,
  // objects lost. Off where nobody would see them; the text is the same
  // either way.
  bool object_warnings = false;
  // Every coordinate and index through its value instead of the
  // digit-copying shortcuts: the same text, more slowly (for checking).
  bool exact_numbers = false;
  // Objects left out by what they hold: each filter gives why an object of
  // these counts is not written ("fewer than 3 faces"), or "" to write it.
  // The object is read whole first; then its file is dropped, or it is
  // taken back out of the single file, and Interaction::left_out tells why.
  // An option that leaves objects out is a filter added here by its row.
  std::vector<std::function<std::string(const ObjectCounts&)>> leave_out;
  // Png: each object's picture (its frame is the object's own), and the
  // up axis of every format that has one.
  PictureSettings picture;
};

}  // namespace tarvolen
