// glTF 2.0 and GLB, written as they are read: one node and one mesh per
// object in one scene. Each object's positions and indices go to a spool
// (an unlinked temporary file, through a buffer of its own) as they come,
// its accessor's bounds gathered on the way; at the file's end the JSON
// document is written, then the spool's bytes: a .glb's binary chunk, or a
// .gltf's buffer as a data URI, base64 encoded block by block. Memory stays
// flat whatever an object's size; the document holds a few lines per
// object.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "convert/files/out_file.hpp"
#include "convert/files/temp_file.hpp"
#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;  // bufferView targets
constexpr int kFloat = 5126, kUnsignedInt = 5125;                  // componentType
constexpr int kPoints = 0, kTriangles = 4;                         // primitive mode

// The document's text; bytes of names that are not UTF-8 become U+FFFD.
std::string Dump(const Json& j, int indent) { return j.dump(indent, ' ', false, Json::error_handler_t::replace); }

// The binary data of the file's objects, appended as they are read: a
// buffer, and the temporary file it is emptied into when full.
class Spool {
 public:
  ~Spool() {
    if (fd_ >= 0) ::close(fd_);
  }
  // n: at most kBuffer.
  void put(const void* bytes, std::size_t n) {
    if (used_ + n > kBuffer) drain();
    std::memcpy(buf_.get() + used_, bytes, n);
    used_ += n;
  }
  std::uint64_t size() const { return on_disk_ + used_; }
  // Back to `size` bytes (an object taken back).
  void cut_to(std::uint64_t size) {
    if (size >= on_disk_) {
      used_ = static_cast<std::size_t>(size - on_disk_);
      return;
    }
    used_ = 0;
    on_disk_ = size;
    if (fd_ >= 0 && err_ == 0 && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) err_ = errno;
  }
  // Every byte, in order, handed to `take(data, n)` in blocks; false with
  // errno set when the temporary file failed.
  template <class Take>
  bool read_back(Take&& take) {
    if (err_ != 0) return fail();
    // A block to read the file back through, when there is one (not
    // zeroed: a small file's finish should not pay for a megabyte).
    const std::size_t block_size = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, on_disk_));
    const std::unique_ptr<char[]> block(block_size > 0 ? new char[block_size] : nullptr);
    for (std::uint64_t at = 0; at < on_disk_;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, on_disk_ - at));
      const ssize_t n = ::pread(fd_, block.get(), want, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err_ = n < 0 ? errno : EIO;
        return fail();
      }
      take(block.get(), static_cast<std::size_t>(n));
      at += static_cast<std::uint64_t>(n);
    }
    take(buf_.get(), used_);
    return true;
  }
  int error() const { return err_; }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  void drain() {
    if (used_ > 0 && err_ == 0 && write_out()) on_disk_ += used_;
    used_ = 0;  // written, or lost with a file that failed (told at its end)
  }
  // The buffer's bytes after the file's; false with err_ set on failure.
  bool write_out() {
    if (fd_ < 0 && (fd_ = OpenTempFile()) < 0) {
      err_ = errno;
      return false;
    }
    for (std::size_t done = 0; done < used_;) {
      const ssize_t n = ::pwrite(fd_, buf_.get() + done, used_ - done, static_cast<off_t>(on_disk_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err_ = n < 0 ? errno : EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool fail() const {
    errno = err_;
    return false;
  }

  // The buffer emptied into the file (not zeroed: a small object's file
  // should not pay for a megabyte).
  std::unique_ptr<char[]> buf_{new char[kBuffer]};
  std::size_t used_ = 0;
  std::uint64_t on_disk_ = 0;
  int fd_ = -1;
  int err_ = 0;
};

// Base64 of a byte stream, fed in blocks of any size: each block's whole
// groups of three bytes encoded at once, the one or two left over carried
// into the next.
class Base64 {
 public:
  explicit Base64(OutFile& out) : out_(out) {}
  void put(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (held_n_ > 0 && held_n_ < 3 && i < n) held_[held_n_++] = static_cast<unsigned char>(p[i++]);
    text_.clear();
    if (held_n_ == 3) {
      encode(held_, 3);
      held_n_ = 0;
    }
    const std::size_t whole = (n - i) / 3 * 3;
    const std::size_t at = text_.size();
    text_.resize(at + whole / 3 * 4);
    char* to = text_.data() + at;
    const auto* from = reinterpret_cast<const unsigned char*>(p + i);
    for (std::size_t k = 0; k < whole; k += 3, to += 4) {
      // Three bytes, two digits for each twelve bits of them.
      const unsigned v = unsigned{from[k]} << 16 | unsigned{from[k + 1]} << 8 | from[k + 2];
      std::memcpy(to, kPairs[v >> 12].data(), 2);
      std::memcpy(to + 2, kPairs[v & 0xfff].data(), 2);
    }
    for (std::size_t k = i + whole; k < n; ++k) held_[held_n_++] = static_cast<unsigned char>(p[k]);
    out_.put(text_);
  }
  void finish() {
    text_.clear();
    if (held_n_ > 0) encode(held_, held_n_);
    held_n_ = 0;
    out_.put(text_);
  }

 private:
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The two digits of every twelve bits.
  static constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (unsigned v = 0; v < 4096; ++v) pairs[v] = {digits[v >> 6], digits[v & 63]};
    return pairs;
  }();
  void encode(const unsigned char* b, int n) {
    const unsigned v = unsigned{b[0]} << 16 | (n > 1 ? unsigned{b[1]} : 0) << 8 | (n > 2 ? unsigned{b[2]} : 0);
    const char four[4] = {digits[v >> 18 & 63], digits[v >> 12 & 63], n > 1 ? digits[v >> 6 & 63] : '=',
                          n > 2 ? digits[v & 63] : '='};
    text_.append(four, 4);
  }
  OutFile& out_;
  unsigned char held_[3] = {};
  int held_n_ = 0;
  std::string text_;
};

void PutLe32(OutFile& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.put(std::string_view(b, 4));
}

class GltfWriter final : public MeshWriter {
 public:
  GltfWriter(bool binary, int up) : binary_(binary), up_(up) {}

  void begin_object(OutFile&, const std::string& name) override {
    // Every node gets a name (a node with nothing else would be written as
    // no object at all).
    name_ = name.empty() ? "_" : name;  // as its file is named
    begin_ = spool_.size();
    vertices_ = faces_ = 0;
    std::fill(std::begin(min_), std::end(min_), std::numeric_limits<double>::infinity());
    std::fill(std::begin(max_), std::end(max_), -std::numeric_limits<double>::infinity());
  }
  void vertex(OutFile&, double x, double y, double z) override {
    const float v[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
    // The bounds of the stored float values, exactly.
    for (int k = 0; k < 3; ++k) min_[k] = std::min(min_[k], double(v[k])), max_[k] = std::max(max_[k], double(v[k]));
    spool_.put(v, sizeof v);
    ++vertices_;
  }
  void face(OutFile&, std::int64_t a, std::int64_t b, std::int64_t c) override {
    const std::uint32_t f[3] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                static_cast<std::uint32_t>(c)};
    spool_.put(f, sizeof f);
    ++faces_;
  }

  void end_object(OutFile&) override {
    Json node = {{"name", name_}};
    if (vertices_ > 0) {
      const std::uint64_t positions = vertices_ * 12;
      Json primitive = {{"attributes", {{"POSITION", accessors_.size()}}}};
      accessors_.push_back({{"bufferView", views_.size()},
                            {"componentType", kFloat},
                            {"count", vertices_},
                            {"type", "VEC3"},
                            {"max", {max_[0], max_[1], max_[2]}},
                            {"min", {min_[0], min_[1], min_[2]}}});
      views_.push_back({{"buffer", 0}, {"byteOffset", begin_}, {"byteLength", positions}, {"target", kArrayBuffer}});
      if (faces_ > 0) {
        primitive["indices"] = accessors_.size();
        accessors_.push_back({{"bufferView", views_.size()},
                              {"componentType", kUnsignedInt},
                              {"count", faces_ * 3},
                              {"type", "SCALAR"}});
        views_.push_back({{"buffer", 0},
                          {"byteOffset", begin_ + positions},
                          {"byteLength", faces_ * 12},
                          {"target", kElementArrayBuffer}});
      }
      primitive["mode"] = faces_ > 0 ? kTriangles : kPoints;  // vertices without faces: points
      node["mesh"] = meshes_.size();
      meshes_.push_back({{"name", name_}, {"primitives", {std::move(primitive)}}});
    }
    nodes_.push_back(std::move(node));
  }

  // The object joins the document only at its end: nothing to take back
  // but its bytes.
  void abandon_object() override { spool_.cut_to(begin_); }

  bool finish(OutFile& out) override {
    Json doc = {{"asset", {{"generator", "tarvolen"}, {"version", "2.0"}}}};
    if (!nodes_.empty()) {
      Json roots = Json::array();
      for (std::size_t k = 0; k < nodes_.size(); ++k) roots.push_back(k);
      if (up_ == 0 || up_ == 2) {
        // glTF's up is +Y: a root node turns the axis the user named there.
        const double h = std::sqrt(0.5);
        nodes_.push_back({{"name", up_ == 0 ? "x-up" : "z-up"},
                          {"rotation", up_ == 0 ? Json{0, 0, h, h} : Json{-h, 0, 0, h}},
                          {"children", std::move(roots)}});
        roots = Json::array({nodes_.size() - 1});
      }
      doc["scene"] = 0;
      doc["scenes"] = {{{"nodes", std::move(roots)}}};
      doc["nodes"] = std::move(nodes_);
    }
    if (!meshes_.empty()) doc["meshes"] = std::move(meshes_);
    if (!accessors_.empty()) doc["accessors"] = std::move(accessors_);
    if (!views_.empty()) doc["bufferViews"] = std::move(views_);
    const std::uint64_t bytes = spool_.size();
    const bool ok = binary_ ? write_glb(out, doc, bytes) : write_gltf(out, doc, bytes);
    if (!ok) return false;
    if (out.error()) {
      errno = out.errno_value();
      return false;
    }
    return true;
  }

  std::string failed_part() const override {
    return spool_.error() != 0 ? "temporary file of its data in " + TempDirectory() : std::string();
  }

 private:
  // GLB: the header, the JSON chunk (padded with spaces), the binary chunk.
  bool write_glb(OutFile& out, Json& doc, std::uint64_t bytes) {
    if (bytes > 0) doc["buffers"] = {{{"byteLength", bytes}}};
    std::string json = Dump(doc, -1);
    json.append((4 - json.size() % 4) % 4, ' ');
    const std::uint64_t total = 12 + 8 + json.size() + (bytes > 0 ? 8 + bytes : 0);  // bytes: a multiple of 12
    if (total > std::numeric_limits<std::uint32_t>::max()) {
      errno = EFBIG;  // a GLB's length field has 32 bits
      return false;
    }
    out.put("glTF");
    PutLe32(out, 2);
    PutLe32(out, static_cast<std::uint32_t>(total));
    PutLe32(out, static_cast<std::uint32_t>(json.size()));
    out.put("JSON");
    out.put(json);
    if (bytes == 0) return true;
    PutLe32(out, static_cast<std::uint32_t>(bytes));
    out.put(std::string_view("BIN\0", 4));
    return spool_.read_back([&](const char* p, std::size_t n) { out.put(std::string_view(p, n)); });
  }

  // glTF: the document, its buffer last, as a data URI streamed in base64.
  bool write_gltf(OutFile& out, const Json& doc, std::uint64_t bytes) {
    std::string json = Dump(doc, 2);
    if (bytes == 0) {
      out.put(json);
      return true;
    }
    json.erase(json.size() - 2);  // "\n}": the buffers follow
    out.put(json);
    out.put(",\n  \"buffers\": [\n    {\n      \"byteLength\": " + std::to_string(bytes) +
            ",\n      \"uri\": \"data:application/octet-stream;base64,");
    Base64 text(out);
    if (!spool_.read_back([&](const char* p, std::size_t n) { text.put(p, n); })) return false;
    text.finish();
    out.put("\"\n    }\n  ]\n}");
    return true;
  }

  bool binary_;
  int up_;  // --up: 0 x, 1 y, 2 z; -1 not given
  Spool spool_;
  // The document's arrays, an entry or two per object.
  Json nodes_ = Json::array(), meshes_ = Json::array(), accessors_ = Json::array(), views_ = Json::array();
  // The object being read.
  std::string name_;
  std::uint64_t begin_ = 0;  // where its bytes begin in the spool
  std::uint64_t vertices_ = 0, faces_ = 0;
  double min_[3], max_[3];
};

}  // namespace

std::unique_ptr<MeshWriter> MakeGltfWriter(bool binary, int up) { return std::make_unique<GltfWriter>(binary, up); }

}  // namespace tarvolen
