#include "convert/formats/mesh_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "convert/files/atomic_file.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {


namespace {

// The shortest text that reads back as the same double.
std::size_t Shortest(double v, char* out) {
  return static_cast<std::size_t>(std::to_chars(out, out + 32, v).ptr - out);
}

// x, y and z must each lie at the start of a buffer of 32 bytes.
void PutText3(OutFile& out, const char* lead, std::string_view x, std::string_view y, std::string_view z) {
  char* p = out.reserve(8 + 3 * 33 + 32);
  char* const p0 = p;
  for (const char* l = lead; *l; ++l) *p++ = *l;
  // Each text sits in a buffer of 32 bytes: copied whole (one fixed-size
  // move), counted by its length.
  for (std::string_view t : {x, y, z}) {
    std::memcpy(p, t.data(), 32);
    p += t.size();
    *p++ = ' ';
  }
  p[-1] = '\n';
  out.advance(static_cast<std::size_t>(p - p0));
}

void PutShortest3(OutFile& out, const char* lead, double x, double y, double z) {
  char* p = out.reserve(8 + 3 * 32);
  char* const p0 = p;
  for (const char* l = lead; *l; ++l) *p++ = *l;
  p += Shortest(x, p);
  *p++ = ' ';
  p += Shortest(y, p);
  *p++ = ' ';
  p += Shortest(z, p);
  *p++ = '\n';
  out.advance(static_cast<std::size_t>(p - p0));
}

// Decimal text of a face index (std::to_chars; 32 bits where it fits, the
// cheaper conversion).
inline char* PutIndex(char* p, std::int64_t v) {
  if (v < 0 || v > 0xffffffff) return std::to_chars(p, p + 21, v).ptr;
  return std::to_chars(p, p + 21, static_cast<std::uint32_t>(v)).ptr;  // two digits a step
}

// An unlinked temporary file in $TMPDIR (or /tmp), read and written
// through stdio; null with errno set when none can be made.
std::FILE* TempFile() {
  const int fd = OpenTempFile();
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace

int CopySpilledBytes(std::FILE* from, std::uint64_t expected, OutFile& out) {
  std::rewind(from);
  char buf[1 << 16];
  std::uint64_t copied = 0;
  while (copied < expected) {
    const std::size_t want =
        expected - copied < sizeof buf ? static_cast<std::size_t>(expected - copied) : sizeof buf;
    errno = 0;
    const std::size_t n = std::fread(buf, 1, want, from);
    if (n == 0) return std::ferror(from) && errno != 0 ? errno : EIO;
    out.put(std::string_view(buf, n));
    copied += n;
  }
  return 0;
}

namespace {

void PutLe32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

namespace {

void PutFloat(char* p, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLe32(p, bits);
}

class ObjWriter final : public MeshWriter {
 public:
  void begin_object(OutFile& out, const std::string& name) override {
    out.put("o ");
    out.put(name.empty() ? std::string("_") : name);  // as its file is named
    out.put("\n");
    base_ = written_;
  }
  void vertex(OutFile& out, double x, double y, double z) override {
    PutShortest3(out, "v ", x, y, z);
    ++written_;
  }
  bool wants_text() const override { return true; }
  void vertex_text(OutFile& out, std::string_view x, std::string_view y, std::string_view z) override {
    PutText3(out, "v ", x, y, z);
    ++written_;
  }
  void face(OutFile& out, std::int64_t a, std::int64_t b, std::int64_t c) override {
    // OBJ counts vertices from 1 across the whole file.
    char* p = out.reserve(4 + 3 * 21);
    char* const p0 = p;
    *p++ = 'f';
    for (std::int64_t v : {a, b, c}) {
      *p++ = ' ';
      p = PutIndex(p, base_ + v + 1);
    }
    *p++ = '\n';
    out.advance(static_cast<std::size_t>(p - p0));
  }
  void end_object(OutFile&) override {}
  void abandon_object() override { written_ = base_; }
  bool finish(OutFile&) override { return true; }

 private:
  std::int64_t written_ = 0;  // vertices written to the file so far
  std::int64_t base_ = 0;     // of them, before the current object
};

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

// Binary STL: one mesh of triangles with their vertices written out, so the
// current object's vertices are kept; the triangle count is patched in.
class StlWriter final : public MeshWriter {
 public:
  void begin_object(OutFile& out, const std::string&) override {
    header_in_object_ = !header_done_;
    triangles_base_ = triangles_;
    if (!header_done_) {
      header_done_ = true;
      std::string head = "binary STL written by tarvolen";
      head.resize(80, ' ');
      out.put(head);
      count_at_ = out.position();
      out.put(std::string(4, '\0'));
    }
    vertices_.clear();
  }
  void expect(std::int64_t vertices, std::int64_t) override { vertices_.reserve(RoomAhead(vertices)); }
  void vertex(OutFile&, double x, double y, double z) override {
    vertices_.push_back({ToFloat(x), ToFloat(y), ToFloat(z)});
  }
  void face(OutFile& out, std::int64_t a, std::int64_t b, std::int64_t c) override {
    const auto& p = vertices_[static_cast<std::size_t>(a)];
    const auto& q = vertices_[static_cast<std::size_t>(b)];
    const auto& r = vertices_[static_cast<std::size_t>(c)];
    const double u[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
    const double v[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& k : n) k = len > 0 && std::isfinite(len) ? k / len : 0.0;
    char* o = out.reserve(50);
    for (int i = 0; i < 3; ++i) PutFloat(o + 4 * i, static_cast<float>(n[i]));
    for (int i = 0; i < 3; ++i) PutFloat(o + 12 + 4 * i, p[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) PutFloat(o + 24 + 4 * i, q[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) PutFloat(o + 36 + 4 * i, r[static_cast<std::size_t>(i)]);
    o[48] = o[49] = 0;
    out.advance(50);
    ++triangles_;
  }
  void end_object(OutFile&) override { vertices_.clear(); }
  void abandon_object() override {
    if (header_in_object_) header_done_ = false;
    triangles_ = triangles_base_;
    vertices_.clear();
  }
  bool finish(OutFile& out) override {
    if (!header_done_) begin_object(out, "");
    char count[4];
    PutLe32(count, static_cast<std::uint32_t>(triangles_));
    out.patch(count_at_, std::string(count, 4));
    return true;
  }

 private:
  bool header_done_ = false;
  std::uint64_t count_at_ = 0;
  std::vector<std::array<float, 3>> vertices_;
  std::uint64_t triangles_ = 0;
  bool header_in_object_ = false;     // the current object's begin wrote the header
  std::uint64_t triangles_base_ = 0;  // triangles before the current object
};


}  // namespace

std::unique_ptr<MeshWriter> MakeObjWriter() { return std::make_unique<ObjWriter>(); }
std::unique_ptr<MeshWriter> MakePlyWriter(bool ascii) { return std::make_unique<PlyWriter>(ascii); }
std::unique_ptr<MeshWriter> MakeStlWriter() { return std::make_unique<StlWriter>(); }

}  // namespace tarvolen
