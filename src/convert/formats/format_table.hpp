// Every output format in one table: its name, the extension of its files,
// how a stream gets it, the line of help that presents it, its kind in
// prose, and its writer. Parsing -t, the extension of -s, the help text,
// spooling, --list-formats, the fuzz target and the tests' loops all read
// this table, and a test checks every document's lists against it: a new
// format is one row here, one writer, and the lines those checks name.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {

struct FormatInfo {
  MeshFormat format;
  const char* name;       // as -t takes it
  const char* extension;  // its files', the point included
  // The header needs counts known only at the end (PLY, STL): a stream
  // gets the file once complete, spooled meanwhile.
  bool header_needs_counts;
  // Every byte is written once the last object is in (glTF, GLB, PNG): a
  // stream takes the file as it is made.
  bool written_at_end;
  const char* stores;     // help: what it stores
  const char* memory;     // help: the memory it holds
  const char* opened_by;  // help: what opens it
  // The kind of file, as the documents' sentences name it ("OBJ"); rows
  // may share one.
  const char* kind;
  // Its writer (null for asc, whose text the object pass writes itself).
  std::unique_ptr<MeshWriter> (*make)(const PictureSettings& picture);
};

// Every format, asc first, in the order the help lists them.
std::span<const FormatInfo> Formats();

// The row of `format`.
const FormatInfo& FormatOf(MeshFormat format);

// The format whose extension `ext` is (".ply", any case; the first row of
// that extension: binary PLY); null for none.
const FormatInfo* FormatOfExtension(std::string_view ext);

}  // namespace tarvolen
