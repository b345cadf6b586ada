// Every output format in one table: its name, the extension of its files,
// how a stream gets it, the line of help that presents it, and its writer.
// Parsing -t, the extension of -s, the help text, spooling, --list-formats
// and the fuzz target all read this table: a new format is one row here
// and one writer.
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
