// Archive runs: a directory of FILEs and files already there -> the files
// afterwards with their bytes, what standard error says, and the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "batch/batch.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// One object on one line: object k of a file begins at line k. `seed` tells
// objects of one name apart.
std::string Obj(const std::string& name, int seed) {
  const std::string v = std::to_string(seed);
  return ":name \"" + name + "\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 " + v +
         " 0 0) (2 0 " + v + " 0) (3 0 0 " + v + ")) :numbered-faces-by-vertex ((1 1 2 3)))\n";
}

// The .asc text of Obj(name, seed) alone, by hand.
std::string Asc(const std::string& name, int seed) {
  const std::string v = std::to_string(seed);
  return "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\nNamed object: \"" + name +
         "\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
         "Vertex 0:  X: " + v + "     Y: 0     Z: 0\r\nVertex 1:  X: 0     Y: " + v +
         "     Z: 0\r\nVertex 2:  X: 0     Y: 0     Z: " + v +
         "\r\nFace list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
}

std::string Summary(int files, int written, int renamed, int skipped, int kept, int warnings, int errors) {
  auto n = [](int k, const char* one, const char* many) { return std::to_string(k) + " " + (k == 1 ? one : many); };
  return "sym2asc: " + n(files, "file", "files") + " read, " + n(written, "object", "objects") + " written (" +
         std::to_string(renamed) + " renamed), " + std::to_string(skipped) + " skipped, " + std::to_string(kept) +
         " kept, " + n(warnings, "warning", "warnings") + ", " + n(errors, "error", "errors");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file of the directory but the inputs (*.sym), with its bytes.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().extension() != ".sym") files[e.path().filename().string()] = read_file(e.path());
  return files;
}

}  // namespace

