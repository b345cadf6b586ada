// glTF 2.0 and GLB through tinygltf: one node and one mesh per object in
// one scene; the buffers are held until the file's end, then the document
// is written onto the output file (a .gltf carries its buffer as a data
// URI, a .glb as its binary chunk).
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {
namespace {

// A stream buffer that hands every byte to an OutFile.
class ToOutFile : public std::streambuf {
 public:
  explicit ToOutFile(OutFile& out) : out_(out) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    out_.put(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      out_.put(std::string_view(&ch, 1));
    }
    return traits_type::not_eof(c);
  }

 private:
  OutFile& out_;
};

// glTF names are UTF-8: a byte of the name token that starts no valid
// UTF-8 character becomes U+FFFD.
std::string Utf8Name(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xf0 && b < 0xf5 ? 4 : 0;
    bool valid = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (valid && len == 3) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      valid = !(b == 0xe0 && c < 0xa0) && !(b == 0xed && c >= 0xa0);
    }
    if (valid && len == 4) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      valid = !(b == 0xf0 && c < 0x90) && !(b == 0xf4 && c >= 0x90);
    }
    if (!valid) {
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    out.append(s, i, len);
    i += len;
  }
  return out;
}

class GltfWriter final : public MeshWriter {
 public:
  GltfWriter(bool binary, int up) : binary_(binary), up_(up) {
    model_.asset.version = "2.0";
    model_.asset.generator = "tarvolen";
    model_.buffers.emplace_back();
    model_.scenes.emplace_back();
    model_.defaultScene = 0;
  }

  void begin_object(OutFile&, const std::string& name) override {
    // Every node gets a name (a node with nothing else would be written as
    // no object at all).
    name_ = name.empty() ? "object" : Utf8Name(name);
    positions_.clear();
    indices_.clear();
  }
  void expect(std::int64_t vertices, std::int64_t faces) override {
    positions_.reserve(3 * RoomAhead(vertices));
    indices_.reserve(3 * RoomAhead(faces));
  }
  void vertex(OutFile&, double x, double y, double z) override {
    positions_.push_back(ToFloat(x));
    positions_.push_back(ToFloat(y));
    positions_.push_back(ToFloat(z));
  }
  void face(OutFile&, std::int64_t a, std::int64_t b, std::int64_t c) override {
    indices_.push_back(static_cast<std::uint32_t>(a));
    indices_.push_back(static_cast<std::uint32_t>(b));
    indices_.push_back(static_cast<std::uint32_t>(c));
  }

  void end_object(OutFile&) override {
    tinygltf::Node node;
    node.name = name_;
    const std::size_t vertices = positions_.size() / 3;
    if (vertices > 0) {
      tinygltf::Primitive prim;
      // Room for the object, growing by half at least: an exact fit would
      // copy the whole buffer again for every later object.
      auto& data = model_.buffers[0].data;
      const std::size_t need = data.size() + positions_.size() * sizeof(float) + indices_.size() * sizeof(std::uint32_t);
      if (need > data.capacity()) data.reserve(std::max(need, data.capacity() + data.capacity() / 2));
      prim.attributes["POSITION"] = add_positions();
      if (indices_.empty()) {
        prim.mode = TINYGLTF_MODE_POINTS;  // vertices without faces
      } else {
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.indices = add_indices();
      }
      tinygltf::Mesh mesh;
      mesh.name = name_;
      mesh.primitives.push_back(std::move(prim));
      node.mesh = static_cast<int>(model_.meshes.size());
      model_.meshes.push_back(std::move(mesh));
    }
    model_.scenes[0].nodes.push_back(static_cast<int>(model_.nodes.size()));
    model_.nodes.push_back(std::move(node));
    // The object's data now lives in the buffer alone.
    std::vector<float>().swap(positions_);
    std::vector<std::uint32_t>().swap(indices_);
  }

  // The object joins the model only at its end: nothing to take back but
  // its arrays.
  void abandon_object() override {
    std::vector<float>().swap(positions_);
    std::vector<std::uint32_t>().swap(indices_);
  }

  bool finish(OutFile& out) override {
    if (model_.buffers[0].data.empty()) {
      // No data at all: no buffer and no views.
      model_.buffers.clear();
    }
    if (model_.nodes.empty()) {
      // No object at all: a document with its asset only (an empty scene
      // would not even be written as an object).
      model_.scenes.clear();
      model_.defaultScene = -1;
    } else if (up_ == 0 || up_ == 2) {
      // glTF's up is +Y: a root node turns the axis the user named there.
      const double h = std::sqrt(0.5);
      tinygltf::Node root;
      root.name = up_ == 0 ? "x-up" : "z-up";
      root.rotation = up_ == 0 ? std::vector<double>{0, 0, h, h} : std::vector<double>{-h, 0, 0, h};
      root.children = std::move(model_.scenes[0].nodes);
      model_.scenes[0].nodes = {static_cast<int>(model_.nodes.size())};
      model_.nodes.push_back(std::move(root));
    }
    // The document goes straight into the file's buffers. Should the writer
    // fail half-way, the file is a failed one and is never named.
    ToOutFile to_file(out);
    std::ostream doc(&to_file);
    tinygltf::TinyGLTF gltf;
    bool ok = false;
    try {
      ok = gltf.WriteGltfSceneToStream(&model_, doc, !binary_, binary_);
    } catch (const std::exception&) {
      ok = false;  // the JSON writer refused something
    }
    if (!ok || !doc) {
      errno = EIO;
      return false;
    }
    return true;
  }

 private:
  // Appends `bytes` to the buffer as a view; returns the view's index.
  int add_view(const void* bytes, std::size_t size, int target) {
    auto& data = model_.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = size;
    view.target = target;
    const auto* p = static_cast<const unsigned char*>(bytes);
    data.insert(data.end(), p, p + size);
    model_.bufferViews.push_back(view);
    return static_cast<int>(model_.bufferViews.size() - 1);
  }

  int add_positions() {
    tinygltf::Accessor acc;
    acc.bufferView = add_view(positions_.data(), positions_.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
    acc.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    acc.type = TINYGLTF_TYPE_VEC3;
    acc.count = positions_.size() / 3;
    // The bounds of the stored float values, exactly.
    acc.minValues.assign(3, std::numeric_limits<double>::infinity());
    acc.maxValues.assign(3, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < positions_.size(); ++i) {
      const double v = positions_[i];
      acc.minValues[i % 3] = std::min(acc.minValues[i % 3], v);
      acc.maxValues[i % 3] = std::max(acc.maxValues[i % 3], v);
    }
    model_.accessors.push_back(std::move(acc));
    return static_cast<int>(model_.accessors.size() - 1);
  }

  int add_indices() {
    tinygltf::Accessor acc;
    acc.bufferView =
        add_view(indices_.data(), indices_.size() * sizeof(std::uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    acc.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    acc.type = TINYGLTF_TYPE_SCALAR;
    acc.count = indices_.size();
    model_.accessors.push_back(std::move(acc));
    return static_cast<int>(model_.accessors.size() - 1);
  }

  bool binary_;
  int up_;  // --up: 0 x, 1 y, 2 z; -1 not given
  tinygltf::Model model_;
  std::string name_;
  std::vector<float> positions_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace

std::unique_ptr<MeshWriter> MakeGltfWriter(bool binary, int up) { return std::make_unique<GltfWriter>(binary, up); }

}  // namespace tarvolen
