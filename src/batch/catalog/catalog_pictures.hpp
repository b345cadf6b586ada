// The catalogue's pictures: each POLYHEDRON drawn as it is read and written
// as DIR/pictures/F-O.png. With threads above 1 a picture's faces wait in
// it and a worker draws and encodes it while the next objects are read; its
// card waits for the outcome. Once a picture cannot be written, no further
// ones are (the catalogue cannot be either); each failure is told once on
// the error stream.
#pragma once

#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "batch/progress.hpp"
#include "convert/files/file_writer.hpp"
#include "convert/formats/picture.hpp"
#include "convert/formats/picture_workers.hpp"

namespace tarvolen {

// One object's picture: its file's name in pictures/, its bytes while a
// worker makes them, and whether it was written.
struct PendingPicture {
  std::string file;
  std::future<ProducedBytes> png;  // valid: its bytes are to come
  bool written = false;
  bool geometry = false;  // its 3D view's data written too
};

class CatalogPictures {
 public:
  // Pictures are written into `dir`/pictures, which will be named `shown`,
  // each of `size` pixels a side, framed by `frame` and drawn on `threads`.
  // Finished files are listed in `written`.
  CatalogPictures(std::string dir, std::string shown, std::ostream& err, std::vector<std::string>& written, int size,
                  const PictureFrame& frame, int threads);
  CatalogPictures(const CatalogPictures&) = delete;
  CatalogPictures& operator=(const CatalogPictures&) = delete;

  // The picture the next POLYHEDRON is drawn on.
  Picture& drawing() { return *picture_; }
  // The object drawn on `p` is `pending`'s: encoded and written now, or
  // handed to a worker. Returns the picture the next object is drawn on.
  Picture* take(Picture& p, PendingPicture& pending);
  // A worker's picture written once its bytes are there (with `wait`,
  // waiting for them). False while they are still to come.
  bool settle(PendingPicture& pending, bool wait);

  int size() const { return size_; }
  // A picture could not be made or written (told): its card says so.
  bool failed() const { return failed_; }
  // A picture could not be written (told): nor can the catalogue be.
  bool writing_failed() const { return writing_failed_; }
  // The run's progress line, taken off before a message.
  void set_progress(RunProgress* progress) { progress_ = progress; }
  // Every picture drawn on from now on tells its object's geometry to `tap`.
  void set_tap(GeometryTap* tap) {
    tap_ = tap;
    picture_->set_tap(tap);
  }

 private:
  void encoder_failed(const std::string& file, const std::string& why);
  // False (told) when the picture's file could not be written: nor can
  // further pictures.
  bool write(const std::string& file, const std::string& png);

  std::string dir_, shown_;
  std::ostream& err_;
  std::vector<std::string>& written_;
  int size_;
  PictureFrame frame_;
  int threads_;
  std::unique_ptr<Picture> picture_;  // drawn on next
  bool failed_ = false;          // one picture could not be made or written
  bool writing_failed_ = false;  // one could not be written: no more are
  RunProgress* progress_ = nullptr;
  GeometryTap* tap_ = nullptr;
  PictureWorkers workers_;  // last: its threads end first
};

}  // namespace tarvolen
