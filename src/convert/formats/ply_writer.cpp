#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "convert/files/temp_file.hpp"
#include "convert/formats/mesh_bytes.hpp"
#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {
namespace {

// PLY: one mesh. The vertex element comes first in the file, so faces wait
// in a temporary file until the last vertex is out; the counts are patched
// into the header at the end.
class PlyWriter final : public MeshWriter {
 public:
  explicit PlyWriter(bool ascii) : ascii_(ascii) {}
  ~PlyWriter() override {
    if (faces_) std::fclose(faces_);
  }

  void begin_object(OutFile& out, const std::string&) override {
    header_in_object_ = !header_done_;
    if (!header_done_) header(out);
    base_ = vertices_;
    faces_base_ = faces_count_;
    spilled_base_ = spilled_;
  }
  void vertex(OutFile& out, double x, double y, double z) override {
    ++vertices_;
    if (ascii_) {
      PutShortest3(out, "", x, y, z);
      return;
    }
    char* p = out.reserve(12);
    PutFloat(p, ToFloat(x));
    PutFloat(p + 4, ToFloat(y));
    PutFloat(p + 8, ToFloat(z));
    out.advance(12);
  }
  bool wants_text() const override { return ascii_; }
  void vertex_text(OutFile& out, std::string_view x, std::string_view y, std::string_view z) override {
    ++vertices_;
    PutText3(out, "", x, y, z);
  }
  void face(OutFile&, std::int64_t a, std::int64_t b, std::int64_t c) override {
    ++faces_count_;
    if (spill_errno_ != 0) return;  // the temporary file failed: tried once, told at the end
    char rec[4 + 3 * 21];
    std::size_t n;
    if (ascii_) {
      char* p = rec;
      *p++ = '3';
      for (std::int64_t v : {a, b, c}) {
        *p++ = ' ';
        p = PutIndex(p, base_ + v);
      }
      *p++ = '\n';
      n = static_cast<std::size_t>(p - rec);
    } else {
      rec[0] = 3;
      PutLe32(rec + 1, static_cast<std::uint32_t>(base_ + a));
      PutLe32(rec + 5, static_cast<std::uint32_t>(base_ + b));
      PutLe32(rec + 9, static_cast<std::uint32_t>(base_ + c));
      n = 13;
    }
    if (!faces_ && spilled_ + n <= kHeldBytes) {
      held_.append(rec, n);
      spilled_ += n;
      return;
    }
    if (!faces_) {
      // Past what waits in memory: the rest, and what waited, in the file.
      if (!(faces_ = TempFile())) {
        spill_errno_ = errno;
        return;
      }
      if (::fwrite_unlocked(held_.data(), 1, held_.size(), faces_) != held_.size()) {
        spill_errno_ = errno != 0 ? errno : EIO;
        return;
      }
      std::string().swap(held_);
    }
    // One record, written through the temporary file's buffer (the file
    // is this writer's alone: no locking per record).
    const bool ok = ::fwrite_unlocked(rec, 1, n, faces_) == n;
    if (ok) spilled_ += n;
    if (!ok) spill_errno_ = errno != 0 ? errno : EIO;
  }
  void end_object(OutFile&) override {}
  void abandon_object() override {
    if (header_in_object_) header_done_ = false;
    vertices_ = base_;
    faces_count_ = faces_base_;
    spilled_ = spilled_base_;
    // The object's waiting faces are dropped, or written over by the next ones.
    if (!faces_) held_.resize(spilled_);
    if (faces_ && spill_errno_ == 0 && std::fseek(faces_, static_cast<long>(spilled_), SEEK_SET) != 0)
      spill_errno_ = errno != 0 ? errno : EIO;
  }

  bool finish(OutFile& out) override {
    if (!header_done_) header(out);
    if (faces_ && spill_errno_ == 0 && std::fflush(faces_) != 0) spill_errno_ = errno != 0 ? errno : EIO;
    if (faces_ && spill_errno_ == 0) spill_errno_ = CopySpilledBytes(faces_, spilled_, out);
    if (!faces_ && spill_errno_ == 0) out.put(held_);
    if (spill_errno_ != 0) {
      errno = spill_errno_;
      return false;
    }
    patch_counts(out);
    return true;
  }
  std::string failed_part() const override {
    return spill_errno_ != 0 ? "temporary file of its faces in " + TempDirectory() : std::string();
  }

 private:
  // The header is written with blank counts and written again, the same
  // length, once they are known: its comment line takes up the digits the
  // counts do not need, so that every reader sees single spaces and no
  // line it does not expect.
  std::string header_text(std::int64_t vertices, std::int64_t faces) const {
    const std::string v = std::to_string(vertices), f = std::to_string(faces);
    std::string h = "ply\n";
    h += ascii_ ? "format ascii 1.0\n" : "format binary_little_endian 1.0\n";
    // Room for two counts of 20 digits (any 64-bit count).
    h += "comment written by tarvolen" + std::string(40 - v.size() - f.size(), ' ');
    h += "\nelement vertex " + v;
    h += ascii_ ? "\nproperty double x\nproperty double y\nproperty double z\n"
                : "\nproperty float x\nproperty float y\nproperty float z\n";
    h += "element face " + f;
    h += "\nproperty list uchar int vertex_indices\nend_header\n";
    return h;
  }
  void header(OutFile& out) {
    header_done_ = true;
    header_at_ = out.position();
    out.put(header_text(0, 0));
  }
  void patch_counts(OutFile& out) const { out.patch(header_at_, header_text(vertices_, faces_count_)); }

  bool ascii_;
  bool header_done_ = false;
  std::uint64_t header_at_ = 0;
  bool header_in_object_ = false;  // the current object's begin wrote the header
  std::int64_t vertices_ = 0, faces_count_ = 0, base_ = 0, faces_base_ = 0;
  // The faces wait in memory up to kHeldBytes (the faces of most objects:
  // no file made, written and read back), the rest in a temporary file.
  static constexpr std::uint64_t kHeldBytes = std::uint64_t{1} << 20;
  std::string held_;
  std::FILE* faces_ = nullptr;      // all the faces once they passed kHeldBytes
  std::uint64_t spilled_ = 0;       // bytes of faces waiting (held_ or faces_)
  std::uint64_t spilled_base_ = 0;  // of them, before the current object
  int spill_errno_ = 0;        // the first failure of the temporary file
};


}  // namespace

std::unique_ptr<MeshWriter> MakePlyWriter(bool ascii) { return std::make_unique<PlyWriter>(ascii); }

}  // namespace tarvolen