TEST(ArchiveRun, FilesMessagesAndStatusTable) {
  const std::string legs = Obj("LEG", 1) + Obj("LEG", 2) + Obj("LEG", 3);
  const std::string cut = Obj("A", 1) + Obj("B", 2).substr(0, 120);
  const std::string rename2 = "sym2asc: legs.sym:2: \"LEG\" written to LEG-2.asc: LEG.asc was written earlier in this run";
  const std::string rename3 = "sym2asc: legs.sym:3: \"LEG\" written to LEG-3.asc: LEG.asc was written earlier in this run";
  const std::string exists = " skipped: LEG.asc exists (use --force to overwrite, or -n to keep it quietly)";
  const struct Row {
    const char* name;
    std::map<std::string, std::string> before;  // files there before the run
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;               // standard error, line by line
    std::map<std::string, std::string> after;   // every file afterwards
  } rows[] = {
      {"a repeated name gets -2, -3: nothing of the run is lost", {}, {"legs.sym"}, 0,
       {rename2, rename3, Summary(1, 3, 2, 0, 0, 2, 0)},
       {{"LEG.asc", Asc("LEG", 1)}, {"LEG-2.asc", Asc("LEG", 2)}, {"LEG-3.asc", Asc("LEG", 3)}}},
      {"the same across FILEs", {}, {"a1.sym", "a2.sym"}, 0,
       {"sym2asc: a2.sym:1: \"A\" written to A-2.asc: A.asc was written earlier in this run",
        Summary(2, 2, 1, 0, 0, 1, 0)},
       {{"A.asc", Asc("A", 1)}, {"A-2.asc", Asc("A", 2)}}},
      {"--force replaces what was there before, never the run's own", {{"LEG.asc", "old\n"}},
       {"--force", "legs.sym"}, 0, {rename2, rename3, Summary(1, 3, 2, 0, 0, 2, 0)},
       {{"LEG.asc", Asc("LEG", 1)}, {"LEG-2.asc", Asc("LEG", 2)}, {"LEG-3.asc", Asc("LEG", 3)}}},
      {"a numbered name that exists is passed over", {{"LEG-2.asc", "old\n"}}, {"legs.sym"}, 0,
       {"sym2asc: legs.sym:2: \"LEG\" written to LEG-3.asc: LEG.asc was written earlier in this run",
        "sym2asc: legs.sym:3: \"LEG\" written to LEG-4.asc: LEG.asc was written earlier in this run",
        Summary(1, 3, 2, 0, 0, 2, 0)},
       {{"LEG.asc", Asc("LEG", 1)}, {"LEG-2.asc", "old\n"}, {"LEG-3.asc", Asc("LEG", 2)}, {"LEG-4.asc", Asc("LEG", 3)}}},
      {"an existing file without --force: its objects skipped, the run goes on", {{"LEG.asc", "old\n"}},
       {"legs.sym", "box.sym"}, 1,
       {"sym2asc: legs.sym:1: object \"LEG\"" + exists, "sym2asc: legs.sym:2: object \"LEG\"" + exists,
        "sym2asc: legs.sym:3: object \"LEG\"" + exists, Summary(2, 1, 0, 3, 0, 0, 0)},
       {{"LEG.asc", "old\n"}, {"BOX.asc", Asc("BOX", 5)}}},
      {"-n keeps existing files quietly: a re-run converts what is missing", {{"LEG.asc", "old\n"}},
       {"-n", "legs.sym", "box.sym"}, 0, {Summary(2, 1, 0, 0, 3, 0, 0)},
       {{"LEG.asc", "old\n"}, {"BOX.asc", Asc("BOX", 5)}}},
      {"an input cut short: the object's file is not kept", {}, {"cut.sym", "box.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2); B.asc not written "
        "(--keep-partial keeps what was read)",
        Summary(2, 2, 0, 0, 0, 0, 1)},
       {{"A.asc", Asc("A", 1)}, {"BOX.asc", Asc("BOX", 5)}}},
      {"--keep-partial keeps it as far as it was read", {}, {"--keep-partial", "cut.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2); B.asc kept as far as "
        "it was read (--keep-partial)",
        Summary(1, 1, 0, 0, 0, 0, 1)},
       {{"A.asc", Asc("A", 1)},
        {"B.asc", Asc("B", 2).substr(0, Asc("B", 2).find("Face 0"))}}},
      {"one single file, whole", {}, {"-s", "all.asc", "a1.sym", "box.sym"}, 0, {Summary(2, 2, 0, 0, 0, 0, 0)},
       {{"all.asc", Asc("A", 1) + "\r\n" + Asc("BOX", 5).substr(Asc("BOX", 5).find("Named"))}}},
      {"a single file with an input cut short is not kept", {}, {"-s", "all.asc", "a1.sym", "cut.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2)",
        "sym2asc: all.asc: not written: an input ended inside an object (--keep-partial keeps what was read)",
        Summary(2, 0, 0, 0, 0, 0, 2)},
       {}},
      {"a single file that exists, without --force", {{"all.asc", "old\n"}}, {"-s", "all.asc", "a1.sym"}, 1,
       {"sym2asc: all.asc: exists (use --force to overwrite)", Summary(1, 0, 0, 0, 0, 0, 1)},
       {{"all.asc", "old\n"}}},
      {"-n with a single file that exists: kept", {{"all.asc", "old\n"}}, {"-n", "-s", "all.asc", "a1.sym"}, 0,
       {Summary(0, 0, 0, 0, 1, 0, 0)}, {{"all.asc", "old\n"}}},
      {"the single file's extension picks the format", {}, {"-s", "all.obj", "a1.sym"}, 0,
       {Summary(1, 1, 0, 0, 0, 0, 0)}, {{"all.obj", "o A\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InTempDir tmp;
    write_file("legs.sym", legs);
    write_file("a1.sym", Obj("A", 1));
    write_file("a2.sym", Obj("A", 2));
    write_file("box.sym", Obj("BOX", 5));
    write_file("cut.sym", cut);
    for (const auto& [name, bytes] : r.before) write_file(name, bytes);
    std::ostringstream out, err;
    EXPECT_EQ(tarvolen::sym2asc(r.args, out, err), r.status);
    EXPECT_EQ(Lines(err.str()), r.err);
    EXPECT_EQ(Files(), r.after);
  }
}
