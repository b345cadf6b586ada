// -t png: each object's picture (or one picture of every object, -s x.png)
// as a MeshWriter, encoded when its file is finished; pictures kept by
// their thread for the next file, and drawn on the thread's workers.
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/formats/mesh_writer.hpp"
#include "convert/formats/picture_workers.hpp"
#include "convert/formats/png_encoder.hpp"

namespace tarvolen {
namespace {

// The picture's frame with the axis that --up names (Z when not given).
PictureFrame UpFrame(const PictureSettings& s) {
  PictureFrame f = s.frame;
  f.up = s.up < 0 ? 2 : s.up;
  return f;
}

// The last file's picture, kept by its thread for the next file of the
// same size and frame: emptied, it is a new one, where a new one of 8192
// pixels a side would be 512 MiB of fresh pages for the kernel to fault in
// and zero, file after file.
thread_local SparePicture t_spare;
// The PNG writers' workers, one pool a thread that converts.
thread_local PictureWorkers t_workers;

std::unique_ptr<Picture> TakePicture(int size, const PictureFrame& frame, int threads) {
  std::unique_ptr<Picture> p;
  if (Fits(t_spare, size, frame, threads)) {
    p = std::move(t_spare.picture);
  } else if (threads > 1) {
    p = t_workers.take(size, frame, threads);
  }
  if (p) {
    p->clear();
    return p;
  }
  t_spare.picture.reset();  // not two at once
  return std::make_unique<Picture>(size, frame, true, threads);
}

// A picture of the file's objects (see picture.hpp), encoded as PNG when
// the file is finished.
class PngWriter final : public MeshWriter {
 public:
  explicit PngWriter(const PictureSettings& s)
      : size_(s.size),
        frame_(UpFrame(s)),
        threads_(s.threads),
        picture_(TakePicture(size_, frame_, threads_)),
        several_(s.several) {}
  ~PngWriter() override {
    if (picture_) t_spare = {std::move(picture_), size_, frame_, threads_};
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  void begin_object(OutFile& out, const std::string&) override {
    picture_->begin_object();
    // Each object a file of its own, written in turn: drawn and encoded
    // on a worker while the next objects are read.
    handed_ = threads_ > 1 && !several_ && out.filling_queued();
    picture_->hold_faces(handed_);
    faces_.clear();
  }
  void vertex(OutFile&, double x, double y, double z) override { picture_->vertex(x, y, z); }
  void face(OutFile&, std::int64_t a, std::int64_t b, std::int64_t c) override {
    if (!several_) {
      picture_->face(a, b, c);
      return;
    }
    // Vertex numbers within one object: 32 bits wherever its vertices fit in memory.
    faces_.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
  }
  void end_object(OutFile&) override {
    for (const auto& f : faces_) picture_->face(f[0], f[1], f[2]);
    std::vector<std::array<std::uint32_t, 3>>().swap(faces_);
    if (!handed_) picture_->end_object();  // else the worker ends it
  }
  // Nothing of the object was drawn yet (several: its faces wait, and a
  // faceless object's points are drawn at its end).
  void abandon_object() override {
    std::vector<std::array<std::uint32_t, 3>>().swap(faces_);
    picture_->begin_object();
  }
  bool finish(OutFile& out) override {
    if (handed_) {
      // Drawn and encoded while the next objects are read; the writer
      // writes the bytes in their turn.
      out.put_produced(t_workers.finish({std::move(picture_), size_, frame_, threads_}));
      return true;
    }
    std::string png;
    if (!EncodePng(*picture_, png, why_)) {
      why_ = "PNG encoder: " + why_;
      errno = ENOMEM;
      return false;
    }
    out.put(png);
    return true;
  }
  std::string failed_part() const override { return why_; }

 private:
  int size_;
  PictureFrame frame_;
  int threads_;
  std::unique_ptr<Picture> picture_;
  bool several_;
  bool handed_ = false;  // the object goes to a worker (PictureWorkers)
  std::vector<std::array<std::uint32_t, 3>> faces_;  // several: the object's faces, drawn at its end
  std::string why_;
};

}  // namespace

std::unique_ptr<MeshWriter> MakePngWriter(const PictureSettings& picture) {
  return std::make_unique<PngWriter>(picture);
}

}  // namespace tarvolen
