// The mesh formats: faces that cannot be written, counts that differ from the
// description, and several objects in one file. Each row gives the warnings
// and the whole file expected.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "batch/batch.hpp"
#include "convert/formats/format_table.hpp"
#include "convert/formats/mesh_writer.hpp"
#include "support/format_check.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

// An object with the worked example's four vertices, its description and
// face list as given.
std::string Box(const std::string& name, const std::string& counts, const std::string& faces) {
  return ":name \"" + name + "\" :body POLYHEDRON :description " + counts +
         " :numbered-vertices ((1 0 0 0) (2 1.5 0 0) (3 1.5 2 0) (4 0 2 -0.25)) "
         ":numbered-faces-by-vertex (" + faces + ") ";
}

const std::string kPlyHead =
    "ply\nformat ascii 1.0\ncomment written by tarvolen%R\n"
    "element vertex %V\nproperty double x\nproperty double y\nproperty double z\n"
    "element face %F\nproperty list uchar int vertex_indices\nend_header\n";

// kPlyHead with its counts, one space before each (meshio reads no other),
// and the comment line taking up the room that 20 digits each would need:
// the header is the same length whatever the counts, so that it can be
// written again once they are known.
std::string PlyHead(int vertices, int faces) {
  std::string h = kPlyHead;
  const std::string v = std::to_string(vertices), f = std::to_string(faces);
  h.replace(h.find("%V"), 2, v);
  h.replace(h.find("%F"), 2, f);
  h.replace(h.find("%R"), 2, std::string(40 - v.size() - f.size(), ' '));
  return h;
}

const std::string kBoxVertices = "0 0 0\n1.5 0 0\n1.5 2 0\n0 2 -0.25\n";

}  // namespace

TEST(MeshFormats, FacesAndCountsTable) {
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> args;
    std::string file;  // the file written
    std::string warnings;
    std::string content;
  } rows[] = {
      {"faces outside the object's vertices are left out",
       Box("BOX", "a 4 b 4", "(1 1 2 3) (2 1 3 9) (3 0 2 3) (4 1 2 4)))"), {"-t", "obj"}, "BOX.obj",
       "sym2asc: in.sym:1: BOX: 2 faces left out: vertex index outside 0..3\n",
       "o BOX\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 -0.25\nf 1 2 3\nf 1 2 4\n"},
      {"declared counts that differ: told, the listed data written",
       Box("BOX", "a 8 b (5", "(1 1 2 3) (2 1 3 4)))"), {"-t", "ply-ascii"}, "BOX.ply",
       "sym2asc: in.sym:1: BOX: 4 vertices listed, 8 declared\n"
       "sym2asc: in.sym:1: BOX: 2 faces listed, 5 declared\n",
       PlyHead(4, 2) + kBoxVertices + "3 0 1 2\n3 0 2 3\n"},
      {"no face left: a mesh of vertices only", Box("P", "a 4 b 1", "(1 0 1 2)))"), {"-t", "ply-ascii"},
       "P.ply", "sym2asc: in.sym:1: P: 1 face left out: vertex index outside 0..3\n", PlyHead(4, 0) + kBoxVertices},
      {"declared zero vertices", Box("Z", "a 0 b 1", "(1 1 2 3)))"), {"-t", "obj"}, "Z.obj",
       "sym2asc: in.sym:1: Z: 4 vertices listed, 0 declared\n",
       "o Z\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 -0.25\nf 1 2 3\n"},
      // The .asc text is written as read; the same problems are told.
      {".asc: faces outside, counts that differ, a coordinate beyond a double",
       ":name \"BOX\" :body POLYHEDRON :description a 8 b (5 :numbered-vertices ((1 0 0 0) (2 1.5 0 0) "
       "(3 1.5 2 0) (4 0 2 1e400)) :numbered-faces-by-vertex ((1 1 2 3) (2 1 3 9))) ",
       {}, "BOX.asc",
       "sym2asc: in.sym:1: BOX: 1 face written as read: vertex index outside 0..3\n"
       "sym2asc: in.sym:1: BOX: 4 vertices listed, 8 declared\n"
       "sym2asc: in.sym:1: BOX: 2 faces listed, 5 declared\n"
       "sym2asc: in.sym:1: BOX: 1 coordinate beyond the range of a double\n",
       "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\nNamed object: \"BOX\"\r\n"
       "Tri-mesh, Vertices: 8     Faces: 5\r\nVertex list:\r\n"
       "Vertex 0:  X: 0     Y: 0     Z: 0\r\nVertex 1:  X: 1.5     Y: 0     Z: 0\r\n"
       "Vertex 2:  X: 1.5     Y: 2     Z: 0\r\nVertex 3:  X: 0     Y: 2     Z: inf\r\n"
       "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\nFace 1:    A:0 B:2 C:8 AB:1 BC:1 CA:1\r\n"},
      {"a coordinate beyond a double in a mesh format: the largest one, told",
       ":name \"C\" :body POLYHEDRON :description a 4 b 1 :numbered-vertices ((1 0 0 0) (2 1.5 0 0) "
       "(3 1.5 2 0) (4 0 2 -1e999)) :numbered-faces-by-vertex ((1 1 2 3))) ",
       {"-t", "obj"}, "C.obj", "sym2asc: in.sym:1: C: 1 coordinate beyond the range of a double\n",
       "o C\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 -1.7976931348623157e+308\nf 1 2 3\n"},
      {"several objects in one OBJ: indices count across the file",
       Box("A", "a 4 b 1", "(1 1 2 3)))") + Box("B", "a 4 b 1", "(1 2 3 4)))"), {"-t", "obj", "-s", "all.obj"},
       "all.obj", "",
       "o A\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 -0.25\nf 1 2 3\n"
       "o B\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 -0.25\nf 6 7 8\n"},
      {"several objects in one PLY: merged into one mesh",
       Box("A", "a 4 b 1", "(1 1 2 3)))") + Box("B", "a 4 b 1", "(1 2 3 4)))"), {"-t", "ply-ascii", "-s", "all.ply"},
       "all.ply", "", PlyHead(8, 2) + kBoxVertices + kBoxVertices + "3 0 1 2\n3 5 6 7\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    InTempDir tmp;
    write_file("in.sym", r.input);
    std::vector<std::string> args = r.args;
    args.push_back("in.sym");
    std::ostringstream out, err;
    EXPECT_EQ(tarvolen::sym2asc(args, out, err), 0);  // warnings leave the status alone
    // The summary line closes standard error.
    std::string told = err.str();
    const std::size_t summary = told.rfind("sym2asc: 1 file read, ");
    ASSERT_NE(summary, std::string::npos) << told;
    told.resize(summary);
    EXPECT_EQ(told, r.warnings);
    if (!r.content.empty()) {
      EXPECT_EQ(read_file(r.file), r.content);
    }
  }
}

