/*
 * Runs whole conversions on small inputs in a temporary folder and checks the .asc files left
 * there, the order of the user-interface events and the return value. A test writes its input,
 * gives the scripted interface the keys and names a user would type, calls convert, then reads
 * back files and events; the answers must be in place before the call, which uses them as its
 * questions come up. Input and expected text for simple objects come from a pair of builders that
 * have to change together. A return value of 1 is expected just where the chosen single output
 * file already exists; data that ends early still gives 0 and shows in the last event.
 */
#include "convert/pass/convert.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

using namespace tarvolen;
using testing_support::crlf;
using testing_support::exists;
using testing_support::InTempDir;
using testing_support::read_file;
using testing_support::ScriptedUi;
using testing_support::write_file;

namespace {

const std::string kBoxAsc = crlf(
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n"
    "\n"
    "Named object: \"BOX\"\n"
    "Tri-mesh, Vertices: 4     Faces: 2\n"
    "Vertex list:\n"
    "Vertex 0:  X: 0     Y: 0     Z: 0\n"
    "Vertex 1:  X: 1.5     Y: 0     Z: 0\n"
    "Vertex 2:  X: 1.5     Y: 2     Z: 0\n"
    "Vertex 3:  X: 0     Y: 2     Z: -0.25\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"
    "Face 1:    A:0 B:2 C:3 AB:1 BC:1 CA:1\n");

// A small object "<name>" with three vertices and one face.
std::string tri(const std::string& name, const std::string& x = "1") {
  // Point numbers in a face count from 1 here and from 0 in the output, so (1 1 2 3), face 1 with
  // points 1, 2 and 3, becomes "A:0 B:1 C:2". The text ends in a line break after ")))", because
  // an object whose terminator is the last byte of the data counts as cut.
  return ":name \"" + name + "\" :body POLYHEDRON\n:description (:vertices 3 :faces 1)\n"
         ":numbered-vertices ((1 " + x + " 0 0) (2 0 1 0) (3 0 0 1))\n"
         ":numbered-faces-by-vertex ((1 1 2 3)))\n";
}

// Mirrors the builder above: x must be passed in the form the converter prints, since it is pasted
// into the expected line as it stands. The ambient light line is left out because it comes once
// per file, not once per object.
std::string tri_asc(const std::string& name, const std::string& x = "1") {
  return crlf("Named object: \"" + name + "\"\n"
              "Tri-mesh, Vertices: 3     Faces: 1\n"
              "Vertex list:\n"
              "Vertex 0:  X: " + x + "     Y: 0     Z: 0\n"
              "Vertex 1:  X: 0     Y: 1     Z: 0\n"
              "Vertex 2:  X: 0     Y: 0     Z: 1\n"
              "Face list:\n"
              "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n");
}

const std::string kAmbient = crlf("Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n\n");

// The tests that loop over several cases make their own folder and interface inside the loop, so
// that files and recorded events of one case cannot satisfy or upset the next.
class Convert : public ::testing::Test {
 protected:
  InTempDir tmp;
  ScriptedUi ui;
};

}  // namespace

TEST_F(Convert, WorkedExampleGivesBoxAscByteForByte) {
  write_file("box.sym", read_file(TARVOLEN_SOURCE_DIR "/examples/box.sym"));
  EXPECT_EQ(convert("box.sym", ui), 0);
  EXPECT_EQ(read_file("BOX.asc"), kBoxAsc);
  EXPECT_EQ(read_file("BOX.asc"), read_file(TARVOLEN_SOURCE_DIR "/examples/BOX.asc"));
  // With a single object there is no summary and no question, so no keys are scripted here.
  const std::vector<std::string> events = {"backdrop", "progress \"BOX\" BOX.asc",
                                           "complete BOX.asc", "eof-notice"};
  EXPECT_EQ(ui.events, events);
  // Panel "-", then \ / - \ / after the header, description and counts,
  // then one frame per entry from twirl 0: four vertices, two faces.
  EXPECT_EQ(ui.spins, "|\\/-\\/-\\/-\\/");
}

