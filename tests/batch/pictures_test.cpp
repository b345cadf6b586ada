// sym2asc -t png and --catalog: pictures named and framed as the options
// say, the catalogue's files, and the options' mistakes.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "batch/catalog/catalog.hpp"
#include "batch/catalog/catalog_files.hpp"
#include "batch/options.hpp"
#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using nlohmann::json;

namespace {

struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  bool drawn(unsigned x, unsigned y) const { return rgba[(y * width + x) * 4 + 3] != 0; }
};

// The PNG file at `path`, decoded; width 0 when it is not one.
Image Decode(const std::string& path) {
  Image img;
  const std::string bytes = read_file(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return img;
  image.format = PNG_FORMAT_RGBA;
  img.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.rgba.data(), 0, nullptr)) return img;
  img.width = image.width;
  img.height = image.height;
  return img;
}

// Groups of drawn pixels that touch (4-neighbours).
int Islands(Image img) {
  int islands = 0;
  for (unsigned start = 0; start < img.width * img.height; ++start) {
    if (!img.drawn(start % img.width, start / img.width)) continue;
    ++islands;
    std::vector<unsigned> todo{start};
    while (!todo.empty()) {
      const unsigned p = todo.back();
      todo.pop_back();
      const unsigned x = p % img.width, y = p / img.width;
      if (!img.drawn(x, y)) continue;
      img.rgba[p * 4 + 3] = 0;
      if (x > 0) todo.push_back(p - 1);
      if (x + 1 < img.width) todo.push_back(p + 1);
      if (y > 0) todo.push_back(p - img.width);
      if (y + 1 < img.height) todo.push_back(p + img.width);
    }
  }
  return islands;
}

std::string Cube(const std::string& name, int x) {
  const auto v = [&](int n, int dx, int y, int z) {
    return "(" + std::to_string(n) + " " + std::to_string(x + dx) + " " + std::to_string(y) + " " +
           std::to_string(z) + (n < 8 ? ") " : ")");
  };
  return ":name \"" + name + "\" :body POLYHEDRON :description a 8 b 12 :numbered-vertices (" + v(1, 0, 0, 0) +
         v(2, 1, 0, 0) + v(3, 1, 1, 0) + v(4, 0, 1, 0) + v(5, 0, 0, 1) + v(6, 1, 0, 1) + v(7, 1, 1, 1) +
         v(8, 0, 1, 1) +
         ") :numbered-faces-by-vertex ((1 1 3 2) (2 1 4 3) (3 5 6 7) (4 5 7 8) (5 1 2 6) (6 1 6 5) (7 2 3 7) "
         "(8 2 7 6) (9 3 4 8) (10 3 8 7) (11 4 1 5) (12 4 5 8)))\n";
}

}  // namespace

TEST(PngFormat, EachObjectGetsAPictureOfTheSizeAsked) {
  InTempDir tmp;
  const Sym2ascResult r = Sym2asc({"-q", "-t", "png", "--size", "64", TARVOLEN_SOURCE_DIR "/examples/scene.sym"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"TOP.png", "LEG.png", "LAMP-SHADE.png"}) {
    const Image img = Decode(name);
    ASSERT_EQ(img.width, 64u) << name;
    EXPECT_EQ(img.height, 64u);
    EXPECT_EQ(Islands(img), 1) << name << ": one object, drawn whole";
    EXPECT_FALSE(img.drawn(0, 0)) << name << ": the margin is transparent";
  }
}