TEST(MeshFormats, BinaryFilesHaveTheirCountsPatchedIn) {
  InTempDir tmp;
  write_file("in.sym", Box("A", "a 4 b 2", "(1 1 2 3) (2 1 3 4)))") + Box("B", "a 4 b 1", "(1 2 3 4)))"));
  std::ostringstream out, err;
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "stl", "-s", "all.stl", "in.sym"}, out, err), 0);
  const std::string stl = read_file("all.stl");
  ASSERT_EQ(stl.size(), 84u + 3 * 50);  // header, count, three triangles
  EXPECT_NE(stl.compare(0, 5, "solid"), 0);  // never taken for ASCII STL
  EXPECT_EQ(stl.substr(80, 4), std::string("\x03\0\0\0", 4));
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "ply", "-s", "all.ply", "in.sym"}, out, err), 0);
  const std::string ply = read_file("all.ply");
  EXPECT_NE(ply.find("\nelement vertex 8\n"), std::string::npos);
  EXPECT_NE(ply.find("\nelement face 3\n"), std::string::npos);
  EXPECT_EQ(ply.find("  \n", ply.find("element")), std::string::npos) << "blanks after the comment line";
  const std::size_t body = ply.find("end_header\n") + 11;
  EXPECT_EQ(ply.size() - body, 8u * 12 + 3 * 13);  // float x, y, z; uchar 3 + three ints
}

// A binary PLY whose first data byte is 0x0A, the byte of a line's end
// (the first x is the float 0x3F80000A): the header ends at "end_header\n"
// and the data follow at once, as PLY has it. (assimp takes that byte for
// part of the header's end, and misreads the file: its fault, said in the
// README; meshio and Blender read it.)
TEST(MeshFormats, APlyWhoseDataBeginWithALineEndIsReadAsWritten) {
  InTempDir tmp;
  write_file("in.sym", ":name \"NL\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices "
                       "((1 1.0000011920928955 0 0) (2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3))) ");
  std::ostringstream out, err;
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "ply", "in.sym"}, out, err), 0) << err.str();
  const std::string ply = read_file("NL.ply");
  const std::size_t body = ply.find("end_header\n") + 11;
  ASSERT_EQ(ply.substr(body, 4), std::string("\x0a\x00\x80\x3f", 4));
  EXPECT_EQ(testing_support::CheckPly(ply), "");
  EXPECT_EQ(ply.size() - body, 3u * 12 + 13);
}