TEST_F(Convert, ThreeObjectsInSeparateFiles) {
  // The group between the objects is counted in the summary, "1 3" being one group and three
  // objects, but gives no file.
  write_file("s.sym", tri("A") + ":name \"G\" :body GROUP x\n" + tri("B", "2.5") + tri("C", "-3"));
  // At the summary, '1' asks for one file per object and '2' for a single file, whose name is then
  // asked.
  ui.keys = {'1'};
  EXPECT_EQ(convert("s.sym", ui), 0);
  EXPECT_EQ(ui.events.at(1), "summary s.sym 1 3");
  EXPECT_EQ(read_file("A.asc"), kAmbient + tri_asc("A"));
  EXPECT_EQ(read_file("B.asc"), kAmbient + tri_asc("B", "2.5"));
  EXPECT_EQ(read_file("C.asc"), kAmbient + tri_asc("C", "-3"));
  EXPECT_FALSE(exists("G.asc"));
  // twirl goes on from object to object: 3 + 1 entries each.
  EXPECT_EQ(ui.spins, "|\\/-\\/-\\/-|\\/-\\/\\/-\\|\\/-\\//-\\/");
}

TEST_F(Convert, ThreeObjectsInOneFile) {
  write_file("s.sym", tri("A") + tri("B") + tri("C"));
  ui.keys = {'2'};
  ui.names = {"all"};
  EXPECT_EQ(convert("s.sym", ui), 0);
  // The ambient light line opens the file once, and a blank line stands between objects but not
  // after the last.
  EXPECT_EQ(read_file("all.asc"), kAmbient + tri_asc("A") + crlf("\n") + tri_asc("B") +
                                      crlf("\n") + tri_asc("C"));
  const std::vector<std::string> events = {
      "backdrop", "summary s.sym 0 3", "name all", "backdrop",
      "progress \"A\" all.asc", "complete all.asc", "progress \"B\" all.asc", "complete all.asc",
      "progress \"C\" all.asc", "complete all.asc", "eof-notice"};
  EXPECT_EQ(ui.events, events);
}

// The existing file ends the run before an object is read: there is no question about overwriting,
// unlike for names derived from objects.
TEST_F(Convert, SingleFileThatExistsStopsBeforeConverting) {
  write_file("s.sym", tri("A") + tri("B"));
  write_file("all.asc", "keep");
  ui.keys = {'2'};
  ui.names = {"all"};
  EXPECT_EQ(convert("s.sym", ui), 1);
  EXPECT_EQ(ui.events.back(), "error all.asc --> Already Exists, Rename!");
  EXPECT_EQ(read_file("all.asc"), "keep");
  EXPECT_FALSE(exists("A.asc"));
}

// The expected files show how far writing gets before a missing part is noticed. The heading is
// out once the body type is read, "Vertex list:" follows the counts, and "Face list:" is written
// before its keyword is found. Values cut off count as 0: "(2 5" gives X: 5 with Y and Z 0, and
// "(1 1 2" gives C:-1, which is 0 less 1. The vertex list ends at its "))", although 3 vertices
// were announced.
TEST_F(Convert, UnexpectedEndsLeaveWhatWasWritten) {
  const std::string head = ":name \"T\" :body POLYHEDRON\n";
  const std::string desc = ":description (:vertices 3 :faces 1)\n";
  const std::string header = kAmbient + crlf("Named object: \"T\"\n");
  const std::string counts = crlf("Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n");
  const std::string v0 = crlf("Vertex 0:  X: 1     Y: 0     Z: 0\n");
  const struct {
    const char* name;
    std::string input;
    std::string file;  // expected T.asc, or "-" for no file
  } cases[] = {
      {"end while seeking :body", ":name \"T\" x y", "-"},
      {"end while seeking :description", head + "x y", header},
      {"end while seeking :numbered-vertices", head + desc, header + counts},
      {"end inside the vertex list", head + desc + ":numbered-vertices ((1 1 0 0) (2 5",
       header + counts + v0 + crlf("Vertex 1:  X: 5     Y: 0     Z: 0\n")},
      {"end while seeking the face list",
       head + desc + ":numbered-vertices ((1 1 0 0)) ", header + counts + v0 + crlf("Face list:\n")},
      {"end inside the face list",
       head + desc + ":numbered-vertices ((1 1 0 0)) :numbered-faces-by-vertex ((1 1 2",
       header + counts + v0 + crlf("Face list:\nFace 0:    A:0 B:1 C:-1 AB:1 BC:1 CA:1\n")},
      {"terminator as the very last bytes",
       head + desc + ":numbered-vertices ((1 1 0 0)) :numbered-faces-by-vertex ((1 1 2 3)))",
       header + counts + v0 + crlf("Face list:\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n")},
  };
  for (const auto& c : cases) {
    InTempDir dir;
    write_file("t.sym", c.input);
    ScriptedUi u;
    EXPECT_EQ(convert("t.sym", u), 0) << c.name;
    // This holds even for the last case, whose file is complete: the data ends right at ")))" with
    // nothing behind it.
    EXPECT_EQ(u.events.back(), "error Unexpected End of File Reached in --> t.sym") << c.name;
    if (c.file == "-") {
      EXPECT_FALSE(exists("T.asc")) << c.name;
    } else {
      EXPECT_EQ(read_file("T.asc"), c.file) << c.name;
    }
  }
}

