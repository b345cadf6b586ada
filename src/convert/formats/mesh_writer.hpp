// Writers of the mesh formats other than .asc: OBJ, PLY (binary and ASCII),
// binary STL, glTF and GLB, and a PNG picture. The conversion hands them each object's name,
// vertices and faces as it reads them; they write onto the output file's
// buffers as they go, and finish the file at its end.
//
// Faces are triangles of 0-based vertex numbers within their object. A face
// that names a vertex outside its object is left out (the caller counts
// them). Memory: OBJ and PLY stay flat (PLY keeps its faces until the
// vertices are out: a MiB of them in memory, the rest in a temporary
// file), STL holds one object's vertices, glTF and GLB a megabyte of their
// data (the rest waits in a temporary file) and a few entries per object,
// PNG one object's vertices and the picture (with threads above 1 and
// files written in turn, up to PicturesInHand() + 1 pictures, each with up
// to Picture::kHeld faces waiting: objects are drawn and encoded on workers
// while the next are read).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "convert/formats/picture.hpp"
#include "convert/files/out_file.hpp"

namespace tarvolen {

// A picture's side in pixels, and what it shows (see picture.hpp).
struct PictureSettings {
  int size = Picture::kDefaultSize;
  PictureFrame frame;
  // One picture of several objects: each object's faces wait for its end
  // (12 bytes each), so that an object cut short can be left out of it.
  bool several = false;
  // --up as given: the axis that points up (0 x, 1 y, 2 z; pictures draw it
  // upwards, glTF turns it to +Y), -1 when not given (pictures: Z; glTF:
  // the data as they are).
  int up = -1;
  // Threads drawing pictures: with files written in turn (OutFile's
  // queue), objects drawn on that many workers at once; else each
  // picture's bands (see Picture).
  int threads = 1;
};

// Entries to make room for ahead when `count` are declared: a declared
// count may be wrong, so the room is capped (and it is only address space
// until it is written).
inline std::size_t RoomAhead(std::int64_t count) {
  return static_cast<std::size_t>(count < 0 ? 0 : count < (std::int64_t{1} << 24) ? count : std::int64_t{1} << 24);
}

class MeshWriter {
 public:
  virtual ~MeshWriter() = default;
  // A new object; its vertices and faces follow. Objects of one file are
  // one mesh each (OBJ, glTF) or merged into one (PLY, STL).
  virtual void begin_object(OutFile& out, const std::string& name) = 0;
  // The counts the object's description declares, when it declares them
  // (they may be wrong): room a writer that holds the object may make
  // ahead. Nothing else depends on them.
  virtual void expect(std::int64_t /*vertices*/, std::int64_t /*faces*/) {}
  virtual void vertex(OutFile& out, double x, double y, double z) = 0;
  // Text formats take each coordinate as its shortest text (see
  // format_shortest_word) instead of the value.
  virtual bool wants_text() const { return false; }
  virtual void vertex_text(OutFile&, std::string_view, std::string_view, std::string_view) {}
  // a, b, c: vertex numbers within the object, each in 0..vertices - 1.
  virtual void face(OutFile& out, std::int64_t a, std::int64_t b, std::int64_t c) = 0;
  virtual void end_object(OutFile& out) = 0;
  // The object begun last (not ended) was cut short: the writer takes back
  // everything of it and is as it was before its begin_object(). The caller
  // takes back the file's bytes from where they stood before that call
  // (OutFile::truncate_to).
  virtual void abandon_object() = 0;
  // Everything the file still needs after its last object (counts patched
  // into its header, buffered faces, the glTF document). False with errno
  // set when that could not be done; the counts of a file whose data did
  // not all reach it are left blank.
  virtual bool finish(OutFile& out) = 0;
  // After a failed finish(): the part that failed when it is not the
  // output file itself (PLY's temporary file of waiting faces), else empty.
  virtual std::string failed_part() const { return {}; }
};

// Copies the `expected` bytes of `from`, read from its start, onto `out`.
// 0, or the errno of the failure: a read error, or EIO when `from` holds
// fewer bytes than expected.
int CopySpilledBytes(std::FILE* from, std::uint64_t expected, OutFile& out);

// A coordinate as float32, which the binary formats store: a value beyond
// its range becomes the largest finite float of its sign.
float ToFloat(double v);

// The writers, one per kind of file, each made by its row of the format
// table (format_table.hpp).
std::unique_ptr<MeshWriter> MakeObjWriter();
std::unique_ptr<MeshWriter> MakePlyWriter(bool ascii);
std::unique_ptr<MeshWriter> MakeStlWriter();
// gltf_writer.cpp; `up` as in PictureSettings.
std::unique_ptr<MeshWriter> MakeGltfWriter(bool binary, int up = -1);
std::unique_ptr<MeshWriter> MakePngWriter(const PictureSettings& picture);

}  // namespace tarvolen