// --up turns the data so that their up axis is the format's: +Y for OBJ,
// +Z for PLY and STL, by a quarter turn (worked out by hand for the vertex
// (1, 2, 3)); without --up, or with the format's own axis, nothing turns.
TEST(MeshFormats, UpTurnsTheVerticesToTheFormatsUpAxis) {
  InTempDir tmp;
  write_file("in.sym", ":name \"T\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 1 2 3) "
                       "(2 1.5 2 3) (3 1 2.5 3)) :numbered-faces-by-vertex ((1 1 2 3))) ");
  const struct {
    const char* format;
    const char* up;  // "" for none
    const char* first;  // the first vertex as the file holds it
  } rows[] = {
      {"obj", "", "1 2 3"},       {"obj", "y", "1 2 3"},      {"obj", "z", "1 3 -2"},     {"obj", "x", "-2 1 3"},
      {"ply-ascii", "", "1 2 3"}, {"ply-ascii", "z", "1 2 3"}, {"ply-ascii", "y", "1 -3 2"}, {"ply-ascii", "x", "-3 2 1"},
      {"ply", "y", "1 -3 2"},     {"stl", "x", "-3 2 1"},      {"stl", "", "1 2 3"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args{"-q", "-f", "-t", r.format, "-s", "t.out"};
    if (*r.up) args.insert(args.end(), {"--up", r.up});
    args.push_back("in.sym");
    std::ostringstream out, err;
    ASSERT_EQ(tarvolen::sym2asc(args, out, err), 0) << r.format << " " << r.up << ": " << err.str();
    const std::string data = read_file("t.out");
    std::string first;
    if (std::string(r.format) == "obj") {
      first = data.substr(data.find("\nv ") + 3);
    } else if (std::string(r.format) == "ply-ascii") {
      first = data.substr(data.find("end_header\n") + 11);
    } else {
      // float x, y, z: PLY's first vertex, or STL's first triangle's (after its normal)
      const std::size_t at = std::string(r.format) == "ply" ? data.find("end_header\n") + 11 : 84 + 12;
      float v[3];
      std::memcpy(v, data.data() + at, 12);
      std::ostringstream text;
      text << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
      first = text.str();
    }
    first.resize(first.find('\n'));
    EXPECT_EQ(first, r.first) << r.format << " --up " << r.up;
  }
}

// Found by fuzzing: a name that is not UTF-8 made the glTF writer throw, and
// a coordinate past the range of a double has no text in these formats.
TEST(MeshFormats, NamesAndValuesNoFormatCanHoldAreMadeValid) {
  InTempDir tmp;
  write_file("in.sym", ":name \"A\xff\" :body POLYHEDRON :description a 3 b 1 "
                       ":numbered-vertices ((1 1e999 -1e999 0) (2 1 0 0) (3 0 1 0)) "
                       ":numbered-faces-by-vertex ((1 1 2 3))) ");
  std::ostringstream out, err;
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "gltf", "in.sym"}, out, err), 0) << err.str();
  const std::string gltf = read_file("A\xff.gltf");
  EXPECT_NE(gltf.find("\"name\": \"A\xef\xbf\xbd\""), std::string::npos) << gltf;
  EXPECT_NE(gltf.find("3.4028234663852886e+38"), std::string::npos);  // the largest float
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "obj", "in.sym"}, out, err), 0) << err.str();
  EXPECT_EQ(read_file("A\xff.obj"),
            "o A\xff\nv 1.7976931348623157e+308 -1.7976931348623157e+308 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // An empty name: the file is "_", and so is the mesh in it.
  write_file("empty.sym", ":name \"\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) "
                          "(2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3))) ");
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "obj", "empty.sym"}, out, err), 0) << err.str();
  EXPECT_EQ(read_file("_.obj").substr(0, 4), "o _\n");
  ASSERT_EQ(tarvolen::sym2asc({"-q", "-t", "gltf", "empty.sym"}, out, err), 0) << err.str();
  EXPECT_NE(read_file("_.gltf").find("\"name\": \"_\""), std::string::npos);
}