// Without a body of type POLYHEDRON, in capitals, the data ends normally however it breaks off,
// even after a bare ":name".
TEST_F(Convert, NormalEndsWithoutObjects) {
  const char* inputs[] = {"", "no names here", ":name", ":name \"G\" :body GROUP\n",
                          ":name \"X\" :body polyhedron more words\n"};
  for (const char* in : inputs) {
    InTempDir dir;
    write_file("t.sym", in);
    ScriptedUi u;
    EXPECT_EQ(convert("t.sym", u), 0) << in;
    EXPECT_EQ(u.events.back(), "eof-notice") << in;
    // The one entry is t.sym itself, so no output file was made, not even an empty one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << in;
  }
}

// The last word of a face loses one character, or two in the face that ends the list, before it is
// read as a number. So "4)x" becomes "4)" and gives 4, printed as 3, while a lone ")" becomes
// empty, counts as 0 and is printed as -1. The word "x" also counts as 0. The counts are the
// second and fourth words after ":description", whatever the words between them say.
TEST_F(Convert, FaceCDropsItsClosingParentheses) {
  write_file("t.sym",
             ":name \"T\" :body POLYHEDRON :description a 1 b 5 :numbered-vertices ((1 0 0 0.3)) "
             ":numbered-faces-by-vertex ((1 1 2 3) (2 +1 2 4)x (3 0 x 5) (4 2 3 ) (5 3 4 4))) ");
  convert("t.sym", ui);
  EXPECT_EQ(read_file("T.asc"),
            kAmbient + crlf("Named object: \"T\"\n"
                            "Tri-mesh, Vertices: 1     Faces: 5\n"
                            "Vertex list:\n"
                            "Vertex 0:  X: 0     Y: 0     Z: 0.3\n"
                            "Face list:\n"
                            "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"
                            "Face 1:    A:0 B:1 C:3 AB:1 BC:1 CA:1\n"
                            "Face 2:    A:-1 B:-1 C:4 AB:1 BC:1 CA:1\n"
                            "Face 3:    A:1 B:2 C:-1 AB:1 BC:1 CA:1\n"
                            "Face 4:    A:2 B:3 C:3 AB:1 BC:1 CA:1\n"));
}

// 40000, 39999 and 35000 all exceed 32767, the largest signed 16-bit value, so a narrower counter
// or index would print wrong or negative numbers.
TEST_F(Convert, NumbersBeyondSixteenBitsStayExact) {
  std::string in = ":name \"BIG\" :body POLYHEDRON :description a 40000 b 1 :numbered-vertices (";
  for (int i = 1; i <= 40000; ++i) in += "(" + std::to_string(i) + " 0 0 0)" + (i == 40000 ? ")" : "") + " ";
  in += ":numbered-faces-by-vertex ((1 39999 40000 35000))) ";
  write_file("t.sym", in);
  convert("t.sym", ui);
  const std::string out = read_file("BIG.asc");
  EXPECT_NE(out.find("\r\nVertex 39999:  X: 0     Y: 0     Z: 0\r\nFace list:"), std::string::npos);
  EXPECT_NE(out.find("Face 0:    A:39998 B:39999 C:34999 AB:1"), std::string::npos);
}