TEST(PngFormat, SinglePictureFramesEveryObjectOfEveryFile) {
  InTempDir tmp;
  write_file("a.sym", Cube("A", 0));
  write_file("b.sym", Cube("B", 3));
  // The name's extension picks the format.
  const Sym2ascResult r = Sym2asc({"-q", "-s", "both.png", "--size", "128", "a.sym", "b.sym"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Image img = Decode("both.png");
  ASSERT_EQ(img.width, 128u);
  // Two cubes apart, each whole: had each object fitted the picture on its
  // own, the second would cover the first.
  EXPECT_EQ(Islands(img), 2);
}

TEST(PngFormat, OptionMistakesAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"-t", "png", "--size", "8", "x.sym"}, "--size takes a number of pixels from 16 to 8192, not '8'"},
      {{"-t", "png", "--size", "9000", "x.sym"}, "not '9000'"},
      {{"-t", "png", "--size", "8193", "x.sym"}, "not '8193'"},  // one past the largest
      {{"-t", "png", "--size", "15", "x.sym"}, "not '15'"},      // one below the smallest
      {{"-t", "png", "--size", "64px", "x.sym"}, "not '64px'"},
      {{"-t", "png", "--size", "-64", "x.sym"}, "not '-64'"},
      {{"--size", "64", "x.sym"}, "--size goes with -t png or --catalog"},
      {{"-t", "obj", "-s", "a.png", "x.sym"}, "--format obj writes .obj files, but --single a.png names a .png file"},
      {{"--catalog", "d", "-s", "a.obj", "x.sym"}, "--catalog links each card to its object's own file"},
      {{"--catalog", "d", "-f", "x.sym"}, "--catalog alone writes only the catalogue"},
      {{"--catalog", "", "x.sym"}, "--catalog needs a directory"},
      {{"-t", "png", "--up", "w", "x.sym"}, "--up takes the axis that points up: x, y or z, not 'w'"},
      {{"--up", "y", "x.sym"}, "--up goes with -t (every format but asc, whose files keep the coordinates as they stand) or --catalog"},
      {{"-t", "png", "-j", "0", "x.sym"}, "--jobs takes a number of threads from 1 to 256, not '0'"},
      {{"-t", "png", "--jobs", "257", "x.sym"}, "not '257'"},
      {{"-t", "png", "-j", "2x", "x.sym"}, "not '2x'"},
      {{"-t", "obj", "-j", "2", "x.sym"}, "--jobs goes with -t png or --catalog"},
  };
  for (const auto& row : rows) {
    const Sym2ascResult r = Sym2asc(row.args);
    EXPECT_EQ(r.status, 2) << row.args[0] << " " << row.args[1];
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
}

