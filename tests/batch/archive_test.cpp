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
  // The seed is the one coordinate of each vertex that is not 0: Obj("LEG", 2) has the vertices
  // (2,0,0), (0,2,0) and (0,0,2). The newline at the end puts the next object on a line of its
  // own, and the line numbers in the expected messages count on that.
  const std::string v = std::to_string(seed);
  return ":name \"" + name + "\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 " + v +
         " 0 0) (2 0 " + v + " 0) (3 0 0 " + v + ")) :numbered-faces-by-vertex ((1 1 2 3)))\n";
}

// The .asc text of Obj(name, seed) alone, by hand.
std::string Asc(const std::string& name, int seed) {
  // Must change together with Obj. Numbers count from 1 in the input and from 0 here, so the face
  // (1 1 2 3), its own number first, becomes Face 0 with A:0 B:1 C:2. The light header opens a
  // file; Next cuts it off for later objects.
  const std::string v = std::to_string(seed);
  return "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\nNamed object: \"" + name +
         "\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
         "Vertex 0:  X: " + v + "     Y: 0     Z: 0\r\nVertex 1:  X: 0     Y: " + v +
         "     Z: 0\r\nVertex 2:  X: 0     Y: 0     Z: " + v +
         "\r\nFace list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
}

// The summary line; `in`: the FILEs with errors it names.
std::string Summary(int files, int written, int renamed, int skipped, int kept, int warnings, int errors,
                    const std::string& in = "") {
  // Picks the noun by the count: 1 gives "1 file", 0 gives "0 files". The renamed, skipped and
  // kept counts have no noun.
  auto n = [](int k, const char* one, const char* many) { return std::to_string(k) + " " + (k == 1 ? one : many); };
  return "sym2asc: " + n(files, "file", "files") + " read, " + n(written, "object", "objects") + " written (" +
         std::to_string(renamed) + " renamed), " + std::to_string(skipped) + " skipped, " + std::to_string(kept) +
         " kept, " + n(warnings, "warning", "warnings") + ", " + n(errors, "error", "errors") +
         (in.empty() ? "" : " (in " + in + ")");
}

// getline drops the newline and makes no extra entry for a final one: "a\nb\n" gives two lines.
// Empty text gives an empty vector, which is how a row without `err` lines demands silence.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file under the directory but the inputs (*.sym), with its bytes.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  // Walks subfolders too, for the --by-file rows. Only regular files count, so the empty folders
  // made for each row do not show. The walk yields "./out/a1"; lexically_relative turns it into
  // "out/a1", the form the table uses.
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.is_regular_file() && e.path().extension() != ".sym")
      files[e.path().lexically_relative(".").string()] = read_file(e.path());
  return files;
}

