// The 3D view's data: each POLYHEDRON's vertices and faces, as its picture
// is handed them, written as DIR/geometry/F-O.js, a script the page loads
// when the object's view opens (browsers let a page opened from file://
// load a script, not fetch a file):
//
//   tarvolenGeometry("F-O",{"origin":[x,y,z],"vertices":N,"faces":M,"p":"...","f":"..."});
//
// "p": base64 of each vertex's offset from `origin` (the first vertex that
// is a float) as three float32, little-endian; NaN for a vertex beyond a
// float, which pictures leave out too. "f": base64 of the faces' vertex
// numbers (0-based), each as its difference from the one before,
// zigzag-coded in LEB128 varints: faces name nearby vertices, so most take
// a byte. Memory: one object's data at a time (12 bytes a vertex, a few
// a face).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "batch/progress.hpp"
#include "convert/formats/picture.hpp"

namespace tarvolen {

class CatalogGeometry final : public GeometryTap {
 public:
  // Files are written into `dir`/geometry, which will be named `shown`;
  // finished ones are listed in `written`.
  CatalogGeometry(std::string dir, std::string shown, std::ostream& err, std::vector<std::string>& written)
      : dir_(std::move(dir)), shown_(std::move(shown)), err_(err), written_(written) {}

  void begin() override;
  void vertex(double x, double y, double z) override;
  void face(std::int64_t a, std::int64_t b, std::int64_t c) override;
  // The object told since begin() written as `name` ("F-O"); false (told
  // once) when it could not be: no further files are written.
  bool write(const std::string& name);
  // One file could not be written (told): the page has no 3D views.
  bool failed() const { return failed_; }
  void set_progress(RunProgress* progress) { progress_ = progress; }

 private:
  std::string dir_, shown_;
  std::ostream& err_;
  std::vector<std::string>& written_;
  bool has_origin_ = false;
  double origin_[3] = {0, 0, 0};
  std::int64_t vertices_ = 0, faces_ = 0, last_ = 0;
  std::string positions_, indices_;
  bool failed_ = false;
  RunProgress* progress_ = nullptr;
};

}  // namespace tarvolen