TEST(Catalog, PagePicturesAndInfoDocumentForEveryObject) {
  InTempDir tmp;
  write_file("scene.sym", read_file(TARVOLEN_SOURCE_DIR "/examples/scene.sym"));
  write_file("odd.sym", Cube("<script>&x", 0));
  const Sym2ascResult r = Sym2asc({"--catalog", "cat", "--size", "32", "scene.sym", "missing.sym", "odd.sym"});
  EXPECT_EQ(r.status, 1);  // missing.sym
  EXPECT_NE(r.err.find("sym2asc: missing.sym: cannot read: No such file or directory\n"), std::string::npos);
  EXPECT_NE(r.err.find("sym2asc: 4 objects from 2 of 3 files catalogued: cat/index.html; 1 gave no object (in missing.sym)\n"), std::string::npos)
      << r.err;

  // info.json is the --info --json document of the same FILEs.
  EXPECT_EQ(read_file("cat/info.json"), Sym2asc({"--info", "--json", "scene.sym", "missing.sym", "odd.sym"}).out);
  EXPECT_NO_THROW(json::parse(read_file("cat/info.json")));

  // A picture per POLYHEDRON, numbered by FILE and object.
  for (const char* p : {"1-1.png", "1-2.png", "1-3.png", "3-1.png"})
    EXPECT_EQ(Decode(std::string("cat/pictures/") + p).width, 32u) << p;
  EXPECT_FALSE(std::filesystem::exists("cat/pictures/2-1.png"));

  const std::string page = read_file("cat/index.html");
  EXPECT_NE(page.find("<p class=\"summary\" id=\"summary\">4 objects in 3 files, 0 problems"), std::string::npos);
  EXPECT_NE(page.find("<h3 class=\"name\">&lt;script&gt;&amp;x</h3>"), std::string::npos);
  EXPECT_EQ(page.find("<script>&x"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"error\">cannot read: No such file or directory</p>"), std::string::npos);
  EXPECT_NE(page.find("Other bodies: GROUP \xE2\x80\x9C" "DESK-SCENE\xE2\x80\x9D (line 4)"), std::string::npos);
  // Nothing of the catalogue's own making is left aside.
  for (const auto& e : std::filesystem::recursive_directory_iterator("cat"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(Catalog, DirectoryThatIsAFileIsRefused) {
  InTempDir tmp;
  write_file("cat", "not a directory");
  write_file("a.sym", Cube("A", 0));
  const Sym2ascResult r = Sym2asc({"--catalog", "cat", "a.sym"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sym2asc: cat: Not a directory\n");
  EXPECT_EQ(read_file("cat"), "not a directory");
}

// Coordinates at and past a float's limits: every picture is drawn (the
// sanitizer builds check that no value past an int's range is cast), each
// object's own and all of them together.
TEST(PngFormat, CoordinatesNearTheFloatLimitsAreDrawnSafely) {
  InTempDir tmp;
  write_file("far.sym", read_file(TARVOLEN_SOURCE_DIR "/tests/fixtures/float-limits.sym"));
  const Sym2ascResult each = Sym2asc({"-q", "-t", "png", "--size", "64", "far.sym"});
  EXPECT_EQ(each.status, 0) << each.err;
  EXPECT_EQ(Decode("FAR.png").width, 64u);
  EXPECT_EQ(Decode("NEAR.png").width, 64u);
  const Sym2ascResult all = Sym2asc({"-q", "-s", "all.png", "--size", "64", "far.sym"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(Decode("all.png").width, 64u);
}

// Names from the input stay text in the page: no quote of theirs closes an
// attribute, no markup of theirs opens an element.
TEST(Catalog, NamesCannotLeaveTheirAttributeOrElement) {
  InTempDir tmp;
  write_file("a.sym", Cube("x\"/onmouseover=alert(1)//", 0) + Cube("<b>a'b</b>", 1));
  const Sym2ascResult r = Sym2asc({"-q", "--catalog", "cat", "--size", "16", "a.sym"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string page = read_file("cat/index.html");
  EXPECT_NE(page.find("data-name=\"x&quot;/onmouseover=alert(1)//\""), std::string::npos);
  EXPECT_EQ(page.find("x\"/onmouseover"), std::string::npos);
  EXPECT_NE(page.find("data-name=\"&lt;b&gt;a&#39;b&lt;/b&gt;\""), std::string::npos);
  EXPECT_EQ(page.find("<b>a"), std::string::npos);
}

namespace {

// A post ten times as long along axis `along` (0 x, 1 y, 2 z) as it is
// wide: a box of 12 faces, outward.
std::string Post(int along) {
  std::string vertices;
  for (int n = 1; n <= 8; ++n) {
    int c[3] = {(n - 1) & 1, ((n - 1) >> 1) & 1, ((n - 1) >> 2) & 1};
    c[along] *= 10;
    vertices += "(" + std::to_string(n) + " " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                std::to_string(c[2]) + (n < 8 ? ") " : "))");
  }
  // Vertex n has bits x, y, z: 1 (000) 2 (100) 3 (010) 4 (110) 5 (001) 6 (101) 7 (011) 8 (111).
  return ":name \"POST\" :body POLYHEDRON :description a 8 b 12 :numbered-vertices (" + vertices +
         " :numbered-faces-by-vertex ((1 1 3 4) (2 1 4 2) (3 5 6 8) (4 5 8 7) (5 1 2 6) (6 1 6 5) (7 3 7 8) "
         "(8 3 8 4) (9 1 5 7) (10 1 7 3) (11 2 4 8) (12 2 8 6)))\n";
}

// The drawn pixels' extent: width over height.
double Aspect(const Image& img) {
  unsigned x0 = img.width, x1 = 0, y0 = img.height, y1 = 0;
  for (unsigned y = 0; y < img.height; ++y)
    for (unsigned x = 0; x < img.width; ++x)
      if (img.drawn(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  return x1 < x0 ? 0 : double(x1 - x0 + 1) / double(y1 - y0 + 1);
}

}  // namespace

// --up names the axis that points up: a post along it stands upright in
// its picture (and in the catalogue's), and lies otherwise.
TEST(PngFormat, UpDrawsItsAxisUpwards) {
  for (int along = 0; along < 3; ++along) {
    InTempDir tmp;
    write_file("post.sym", Post(along));
    const std::string axis(1, static_cast<char>('x' + along));
    ASSERT_EQ(Sym2asc({"-q", "-t", "png", "--size", "128", "--up", axis, "post.sym"}).status, 0);
    EXPECT_LT(Aspect(Decode("POST.png")), 0.5) << "--up " << axis << ": the post does not stand";
    ASSERT_EQ(Sym2asc({"-q", "--catalog", "cat", "--size", "128", "--up", axis, "post.sym"}).status, 0);
    EXPECT_LT(Aspect(Decode("cat/pictures/1-1.png")), 0.5) << "catalogue, --up " << axis;
    // Another axis up: the post lies across the picture.
    const std::string other(1, static_cast<char>('x' + (along + 1) % 3));
    ASSERT_EQ(Sym2asc({"-q", "-f", "-t", "png", "--size", "128", "--up", other, "post.sym"}).status, 0);
    EXPECT_GT(Aspect(Decode("POST.png")), 1.0) << "post along " << axis << ", --up " << other;
  }
}

// glTF is Y-up: --up z and --up x add a root node that turns that axis to
// +Y, --up y needs none, and without --up the data are as they are; in a
// file of its own and in a single file alike.
TEST(GltfFormat, UpAddsARootNodeTurningThatAxisToY) {
  InTempDir tmp;
  write_file("post.sym", Post(2));
  const double h = std::sqrt(0.5);
  const struct {
    std::vector<std::string> up;
    std::vector<double> rotation;  // empty: no root node
  } rows[] = {{{}, {}}, {{"--up", "y"}, {}}, {{"--up", "z"}, {-h, 0, 0, h}}, {{"--up", "x"}, {0, 0, h, h}}};
  for (const std::string single : {"", "all.gltf"})
  for (const auto& row : rows) {
    SCOPED_TRACE(single.empty() ? "a file per object" : "-s " + single);
    std::vector<std::string> args{"-q", "-f", "-t", "gltf"};
    if (!single.empty()) args.insert(args.end(), {"-s", single});
    args.insert(args.end(), row.up.begin(), row.up.end());
    args.push_back("post.sym");
    ASSERT_EQ(Sym2asc(args).status, 0);
    const json doc = json::parse(read_file(single.empty() ? "POST.gltf" : single));
    const json& scene = doc["scenes"][0]["nodes"];
    ASSERT_EQ(scene.size(), 1u);
    const json& top = doc["nodes"][scene[0].get<int>()];
    if (row.rotation.empty()) {
      EXPECT_FALSE(top.contains("rotation"));
      EXPECT_TRUE(top.contains("mesh"));
      continue;
    }
    ASSERT_EQ(top["rotation"].size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(top["rotation"][k].get<double>(), row.rotation[k], 1e-9);
    ASSERT_EQ(top["children"].size(), 1u);
    EXPECT_EQ(doc["nodes"][top["children"][0].get<int>()]["name"], "POST");
  }
}

// -t or -o with --catalog: the FILEs are converted and catalogued in one
// pass. The catalogue is the one --catalog alone makes, but for a link on
// each card to its object's file (relative to the page, percent-encoded)
// and that file in info.json.
TEST(Catalog, ConvertingRunCataloguesInTheSamePassAndLinksEachCard) {
  InTempDir tmp;
  write_file("a.sym", Cube("a#b%c", 0) + Cube("D", 2));
  write_file("b.sym", Cube("E", 4));
  std::filesystem::create_directory("out");
  ASSERT_EQ(Sym2asc({"-q", "--catalog", "alone", "--size", "32", "a.sym", "b.sym"}).status, 0);
  const Sym2ascResult r = Sym2asc({"-q", "-t", "obj", "-o", "out", "--catalog", "both", "--size", "32", "a.sym", "b.sym"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"a#b%c.obj", "D.obj", "E.obj"}) EXPECT_TRUE(exists(std::string("out/") + f)) << f;
  for (const char* p : {"1-1.png", "1-2.png", "2-1.png"})
    EXPECT_EQ(read_file(std::string("both/pictures/") + p), read_file(std::string("alone/pictures/") + p)) << p;
  json alone = json::parse(read_file("alone/info.json")), both = json::parse(read_file("both/info.json"));
  EXPECT_EQ(both["files"][0]["objects"][0]["output"], "out/a#b%c.obj");
  for (auto& f : both["files"])
    for (auto& o : f["objects"]) o.erase("output");
  EXPECT_EQ(both, alone);
  const std::string page = read_file("both/index.html");
  for (const char* link : {"<a class=\"output\" href=\"../out/a%23b%25c.obj\">out/a#b%c.obj</a>",
                           "<a class=\"output\" href=\"../out/D.obj\">out/D.obj</a>",
                           "<a class=\"output\" href=\"../out/E.obj\">out/E.obj</a>"})
    EXPECT_NE(page.find(link), std::string::npos) << link;
  EXPECT_EQ(read_file("alone/index.html").find("class=\"output\""), std::string::npos);
}

// A file's picture is the one made for the next file of the same size,
// emptied: each object's picture is the same whatever was drawn before it.
TEST(PngFormat, EachPictureIsTheSameWhateverWasDrawnBefore) {
  InTempDir tmp;
  write_file("both.sym", Post(0) + Cube("CUBE", 3));
  write_file("alone.sym", Cube("CUBE", 3));
  // The picture kept from a run of another size is not taken: a new one.
  ASSERT_EQ(Sym2asc({"-q", "-t", "png", "--size", "32", "-o", ".", "alone.sym"}).status, 0);
  ASSERT_EQ(Sym2asc({"-q", "-f", "-t", "png", "--size", "64", "-o", ".", "alone.sym"}).status, 0);
  const std::string fresh = read_file("CUBE.png");
  // The cube's picture is the post's, emptied.
  ASSERT_EQ(Sym2asc({"-q", "-f", "-t", "png", "--size", "64", "-o", ".", "both.sym"}).status, 0);
  EXPECT_EQ(read_file("CUBE.png"), fresh);
  EXPECT_EQ(Islands(Decode("CUBE.png")), 1);
}

// A wavy sheet of n x n vertices: 2 (n - 1)^2 faces.
static std::string Sheet(const std::string& name, int n) {
  std::string text = ":name \"" + name + "\" :body POLYHEDRON :numbered-vertices (";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      text += "(" + std::to_string(y * n + x + 1) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
              std::to_string(std::sin(x * 0.2) * std::cos(y * 0.1) * 5) + ")";
  text += ") :numbered-faces-by-vertex (";
  int f = 0;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const int v = y * n + x + 1;
      for (const auto& t : {std::array<int, 3>{v, v + 1, v + n + 1}, std::array<int, 3>{v, v + n + 1, v + n}})
        text += "(" + std::to_string(++f) + " " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
                std::to_string(t[2]) + ")";
    }
  return text + "))\n";
}

// Pictures drawn on any number of threads are the same files: each
// object's, one of every object, and the catalogue's; an object of more
// faces than wait for a worker among them.
TEST(PngFormat, PicturesAreTheSameBytesWhateverTheThreads) {
  InTempDir tmp;
  write_file("scene.sym", read_file(TARVOLEN_SOURCE_DIR "/examples/scene.sym") + Post(0) + Sheet("SHEET", 186) +
                              Cube("CUBE", 3));
  std::map<std::string, std::string> first;
  for (const char* jobs : {"1", "3", "8"}) {
    const std::string dir = std::string("j") + jobs;
    std::filesystem::create_directory(dir);
    ASSERT_EQ(Sym2asc({"-q", "-t", "png", "--size", "200", "-j", jobs, "-o", dir, "scene.sym"}).status, 0);
    ASSERT_EQ(Sym2asc({"-q", "-s", dir + "/all.png", "--size", "300", "-j", jobs, "scene.sym"}).status, 0);
    ASSERT_EQ(Sym2asc({"-q", "--catalog", dir + "/cat", "--size", "130", "-j", jobs, "scene.sym"}).status, 0);
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.path().extension() == ".png")
        files[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path().string());
    EXPECT_GE(files.size(), 11u) << jobs;  // 5 objects, the single picture, 5 cards
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << jobs << " threads";
  }
}

// Every file under `dir`, by its path within it.
std::map<std::string, std::string> FilesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path().string());
  return files;
}

// Pictures are drawn and encoded on workers while the next objects are
// read, and the writer waits for each one's bytes in turn, the catalogue
// each card for its picture: many small objects, again and again, on 2
// and 3 workers, give the files, the catalogue (alone, and made by a
// conversion) and the messages, in order, of one thread.
TEST(PngFormat, PicturesMadeOnWorkersComeOutInOrderUnderRepetition) {
  InTempDir tmp;
  std::string many;
  for (int i = 0; i < 40; ++i) many += i % 3 ? Cube("C" + std::to_string(i), i) : Post(i % 3);
  write_file("many.sym", many);
  std::filesystem::create_directory("one");
  const Sym2ascResult alone = Sym2asc({"-t", "png", "--size", "48", "-j", "1", "-o", "one", "many.sym"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(Sym2asc({"-q", "--catalog", "one/cat", "--size", "48", "-j", "1", "many.sym"}).status, 0);
  std::filesystem::create_directory("one/obj");
  ASSERT_EQ(
      Sym2asc({"-q", "-t", "obj", "-o", "one/obj", "--catalog", "one/obj/cat", "--size", "48", "-j", "1", "many.sym"})
          .status,
      0);
  const auto catalogue = FilesUnder("one/cat"), converted = FilesUnder("one/obj");
  ASSERT_EQ(catalogue.size(), 3u + 2 * 40u);  // the page, info.json, view.js, a picture and its view's data per object
  for (int round = 0; round < 8; ++round) {
    const std::string dir = "r" + std::to_string(round), jobs = round % 2 ? "3" : "2";
    std::filesystem::create_directory(dir);
    const Sym2ascResult r = Sym2asc({"-t", "png", "--size", "48", "-j", jobs, "-o", dir, "many.sym"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The outputs' names, as shown, are under the round's directory.
    const auto in_round = [&](std::string text) {
      for (std::size_t at; (at = text.find("one/")) != std::string::npos;) text.replace(at, 4, dir + "/");
      return text;
    };
    EXPECT_EQ(r.out, in_round(alone.out)) << "round " << round;
    for (const auto& e : std::filesystem::directory_iterator("one")) {
      if (e.is_regular_file()) {
        ASSERT_EQ(read_file(dir + "/" + e.path().filename().string()), read_file(e.path().string()))
            << "round " << round << ": " << e.path();
      }
    }
    ASSERT_EQ(Sym2asc({"-q", "--catalog", dir + "/cat", "--size", "48", "-j", jobs, "many.sym"}).status, 0);
    EXPECT_EQ(FilesUnder(dir + "/cat"), catalogue) << "round " << round;
    std::filesystem::create_directory(dir + "/obj");
    ASSERT_EQ(Sym2asc({"-q", "-t", "obj", "-o", dir + "/obj", "--catalog", dir + "/obj/cat", "--size", "48", "-j",
                       jobs, "many.sym"})
                  .status,
              0);
    auto expected = converted;
    for (auto& [name, text] : expected) text = in_round(text);
    EXPECT_EQ(FilesUnder(dir + "/obj"), expected) << "round " << round;
  }
}

// A card links only to a file that is there: an object kept under -n links
// to the file kept in its place, one that the input cut short (not kept)
// to none.
TEST(Catalog, ConvertingRunLinksOnlyFilesThatAreThere) {
  InTempDir tmp;
  write_file("a.sym", Cube("OLD", 0) + Cube("NEW", 2) + ":name \"CUT\" :body POLYHEDRON :description a 8 b 12 "
                                                       ":numbered-vertices ((1 0 0 0) (2 1 0 0)");
  std::filesystem::create_directory("out");
  write_file("out/OLD.obj", "mine\n");
  const Sym2ascResult r = Sym2asc({"-q", "-n", "-t", "obj", "-o", "out", "--catalog", "cat", "--size", "32", "a.sym"});
  EXPECT_EQ(r.status, 1);  // the cut object
  const json info = json::parse(read_file("cat/info.json"));
  const json& objects = info["files"][0]["objects"];
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]["output"], "out/OLD.obj");
  EXPECT_EQ(read_file("out/OLD.obj"), "mine\n");
  EXPECT_EQ(objects[1]["output"], "out/NEW.obj");
  EXPECT_FALSE(objects[2].contains("output")) << objects[2].dump();
  EXPECT_FALSE(exists("out/CUT.obj"));
}

// What may be replaced by a catalogue: only what a catalogue holds, its
// pictures named F-O.png and its 3D views' data F-O.js, with digits alone.
TEST(Catalog, OnlyACataloguesOwnFilesMayBeReplaced) {
  InTempDir tmp;
  const struct {
    std::vector<std::string> files;
    bool ours;
  } cases[] = {
      {{"info.json", "pictures/1-1.png", "pictures/12-304.png"}, true},
      {{"view.js", "geometry/1-1.js", "geometry/12-304.js", "pictures/1-1.png"}, true},
      {{"pictures/1-x.png"}, false},
      {{"geometry/1-1.png"}, false},
      {{"geometry/x.js"}, false},
      {{"pictures/a-1.png"}, false},
      {{"pictures/1-1.jpg"}, false},
      {{"notes.txt"}, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("cat");
    std::filesystem::create_directories("cat/pictures");
    std::filesystem::create_directories("cat/geometry");
    for (const std::string& f : c.files) write_file("cat/" + f, "x");
    EXPECT_EQ(tarvolen::NotOurs("cat").empty(), c.ours) << c.files.front();
  }
}

// A file put into the catalogue's folder while the catalogue is made is
// not the catalogue's to remove: the folder is left as it is, and told.
TEST(Catalog, AFilePutIntoTheFolderDuringTheRunIsKept) {
  InTempDir tmp;
  write_file("a.sym", Cube("A", 0));
  ASSERT_EQ(Sym2asc({"-q", "--catalog", "cat", "a.sym"}).status, 0);
  const tarvolen::BatchOptions o = tarvolen::ParseBatchOptions({"-q", "--catalog", "cat", "a.sym"});
  std::ostringstream err;
  tarvolen::CatalogRun run(o, err, nullptr);
  ASSERT_TRUE(run.begin()) << err.str();
  write_file("cat/notes.txt", "mine");
  EXPECT_EQ(run.finish(), 1);
  EXPECT_EQ(read_file("cat/notes.txt"), "mine");
  EXPECT_TRUE(exists("cat/index.html"));
  EXPECT_NE(err.str().find("holds notes.txt, which no catalogue of sym2asc holds"), std::string::npos) << err.str();
}

// The page says which axis its pictures show up, and how to name another.
TEST(Catalog, ThePageSaysWhichAxisIsUp) {
  InTempDir tmp;
  write_file("a.sym", Cube("A", 0));
  ASSERT_EQ(Sym2asc({"-q", "--catalog", "plain", "a.sym"}).status, 0);
  EXPECT_NE(read_file("plain/index.html").find("<p class=\"up\">Pictures drawn with Z up (the default; if the objects "
                                               "lie on their side, catalogue again with --up x or --up y"),
            std::string::npos);
  ASSERT_EQ(Sym2asc({"-q", "--catalog", "y", "--up", "y", "a.sym"}).status, 0);
  EXPECT_NE(read_file("y/index.html").find("<p class=\"up\">Pictures drawn with Y up (--up y).</p>"), std::string::npos);
}

// FILEs that give no card (empty, not text) fail the catalogue's run and
// are named, as a conversion names them; under -q too.
TEST(Catalog, FilesThatGaveNoObjectAreNamedAndFailTheRun) {
  InTempDir tmp;
  write_file("a.sym", Cube("A", 0));
  write_file("empty.sym", "");
  write_file("binary.sym", std::string("\0\1\2\3", 4));
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args{"--catalog", quiet ? "q" : "cat", "a.sym", "empty.sym", "binary.sym"};
    if (quiet) args.insert(args.begin(), "-q");
    const Sym2ascResult r = Sym2asc(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("catalogued: " + std::string(quiet ? "q" : "cat") +
                         "/index.html; 2 gave no object (in empty.sym and binary.sym)\n"),
              std::string::npos)
        << r.err;
  }
  const Sym2ascResult info = Sym2asc({"--info", "a.sym", "empty.sym", "binary.sym"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, "sym2asc: 3 files, 1 object, 2 problems; 2 gave no object (in empty.sym and binary.sym)\n");
}
