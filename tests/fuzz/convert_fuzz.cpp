// libFuzzer target: arbitrary bytes as a Symbolics file.
//
// Reads every word, checks the digit-copying number paths against the
// exact rule, then runs the whole conversion with scripted answers in a
// scratch directory.
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cstdio>
#include <iterator>

#include "convert/formats/format_table.hpp"
#include "convert/pass/convert.hpp"
#include "convert/pass/info.hpp"
#include "convert/pass/mesh_sink.hpp"
#include "support/format_check.hpp"
#include "convert/read/number.hpp"
#include "convert/read/number_fast.hpp"
#include "convert/read/reader.hpp"

namespace {

class Answers final : public tarvolen::Interaction {
 public:
  explicit Answers(std::uint8_t seed) : seed_(seed) {}
  void restore_backdrop() override {}
  tarvolen::OutputMode summary(const std::string&, std::int64_t, std::int64_t) override {
    return seed_ & 1 ? tarvolen::OutputMode::Single : tarvolen::OutputMode::Separate;
  }
  std::string output_name() override { return "typed" + std::to_string(names_++); }
  tarvolen::FileExistsAnswer file_exists(const std::string&, tarvolen::OpenFailure, int) override {
    // New name, overwrite, new name..., then give up so the run cannot loop.
    if (++asked_ > 4) return tarvolen::FileExistsAnswer::Stop;
    return (asked_ + seed_) & 1 ? tarvolen::FileExistsAnswer::NewName : tarvolen::FileExistsAnswer::Overwrite;
  }
  void progress(std::string_view, const std::string&) override {}
  void spin(char frame) override {
    if (frame != '-' && frame != '\\' && frame != '/') std::abort();
  }
  void completion(const std::string&) override {}
  void end_of_file(std::int64_t) override {}
  void error(const tarvolen::ErrorReport&) override {}

 private:
  std::uint8_t seed_;
  int names_ = 0;
  int asked_ = 0;
};

// The digit-copying paths against the exact rules, for one word as it
// stands in `buf` (which may be read 16 bytes past the word's start when
// `padded`).
void CheckNumbersAt(std::string_view w, bool padded) {
  char fast[tarvolen::kCoordMax], exact[tarvolen::kCoordMax];
  const std::size_t nf = tarvolen::format_coordinate_word(w, fast, padded);
  const std::size_t ne = tarvolen::format_coordinate(tarvolen::coordinate_value(w), exact);
  if (nf > tarvolen::kCoordMax || std::string_view(fast, nf) != std::string_view(exact, ne)) std::abort();
  char a[24], b[24];
  const std::size_t na = tarvolen::format_index_minus_one(w, a, padded);
  const std::int64_t v = tarvolen::index_value(w);
  const std::size_t nb = tarvolen::format_integer(v == INT64_MIN ? v : v - 1, b);
  if (std::string_view(a, na) != std::string_view(b, nb)) std::abort();
  // The mesh formats' value: the exact rule's, bit for bit.
  tarvolen::Word word;
  word.text = w;
  word.length = w.size();
  bool beyond = false;
  const double mesh = tarvolen::CoordinateOf(word, beyond);
  double exact_value = tarvolen::coordinate_value(w);
  if (!std::isfinite(exact_value)) exact_value = std::copysign(std::numeric_limits<double>::max(), exact_value);
  if (std::memcmp(&mesh, &exact_value, sizeof mesh) != 0) std::abort();
  char s1[32], s2[32];
  if (std::string_view(s1, tarvolen::format_shortest_word(w, s1, padded)) !=
      std::string_view(s2, tarvolen::format_shortest(tarvolen::coordinate_value(w), s2)))
    std::abort();
}

// Each word plain, and padded as the reader hands words of a file block:
// followed by a blank and the next bytes of the input, or by the zeros
// after a block's last word.
void CheckNumbers(std::string_view w, std::string_view next) {
  CheckNumbersAt(w, false);
  if (w.size() > 16) return;  // the padded paths take words of up to 16 bytes
  char buf[64] = {};
  if (!w.empty()) std::memcpy(buf, w.data(), w.size());
  CheckNumbersAt(std::string_view(buf, w.size()), true);
  buf[w.size()] = ' ';
  if (!next.empty()) std::memcpy(buf + w.size() + 1, next.data(), std::min<std::size_t>(next.size(), 32));
  CheckNumbersAt(std::string_view(buf, w.size()), true);
}

// A file of a mesh format must read back: our own readers (format_check's
// table), libpng for PNG, tinygltf's loader for glTF and GLB. A format the
// table has no entry for fails, so that a new format cannot pass unchecked.
void CheckMeshFile(const tarvolen::FormatInfo& format, const std::string& file) {
  const std::string ext = format.extension;
  std::string why;
  if (const testing_support::FormatCheck* c = testing_support::CheckOf(format.name); c == nullptr)
    why = "a format the checker does not know: give it an entry in format_check.hpp";
  else if (c->check)
    why = c->check(file);
  if (ext == ".png") {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) why = "libpng: " + std::string(image.message);
    else if (image.width != 32 || image.height != 32) why = "picture of the wrong size: " + std::to_string(image.width);
    png_image_free(&image);
  }
  if (ext == ".gltf" || ext == ".glb") {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const bool ok = ext == ".glb"
                        ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes, static_cast<unsigned>(file.size()))
                        : loader.LoadASCIIFromString(&model, &err, &warn, file.data(),
                                                     static_cast<unsigned>(file.size()), "");
    if (!ok) why = "tinygltf: " + err;
  }
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s\n", ext.c_str(), why.c_str());
    std::abort();
  }
}

