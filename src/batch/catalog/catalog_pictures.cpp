/*
 * Turns each drawn object into a PNG file, either at once or through worker threads. A picture
 * that holds its faces is handed to a worker and replaced by another for the next object; its
 * bytes come back through the pending picture's future, and settle() writes the file on the
 * caller's side. One flag records any failure, a second stops all further writing.
 */
#include "batch/catalog/catalog_pictures.hpp"

#include <cerrno>
#include <chrono>

#include "batch/catalog/catalog_files.hpp"
#include "batch/account/report.hpp"
#include "convert/formats/png_encoder.hpp"

namespace tarvolen {

CatalogPictures::CatalogPictures(std::string dir, std::string shown, std::ostream& err,
                                 std::vector<std::string>& written, int size, const PictureFrame& frame, int threads)
    : dir_(std::move(dir)),
      shown_(std::move(shown)),
      err_(err),
      written_(written),
      size_(size),
      frame_(frame),
      threads_(threads),
      picture_(std::make_unique<Picture>(size, frame, true, threads)) {
  picture_->hold_faces(threads_ > 1);
}

// `p` must be the picture drawing() gave, since the worker is handed picture_ itself.
Picture* CatalogPictures::take(Picture& p, PendingPicture& pending) {
  if (writing_failed_) return &p;  // no further pictures (its faces, if they wait, are let go)
  if (!p.holds_faces()) {
    // Drawn: encoded and written now.
    std::string png, why;
    if (!EncodePng(p, png, why)) {
      encoder_failed(pending.file, why);
      return &p;
    }
    pending.written = write(pending.file, png);
    return &p;
  }
  // Drawn and encoded on a worker; a picture that one finished, or a new
  // one, for the next object.
  pending.png = workers_.finish({std::move(picture_), size_, frame_, threads_});
  // picture_ was moved from just above, so it must be refilled, and set up again, before it is
  // returned.
  picture_ = workers_.take(size_, frame_, threads_);
  if (!picture_) picture_ = std::make_unique<Picture>(size_, frame_, true, threads_);
  picture_->hold_faces(true);
  picture_->set_tap(tap_);
  return picture_.get();
}

bool CatalogPictures::settle(PendingPicture& pending, bool wait) {
  // Also true after an earlier settle(), as get() leaves the future invalid.
  if (!pending.png.valid()) return true;
  if (!wait && pending.png.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  const ProducedBytes png = pending.png.get();
  if (writing_failed_) {
    // no further pictures
  } else if (png.err != 0) {
    encoder_failed(pending.file, "out of memory");
  } else {
    pending.written = write(pending.file, png.bytes);
  }
  return true;
}

void CatalogPictures::encoder_failed(const std::string& file, const std::string& why) {
  if (progress_) progress_->clear();
  err_ << "sym2asc: " << Printable(shown_ + "/pictures/" + file) << ": PNG encoder: " << why << '\n';
  // writing_failed_ stays unset: later pictures are still tried.
  failed_ = true;
}

bool CatalogPictures::write(const std::string& file, const std::string& png) {
  WholeFile f(written_);
  if (!f.open(dir_ + "/pictures", file, shown_ + "/pictures/" + file) ||
      !f.stream().write(png.data(), static_cast<std::streamsize>(png.size())) || !f.finish()) {
    // Saved first, as clearing the progress line may change errno.
    const int e = errno;
    if (progress_) progress_->clear();
    err_ << "sym2asc: " << Printable(f.name()) << ": " << Describe(e) << " (no further pictures)\n";
    failed_ = writing_failed_ = true;
    return false;
  }
  return true;
}

}  // namespace tarvolen