// PLY's faces (glTF's and GLB's data) wait in memory up to a MiB, past
// that in a temporary file: its failures are named as such, the file is
// tried once, and a short copy back is a failure, never a file with the
// full count patched in.
TEST(MeshFormats, TemporaryFileFailuresAreToldAsSuch) {
  InTempDir tmp;
  std::string faces;
  for (int f = 1; f <= 90000; ++f) faces += "(" + std::to_string(f) + (f < 90000 ? " 1 2 3) " : " 1 2 3)))");
  write_file("in.sym", Box("BOX", "a 4 b 90000", faces));  // 1.2 MB of binary faces
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  const struct {
    const char* format;
    const char* told;
  } kCases[] = {
      {"ply", "BOX.ply: temporary file of its faces in"},
      {"gltf", "BOX.gltf: temporary file of its data in"},
      {"glb", "BOX.glb: temporary file of its data in"},
  };
  for (const auto& c : kCases) {
    ::setenv("TMPDIR", "/nonexistent-tarvolen-tmp", 1);
    std::ostringstream out, err;
    const int status = tarvolen::sym2asc({"-q", "-t", c.format, "in.sym"}, out, err);
    if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    EXPECT_EQ(status, 1) << c.format;
    EXPECT_EQ(err.str(), std::string("sym2asc: in.sym: Unable to write file --> ") + c.told +
                             " /nonexistent-tarvolen-tmp: No such file or directory\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(std::string("BOX.") + c.format)) << c.format;
  }
}

TEST(MeshFormats, CopyOfSpilledFacesFailsOnAReadErrorOrAShortFile) {
  InTempDir tmp;
  tarvolen::OutFile out;
  ASSERT_TRUE(out.open_new("out.bin"));
  // A stream open for writing only: every read fails.
  std::FILE* write_only = std::fopen("faces", "wb");
  ASSERT_NE(write_only, nullptr);
  ASSERT_EQ(std::fwrite("0123456789", 1, 10, write_only), 10u);
  std::fflush(write_only);
  EXPECT_NE(tarvolen::CopySpilledBytes(write_only, 10, out), 0);
  std::fclose(write_only);
  // Fewer bytes than were spilled.
  std::FILE* f = std::fopen("faces", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(tarvolen::CopySpilledBytes(f, 13, out), EIO);
  EXPECT_EQ(tarvolen::CopySpilledBytes(f, 10, out), 0);
  std::fclose(f);
  EXPECT_TRUE(out.close());
  EXPECT_EQ(read_file("out.bin"), "01234567890123456789");
}

namespace {

// Runs sym2asc with standard output going to `file` (opened to append when
// `append`): the descriptor the process's own stream has.
int WithStdoutTo(const std::string& file, bool append, const std::vector<std::string>& args) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  std::ostringstream out, err;
  const int status = tarvolen::sym2asc(args, out, err);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return status;
}

}  // namespace

// A FILE cut short inside an object, between two whole ones: the single
// file, standard output and /dev/stdout get exactly the bytes of a run
// without that object, in every format; /dev/stdout appends where the
// shell opened it to append.
TEST(MeshFormats, SingleFilesAndStreamsKeepWholeObjectsOnly) {
  InTempDir tmp;
  write_file("a.sym", Box("A", "a 4 b 2", "(1 1 2 3) (2 1 3 4)))"));
  write_file("b.sym", Box("B", "a 4 b 1", "(1 2 3 4)))"));
  // Cut in its face list: vertices and a face of it were written.
  const std::string c = Box("C", "a 4 b 2", "(1 1 2 3) (2 1 3 4)))");
  write_file("cut.sym", c.substr(0, c.find("(2 1 3")));
  for (const tarvolen::FormatInfo& f : tarvolen::Formats()) {
    const char* format = f.name;
    SCOPED_TRACE(format);
    std::ostringstream out, err;
    ASSERT_EQ(tarvolen::sym2asc({"-qf", "-t", format, "-s", "ref", "a.sym", "b.sym"}, out, err), 0);
    const std::string want = read_file("ref");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(tarvolen::sym2asc({"-q", "-f", "-t", format, "-s", "all", "a.sym", "cut.sym", "b.sym"}, out, err), 1);
    EXPECT_EQ(read_file("all"), want) << "the single file";
    EXPECT_EQ(WithStdoutTo("stream", false, {"-q", "-t", format, "-s", "-", "a.sym", "cut.sym", "b.sym"}), 1);
    EXPECT_EQ(read_file("stream"), want) << "standard output";
    write_file("log", "earlier lines\n");
    EXPECT_EQ(WithStdoutTo("log", true, {"-q", "-t", format, "-s", "/dev/stdout", "a.sym", "cut.sym", "b.sym"}), 1);
    EXPECT_EQ(read_file("log"), "earlier lines\n" + want) << "/dev/stdout, appending";
  }
}

// Every format but asc has a check of its files (format_check.hpp, which
// the fuzz target runs over whatever it writes), and a file of two objects
// passes it.
TEST(MeshFormats, EveryFormatHasACheckItsFilesPass) {
  InTempDir tmp;
  write_file("a.sym", Box("A", "a 4 b 2", "(1 1 2 3) (2 1 3 4)))") + Box("B", "a 4 b 1", "(1 2 3 4)))"));
  for (const tarvolen::FormatInfo& f : tarvolen::Formats().subspan(1)) {
    SCOPED_TRACE(f.name);
    const testing_support::FormatCheck* c = testing_support::CheckOf(f.name);
    ASSERT_NE(c, nullptr) << "format_check.hpp has no entry for " << f.name;
    if (!c->check) continue;
    std::ostringstream out, err;
    ASSERT_EQ(tarvolen::sym2asc({"-qf", "-t", f.name, "-s", "all", "a.sym"}, out, err), 0) << err.str();
    EXPECT_EQ(c->check(read_file("all")), "");
  }
}

// PLY's faces move from memory to a temporary file past a MiB: an object
// cut short after that, in the middle of the move, is taken back out of
// the file, and the faces after it are written over it.
TEST(MeshFormats, PlyTakesBackACutObjectWhoseFacesReachedTheTemporaryFile) {
  InTempDir tmp;
  const auto object = [](const std::string& name, int faces, bool cut) {
    std::string list;
    for (int f = 1; f < faces; ++f) list += "(" + std::to_string(f) + (f % 2 ? " 1 2 3) " : " 1 3 4) ");
    list += cut ? "(" + std::to_string(faces) : "(" + std::to_string(faces) + " 1 2 4)))";
    return Box(name, "a 4 b " + std::to_string(faces), list) + "\n";
  };
  // 80,000 faces: 1,040 kB binary, 640 kB as text: the second passes the MiB.
  write_file("a.sym", object("A", 80000, false));
  write_file("b.sym", object("B", 80000, true));
  write_file("c.sym", object("C", 3, false));
  for (const char* format : {"ply", "ply-ascii"}) {
    std::ostringstream out, err;
    EXPECT_EQ(tarvolen::sym2asc({"-q", "-f", "-t", format, "-s", "alone.ply", "a.sym", "c.sym"}, out, err), 0)
        << err.str();
    EXPECT_EQ(tarvolen::sym2asc({"-q", "-f", "-t", format, "-s", "all.ply", "a.sym", "b.sym", "c.sym"}, out, err), 1);
    const std::string alone = read_file("alone.ply");
    EXPECT_GT(alone.size(), 600000u);
    EXPECT_TRUE(read_file("all.ply") == alone) << format << ": the cut object was not taken back";
  }
}

// glTF and GLB keep an object's data in a temporary file past a megabyte:
// an object cut short there is taken back out of it too, and the single
// file is the one its whole objects alone make.
TEST(MeshFormats, GltfTakesBackACutObjectFromItsTemporaryFile) {
  InTempDir tmp;
  const auto object = [](const std::string& name, int n, bool cut) {
    std::string s = ":name \"" + name + "\" :body POLYHEDRON :description (:vertices " + std::to_string(n) +
                    " :faces 2) :numbered-vertices (";
    for (int i = 1; i <= n; ++i)
      s += "(" + std::to_string(i) + " " + std::to_string(i % 97) + ".25 " + std::to_string(i % 89) + " -" +
           std::to_string(i % 83) + (i == n ? "))" : ")") + (i % 8 ? " " : "\n");
    return s + "\n:numbered-faces-by-vertex ((1 1 2 3) " + (cut ? "(2 1 3" : "(2 1 3 4)))\n");
  };
  // 120,000 vertices: 1.44 MB of positions each, past the spool's buffer.
  write_file("a.sym", object("A", 120000, false));
  write_file("b.sym", object("B", 120000, true));
  for (const char* ext : {"glb", "gltf"}) {
    std::ostringstream out, err;
    EXPECT_EQ(tarvolen::sym2asc({"-q", "-s", std::string("alone.") + ext, "a.sym"}, out, err), 0) << err.str();
    EXPECT_EQ(tarvolen::sym2asc({"-q", "-s", std::string("both.") + ext, "a.sym", "b.sym"}, out, err), 1);
    const std::string alone = read_file(std::string("alone.") + ext);
    EXPECT_GT(alone.size(), 1000000u);
    EXPECT_TRUE(read_file(std::string("both.") + ext) == alone) << ext << ": the cut object was not taken back";
  }
}
