// Every output format in one table: its name, the extension of its files,
// how a stream gets it, the help's line and the documents' texts that
// present it, its kind in prose, and its writer. Parsing -t, the extension
// of -s, the help text, spooling, --list-formats, the fuzz target and the
// tests' loops all read this table, and README's and the manual's lists of
// formats are made from it (scripts/documents; a test fails while they
// differ): a new format is one row here and its writer.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {

struct FormatInfo {
  const char* name;       // as -t takes it
  const char* extension;  // its files', the point included
  // The header needs counts known only at the end (PLY, STL): a stream
  // gets the file once complete, spooled meanwhile.
  bool header_needs_counts;
  // Every byte is written once the last object is in (glTF, GLB, PNG): a
  // stream takes the file as it is made.
  bool written_at_end;
  // It draws pictures: --size, --view and -j go with it.
  bool picture;
  const char* stores;     // help: what it stores
  const char* memory;     // help: the memory it holds
  const char* opened_by;  // help: what opens it
  // The kind of file, as the documents' sentences name it ("OBJ"); rows
  // may share one.
  const char* kind;
  // README's table of formats, the same three columns at length (Markdown),
  // and the manual's item for -t (mdoc).
  struct Documents {
    const char* stores;
    const char* memory;
    const char* opened_by;
    const char* manual;
  } documents;
  // Its writer: null for asc alone, whose text the object pass writes
  // itself.
  std::unique_ptr<MeshWriter> (*make)(const PictureSettings& picture);
};

// A format is its row.
using MeshFormat = const FormatInfo*;

// Every format, asc first, in the order the help lists them.
std::span<const FormatInfo> Formats();

// The first row: .asc, the default, the one format without a writer (the
// object pass writes its text itself).
MeshFormat AscFormat();
inline bool IsAsc(MeshFormat format) { return format->make == nullptr; }

// The format named `text` as -t takes it ("asc", "ply-ascii", ...); false
// for any other.
bool ParseMeshFormat(std::string_view text, MeshFormat& format);

// The format whose extension `ext` is (".ply", any case; the first row of
// that extension: binary PLY); null for none.
MeshFormat FormatOfExtension(std::string_view ext);

// The extension of the format's files, the point included (".ply" for both PLYs).
inline const char* MeshExtension(MeshFormat format) { return format->extension; }

// A writer for one output file of `format` (null for asc); `picture` is
// the picture's (png).
std::unique_ptr<MeshWriter> MakeMeshWriter(MeshFormat format, const PictureSettings& picture = {});

}  // namespace tarvolen