TEST_F(Convert, CollisionLoop) {
  // Existing BOX.asc: new name that exists too, then a fresh one.
  {
    InTempDir dir;
    write_file("t.sym", tri("BOX"));
    write_file("BOX.asc", "old");
    write_file("taken.asc", "taken");
    ScriptedUi u;
    // At this question '1' asks for another name and '2' overwrites. The new name is checked in
    // the same way, so "taken" brings the question back.
    u.keys = {'1', '1'};
    u.names = {"taken", "fresh"};
    convert("t.sym", u);
    EXPECT_EQ(read_file("BOX.asc"), "old");
    EXPECT_EQ(read_file("taken.asc"), "taken");
    EXPECT_EQ(read_file("fresh.asc"), kAmbient + tri_asc("BOX"));
    const std::vector<std::string> events = {
        "backdrop", "exists BOX.asc", "name taken", "backdrop", "exists taken.asc",
        "name fresh", "backdrop", "progress \"BOX\" fresh.asc", "complete fresh.asc", "eof-notice"};
    EXPECT_EQ(u.events, events);
  }
  // Overwrite.
  {
    InTempDir dir;
    write_file("t.sym", tri("BOX"));
    // The old file is much longer than the new text, so any part of it left behind the new end
    // would show.
    write_file("BOX.asc", std::string(10000, 'x'));
    ScriptedUi u;
    u.keys = {'2'};
    convert("t.sym", u);
    EXPECT_EQ(read_file("BOX.asc"), kAmbient + tri_asc("BOX"));
  }
  // Two objects of the same name: the second meets the first's file.
  {
    InTempDir dir;
    write_file("t.sym", tri("BOX") + tri("BOX", "9"));
    ScriptedUi u;
    // The first key answers the summary, which appears because there are two objects; the second
    // allows overwriting the file just written.
    u.keys = {'1', '2'};
    convert("t.sym", u);
    EXPECT_EQ(read_file("BOX.asc"), kAmbient + tri_asc("BOX", "9"));
  }
}

TEST_F(Convert, DerivedNamesWithPathPartsAreNeverOpened) {
  for (const char* token : {"\"../up\"", "\"a/b\"", "\"a\\b\"", "\"C:x\""}) {
    InTempDir dir;
    // Without this folder "a/b.asc" could not be created anyway, and the case would prove nothing.
    std::filesystem::create_directory("a");
    write_file("t.sym", std::string(":name ") + token +
                            " :body POLYHEDRON :description a 1 b 1 :numbered-vertices ((1 0 0 0)) "
                            ":numbered-faces-by-vertex ((1 1 1 1))) ");
    ScriptedUi u;
    // Overwriting is refused twice, with the same question coming back, until '1' leads to a new
    // name: hence three "exists" events for a file that is not there.
    u.keys = {'2', '2', '1'};
    u.names = {"safe"};
    convert("t.sym", u);
    const std::string derived = std::string(token).substr(1, std::strlen(token) - 2) + ".asc";
    EXPECT_EQ(std::count(u.events.begin(), u.events.end(), "exists " + derived), 3) << token;
    EXPECT_TRUE(exists("safe.asc")) << token;
    EXPECT_FALSE(exists(derived)) << token;
    EXPECT_FALSE(exists("../up.asc"));
  }
}

// The file name is the name token without its first and last characters, so both "" and the single
// letter x leave nothing before ".asc". The second object therefore meets the first one's file.
TEST_F(Convert, ShortNameTokensGiveDotAsc) {
  std::string second = tri("");
  // The 8 characters replaced are :name, a space and the two quotes.
  second.replace(0, 8, ":name x");
  write_file("t.sym", tri("") + second);
  ui.keys = {'1', '2'};
  convert("t.sym", ui);
  EXPECT_EQ(ui.events.at(2), "progress \"\" .asc");
  EXPECT_EQ(ui.events.at(4), "exists .asc");
  EXPECT_EQ(ui.events.at(6), "progress x .asc");
}

// The 25-digit count is beyond any 64-bit integer and must come out as text, while "(2" loses its
// parenthesis. The numbers with 30 leading zeros have their only significant digit at the end, so
// a word cut short would read as 0: Z would not be 9, and C would be -1 instead of 0.
TEST_F(Convert, LongWordsAreSeenWhole) {
  const std::string longname = "\"" + std::string(60, 'N') + "\"";
  const std::string digits(25, '1');
  write_file("t.sym", ":name " + longname +
                          " :body POLYHEDRON :description a " + digits + " b (2 "
                          ":numbered-vertices ((1 0 0 " + std::string(30, '0') + "9)) "
                          ":numbered-faces-by-vertex ((1 1 1 " + std::string(30, '0') + "1))) ");
  convert("t.sym", ui);
  const std::string out = read_file(std::string(60, 'N') + ".asc");
  EXPECT_NE(out.find("Named object: " + longname + "\r\n"), std::string::npos);
  EXPECT_NE(out.find("Tri-mesh, Vertices: " + digits + "     Faces: 2\r\n"), std::string::npos);
  EXPECT_NE(out.find("Z: 9\r\nFace list:"), std::string::npos);
  EXPECT_NE(out.find("C:0 AB:1"), std::string::npos);
}