// An object's .asc text as a later object of a single file: a blank line,
// then the text from its name on.
std::string Next(const std::string& asc) { return "\r\n" + asc.substr(asc.find("Named")); }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Names come from the run alone: what is on the disk decides only whether
// an object's file is written, skipped, kept or replaced. So a resumed
// (-n), a forced (-f) and a plain re-run converge on one clean run.
TEST(ArchiveRun, FilesMessagesAndStatusTable) {
  const std::string legs = Obj("LEG", 1) + Obj("LEG", 2) + Obj("LEG", 3);
  // The 120 bytes of B end inside a keyword, at ":numbered-faces-by-ve": all three vertices are
  // there but no face. That is why the --keep-partial rows expect the text up to "Face 0", with
  // the "Face list:" line still in it. A longer name or seed would move the cut.
  const std::string cut = Obj("A", 1) + Obj("B", 2).substr(0, 120);
  const std::string earlier = " went to an earlier object of this run";
  // Both messages name LEG.asc as the file taken, for the third object too: it is the name the
  // object would have had, not the last number used.
  const std::string rename2 = "sym2asc: legs.sym:2: \"LEG\" written to LEG-2.asc: LEG.asc" + earlier;
  const std::string rename3 = "sym2asc: legs.sym:3: \"LEG\" written to LEG-3.asc: LEG.asc" + earlier;
  const auto exists = [](const std::string& file) {
    return " skipped: " + file + " exists (use --force to overwrite, or -n to keep it quietly)";
  };
  const std::string unsafe = ": its name holds '/', '\\', ':' or control characters";
  const std::map<std::string, std::string> all_legs = {
      {"LEG.asc", Asc("LEG", 1)}, {"LEG-2.asc", Asc("LEG", 2)}, {"LEG-3.asc", Asc("LEG", 3)}};
  // 300 bytes of two-byte characters: cut at a character boundary to fit
  // 255 bytes with the extension (250 + 4), and with "-2" (248 + 6).
  const std::string e_acute = "\xc3\xa9", long_name = Repeat(e_acute, 150);
  // One character more would not fit: 126 with ".asc" make 256 bytes, and so do 125 with "-2.asc".
  // Both names come to 254, since a two-byte character cannot fill the last byte.
  const std::string long1 = Repeat(e_acute, 125) + ".asc", long2 = Repeat(e_acute, 124) + "-2.asc";
  // A row is played in this order: `before` is written, `earlier_runs` are run, `removed` is
  // deleted, then `args` is run and checked. The status is 1 when an object is skipped or an error
  // is told; renaming an object, or keeping a file because of -n, leaves it 0.
  const struct Row {
    const char* name;
    std::map<std::string, std::string> before;   // files there before the runs
    std::vector<std::vector<std::string>> earlier_runs;  // runs before the one checked
    std::vector<std::string> removed;            // files removed after them
    std::vector<std::string> args;
    int status;
    // Compared whole and in order, so an additional message fails the row. With -q the renames and
    // the summary must be absent, while an input cut short is still told.
    std::vector<std::string> err;                // standard error, line by line
    // Includes the files from `before` that must survive, with their old bytes; a file that is not
    // in this map fails the row just as a wrong byte does.
    std::map<std::string, std::string> after;    // every file afterwards
  } rows[] = {
      {"a repeated name gets -2, -3: nothing of the run is lost", {}, {}, {}, {"legs.sym"}, 0,
       {rename2, rename3, Summary(1, 3, 2, 0, 0, 0, 0)}, all_legs},
      {"the same across FILEs", {}, {}, {}, {"a1.sym", "a2.sym"}, 0,
       {"sym2asc: a2.sym:1: \"A\" written to A-2.asc: A.asc" + earlier, Summary(2, 2, 1, 0, 0, 0, 0)},
       {{"A.asc", Asc("A", 1)}, {"A-2.asc", Asc("A", 2)}}},
      {"a resume with -n restores exactly the files an interruption left missing", {}, {{"legs.sym", "box.sym"}},
       {"LEG-2.asc", "BOX.asc"}, {"-n", "legs.sym", "box.sym"}, 0,
       {rename2, Summary(2, 2, 1, 0, 2, 0, 0)},
       {{"LEG.asc", Asc("LEG", 1)}, {"LEG-2.asc", Asc("LEG", 2)}, {"LEG-3.asc", Asc("LEG", 3)},
        {"BOX.asc", Asc("BOX", 5)}}},
      {"--force twice replaces the same files and adds none", {{"LEG-2.asc", "old\n"}}, {{"-qf", "legs.sym"}}, {},
       {"--force", "legs.sym"}, 0, {rename2, rename3, Summary(1, 3, 2, 0, 0, 0, 0)}, all_legs},
      {"a plain re-run writes nothing new", {}, {{"-q", "legs.sym"}}, {}, {"legs.sym"}, 1,
       {"sym2asc: legs.sym:1: object \"LEG\"" + exists("LEG.asc"),
        "sym2asc: legs.sym:2: object \"LEG\"" + exists("LEG-2.asc"),
        "sym2asc: legs.sym:3: object \"LEG\"" + exists("LEG-3.asc"), Summary(1, 0, 0, 3, 0, 0, 0)},
       all_legs},
      {"an existing numbered name is that object's: skipped, the next one numbered on", {{"LEG-2.asc", "old\n"}}, {},
       {}, {"legs.sym"}, 1,
       {"sym2asc: legs.sym:2: object \"LEG\"" + exists("LEG-2.asc"), rename3, Summary(1, 2, 1, 1, 0, 0, 0)},
       {{"LEG.asc", Asc("LEG", 1)}, {"LEG-2.asc", "old\n"}, {"LEG-3.asc", Asc("LEG", 3)}}},
      {"-n keeps an existing file quietly, and the names after it stay the same", {{"LEG.asc", "old\n"}}, {}, {},
       {"-n", "legs.sym", "box.sym"}, 0, {rename2, rename3, Summary(2, 3, 2, 0, 1, 0, 0)},
       {{"LEG.asc", "old\n"}, {"LEG-2.asc", Asc("LEG", 2)}, {"LEG-3.asc", Asc("LEG", 3)},
        {"BOX.asc", Asc("BOX", 5)}}},
      {"safe names: each change told once, the object written", {}, {}, {}, {"names.sym"}, 0,
       {"sym2asc: names.sym:1: \"sub/dir\" written to sub_dir.asc" + unsafe,
        "sym2asc: names.sym:2: \"a\\b:c\" written to a_b_c.asc" + unsafe,
        "sym2asc: names.sym:3: \"\" written to _.asc: its name is empty",
        "sym2asc: names.sym:4: \"\" written to _-2.asc: _.asc" + earlier + "; its name is empty",
        "sym2asc: names.sym:5: \".x\" written to _.x.asc: its name begins with '.'",
        "sym2asc: names.sym:6: \"t\\x01\" written to t_.asc" + unsafe, Summary(1, 6, 6, 0, 0, 0, 0)},
       {{"sub_dir.asc", Asc("sub/dir", 1)}, {"a_b_c.asc", Asc("a\\b:c", 2)}, {"_.asc", Asc("", 3)},
        {"_-2.asc", Asc("", 4)}, {"_.x.asc", Asc(".x", 5)}, {"t_.asc", Asc("t\x01", 6)}}},
      {"a name too long is cut at a character boundary, its number kept", {}, {}, {}, {"-q", "long.sym"}, 0, {},
       {{long1, Asc(long_name, 1)}, {long2, Asc(long_name, 2)}}},
      {"--force replaces files of the longest names", {{long1, "old\n"}, {long2, "old\n"}}, {}, {},
       {"-qf", "long.sym"}, 0, {}, {{long1, Asc(long_name, 1)}, {long2, Asc(long_name, 2)}}},
      {"--by-file: a folder per FILE, numbered per FILE", {}, {}, {},
       {"--by-file", "-q", "-o", "out", "./arch/d0/legs.sym", "arch//d1/legs.x.sym"}, 0, {},
       {{"out/arch/d0/legs/LEG.asc", Asc("LEG", 1)}, {"out/arch/d0/legs/LEG-2.asc", Asc("LEG", 2)},
        {"out/arch/d0/legs/LEG-3.asc", Asc("LEG", 3)}, {"out/arch/d1/legs.x/LEG.asc", Asc("LEG", 1)},
        {"out/arch/d1/legs.x/LEG-2.asc", Asc("LEG", 2)}, {"out/arch/d1/legs.x/LEG-3.asc", Asc("LEG", 3)}}},
      {"--by-file never replaces a file standing where a folder goes", {{"out/a1", "old\n"}}, {}, {},
       {"--by-file", "-o", "out", "a1.sym"}, 1,
       {"sym2asc: a1.sym:1: object \"A\" skipped: cannot create out/a1/A.asc: Not a directory",
        Summary(1, 0, 0, 1, 0, 0, 0)},
       {{"out/a1", "old\n"}}},
      {"an input cut short: the object's file is not kept", {}, {}, {}, {"cut.sym", "box.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2); B.asc not written "
        "(--keep-partial keeps what was read)",
        Summary(2, 2, 0, 0, 0, 0, 1, "cut.sym")},
       {{"A.asc", Asc("A", 1)}, {"BOX.asc", Asc("BOX", 5)}}},
      {"--keep-partial keeps it as far as it was read", {}, {}, {}, {"--keep-partial", "cut.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2); B.asc kept as far as "
        "it was read (--keep-partial)",
        Summary(1, 1, 0, 0, 0, 0, 1, "cut.sym")},
       {{"A.asc", Asc("A", 1)},
        {"B.asc", Asc("B", 2).substr(0, Asc("B", 2).find("Face 0"))}}},
      {"one single file, whole", {}, {}, {}, {"-s", "all.asc", "a1.sym", "box.sym"}, 0,
       {Summary(2, 2, 0, 0, 0, 0, 0)},
       {{"all.asc", Asc("A", 1) + "\r\n" + Asc("BOX", 5).substr(Asc("BOX", 5).find("Named"))}}},
      {"a single file keeps every whole object: one cut short is taken back out of it", {}, {}, {},
       {"-s", "all.asc", "a1.sym", "cut.sym", "box.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2); left out of all.asc "
        "(--keep-partial keeps what was read)",
        Summary(3, 3, 0, 0, 0, 0, 1, "cut.sym")},
       {{"all.asc", Asc("A", 1) + Next(Asc("A", 1)) + Next(Asc("BOX", 5))}}},
      {"the same for OBJ: the numbering of vertices goes on from the whole objects", {}, {}, {},
       {"-q", "-s", "all.obj", "cut.sym", "a2.sym"}, 1,
       {"sym2asc: cut.sym:2: unexpected end of file in object \"B\" (begun at line 2); left out of all.obj "
        "(--keep-partial keeps what was read)"},
       {{"all.obj", "o A\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\no A\nv 2 0 0\nv 0 2 0\nv 0 0 2\nf 4 5 6\n"}}},
      {"a cut first object leaves no header behind", {}, {}, {}, {"-q", "-s", "all.asc", "cutfirst.sym", "a1.sym"},
       1,
       {"sym2asc: cutfirst.sym:1: unexpected end of file in object \"B\" (begun at line 1); left out of all.asc "
        "(--keep-partial keeps what was read)"},
       {{"all.asc", Asc("A", 1)}}},
      {"--keep-partial keeps the single file as far as it was read", {}, {}, {},
       {"-q", "--keep-partial", "-s", "all.asc", "cutfirst.sym"}, 1,
       {"sym2asc: cutfirst.sym:1: unexpected end of file in object \"B\" (begun at line 1)"},
       {{"all.asc", Asc("B", 2).substr(0, Asc("B", 2).find("Face 0"))}}},
      {"a single file that exists, without --force", {{"all.asc", "old\n"}}, {}, {}, {"-s", "all.asc", "a1.sym"}, 1,
       {"sym2asc: all.asc: exists (use --force to overwrite)", Summary(1, 0, 0, 0, 0, 0, 1)},
       {{"all.asc", "old\n"}}},
      {"-n with a single file that exists: kept", {{"all.asc", "old\n"}}, {}, {}, {"-n", "-s", "all.asc", "a1.sym"},
       0, {Summary(0, 0, 0, 0, 1, 0, 0)}, {{"all.asc", "old\n"}}},
      {"the single file's extension picks the format", {}, {}, {}, {"-s", "all.obj", "a1.sym"}, 0,
       {Summary(1, 1, 0, 0, 0, 0, 0)}, {{"all.obj", "o A\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A directory for each row, entered before the first write: the names below are relative, and
    // the output of one row would count as already there in the next.
    InTempDir tmp;
    write_file("legs.sym", legs);
    write_file("a1.sym", Obj("A", 1));
    write_file("a2.sym", Obj("A", 2));
    write_file("box.sym", Obj("BOX", 5));
    write_file("cut.sym", cut);
    // The same cut as in `cut`, but with no whole object before it. In a single file B would have
    // come first and brought the header, which must be gone again so that A can bring its own.
    write_file("cutfirst.sym", Obj("B", 2).substr(0, 120));
    // Each object meets a rule for names: a slash, a backslash with a colon, an empty name, a dot
    // in front, a control byte. The empty name comes twice to show that a replacement name is
    // numbered like any other: _.asc, then _-2.asc.
    write_file("names.sym", Obj("sub/dir", 1) + Obj("a\\b:c", 2) + Obj("", 3) + Obj("", 4) + Obj(".x", 5) +
                                Obj("t\x01", 6));
    // The same name twice, so that the second object needs "-2" on a name already cut; the number
    // costs it one more character.
    write_file("long.sym", Obj(long_name, 1) + Obj(long_name, 2));
    fs::create_directories("arch/d0");
    fs::create_directories("arch/d1");
    // Must be there before `before` is written: one row puts a plain file at out/a1, where
    // --by-file would need a folder.
    fs::create_directory("out");
    write_file("arch/d0/legs.sym", legs);
    write_file("arch/d1/legs.x.sym", legs);
    for (const auto& [name, bytes] : r.before) write_file(name, bytes);
    for (const auto& args : r.earlier_runs) {
      // Streams of their own, not looked at: an earlier run matters only for the files it leaves,
      // and its messages must not mix with those of the run checked.
      std::ostringstream out, err;
      tarvolen::sym2asc(args, out, err);
    }
    // In the -n row the earlier run leaves four files and two go here, LEG-2.asc and BOX.asc. The
    // run checked then writes 2 and keeps 2. Only 1 counts as renamed, because LEG-3.asc is kept
    // and not written, so its rename is not told either.
    for (const std::string& name : r.removed) fs::remove(name);
    std::ostringstream out, err;
    EXPECT_EQ(tarvolen::sym2asc(r.args, out, err), r.status);
    EXPECT_EQ(Lines(err.str()), r.err);
    EXPECT_EQ(Files(), r.after);
  }
}