// A scratch directory of its own for each input, worked in and removed
// afterwards; the process returns to where it was.
class Scratch {
 public:
  Scratch() : old_(std::filesystem::current_path()) {
    char tmpl[] = "/tmp/tarvolen-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    dir_ = d;
    std::filesystem::current_path(dir_);
  }
  ~Scratch() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto in = tarvolen::WordReader::over_memory(bytes);
  for (int pass = 0; pass < 2; ++pass) {
    while (!in->eof()) {
      const tarvolen::Word w = in->read();
      if (w.text.size() > tarvolen::kWordKeep || w.text.size() > w.length) std::abort();
      const std::size_t at = size > 0 ? (w.text.size() * 7 + w.length) % size : 0;
      CheckNumbers(w.text, bytes.substr(at));
    }
    in->rewind();
  }

  const Scratch scratch;
  const auto& dir = scratch.path();
  {
    std::ofstream f(dir / "in.sym", std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // What --info tells: counts that add up, boxes that are boxes; each
  // object drawn as the catalogue draws it. The boxes together frame the
  // single picture below.
  struct Checked final : tarvolen::InfoReceiver {
    tarvolen::PictureFrame all;
    void object(const tarvolen::ObjectInfo& i) override {
      if (i.vertices < 0 || i.faces < 0 || i.faces_outside > i.faces || i.repeated_index > i.faces) std::abort();
      for (int k = 0; k < 3; ++k) {
        if (i.has_bbox && !(i.min[k] <= i.max[k])) std::abort();
        if (i.has_bbox && (!all.fixed || i.min[k] < all.min[k])) all.min[k] = i.min[k];
        if (i.has_bbox && (!all.fixed || i.max[k] > all.max[k])) all.max[k] = i.max[k];
      }
      all.fixed = all.fixed || i.has_bbox;
    }
    tarvolen::Picture* picture(tarvolen::Picture& p) override {
      if (p.rgba().size() != 16u * 16 * 4) std::abort();
      return &p;
    }
  } checked;
  tarvolen::Picture picture(16);
  tarvolen::ReadInfo("in.sym", checked, &picture);

  Answers ui(size ? data[0] : 0);
  tarvolen::convert("in.sym", ui);
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "in.sym") std::filesystem::remove_all(e.path());

  // The mesh formats (the first byte picks one, and one file or separate
  // files): every file written must read back.
  // Every format of the table but asc (the object pass's own text, run above).
  const auto formats = tarvolen::Formats().subspan(1);
  const std::uint8_t pick = size ? data[size - 1] : 0;
  tarvolen::Settings settings;
  settings.format = &formats[pick % formats.size()];
  settings.picture.size = 32;
  tarvolen::ConvertOptions options;
  options.settings = &settings;
  options.queued_files = pick & 8;
  tarvolen::SharedOutput shared;
  if (pick & 16) {
    shared.name = std::string("all") + tarvolen::MeshExtension(settings.format);
    options.shared = &shared;
    shared.picture.size = 32;
    shared.picture.frame = checked.all;
  }
  Answers mesh_ui(size ? data[0] : 0);
  tarvolen::convert("in.sym", mesh_ui, options);
  if (shared.mesh && shared.file.is_open()) shared.mesh->finish(shared.file);
  shared.file.close();
  // Every file is the format's, its name ending in the format's extension
  // (an object named "" gives ".obj", which has no extension as a path).
  const std::string extension = tarvolen::MeshExtension(settings.format);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "in.sym") continue;
    if (!name.ends_with(extension)) std::abort();
    std::ifstream f(e.path(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    CheckMeshFile(*settings.format, file);
    std::filesystem::remove_all(e.path());
  }
  return 0;
}
