// sym2asc --info: what each FILE holds, as text and as JSON read back with
// a real JSON parser, against fixtures whose contents are known by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "batch/batch.hpp"
#include "support/run_sym2asc.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using nlohmann::json;

namespace {


// Line 1: a GROUP. Line 2: a POLYHEDRON with every problem once: vertex 2
// numbered 3, declared 4 vertices (3 listed), a coordinate beyond a double,
// a face naming vertex 9, a face naming vertex 1 twice.
const std::string kProblems =
    ":name \"G\" :body GROUP\n"
    ":name \"P\" :body POLYHEDRON :description a 4 b 3 :numbered-vertices ((1 0 0 0) (3 2 -1 0) (3 0 1 1e400)) "
    ":numbered-faces-by-vertex ((1 1 2 3) (2 1 1 2) (3 1 2 9)))\n";
// A POLYHEDRON whose data ends in its vertex list.
const std::string kCut = ":name \"C\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) (2 1";

}  // namespace

TEST(Info, JsonReadBackHoldsEveryBodyCountBoxAndProblem) {
  InTempDir tmp;
  write_file("p.sym", kProblems);
  write_file("cut.sym", kCut);
  write_file("box.sym", read_file(TARVOLEN_SOURCE_DIR "/examples/box.sym"));
  const Sym2ascResult r = Sym2asc({"--info", "--json", "p.sym", "cut.sym", "missing.sym", "box.sym"});
  EXPECT_EQ(r.status, 1);  // a FILE could not be read
  // The summary: 4 FILEs; objects P, C (cut short) and BOX; p.sym's 5
  // problems and C's end of file; missing.sym gave none.
  EXPECT_EQ(r.err, "sym2asc: 4 files, 3 objects, 6 problems; 1 gave no object (in missing.sym)\n");
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 4u);

  const json& p = doc["files"][0];
  EXPECT_EQ(p["file"], "p.sym");
  EXPECT_FALSE(p.contains("error"));
  ASSERT_EQ(p["objects"].size(), 2u);
  EXPECT_EQ(p["objects"][0], json::parse(R"({"name":"G","type":"GROUP","line":1,"problems":[]})"));
  const json& o = p["objects"][1];
  EXPECT_EQ(o["name"], "P");
  EXPECT_EQ(o["type"], "POLYHEDRON");
  EXPECT_EQ(o["line"], 2);
  EXPECT_EQ(o["vertices"], json::parse(R"({"declared":4,"listed":3})"));
  EXPECT_EQ(o["faces"], json::parse(R"({"declared":3,"listed":3})"));
  // The box of the vertices whose coordinates are all finite: 1 and 2.
  EXPECT_EQ(o["bbox"], json::parse(R"({"min":[0,-1,0],"max":[2,0,0]})"));
  EXPECT_EQ(o["problems"], json::parse(R"([
      {"kind":"face-out-of-range","count":1}, {"kind":"face-repeated-index","count":1},
      {"kind":"vertex-out-of-sequence","count":1}, {"kind":"vertex-count-differs","count":1},
      {"kind":"coordinate-beyond-double","count":1}])"));
  EXPECT_EQ(p["totals"], json::parse(R"({"bodies":2,"polyhedra":1,"groups":1,"vertices":3,"faces":3,"problems":5})"));

  const json& cut = doc["files"][1]["objects"][0];
  EXPECT_EQ(cut["name"], "C");
  // The second vertex entry is cut short: not counted, no problem of its own.
  EXPECT_EQ(cut["vertices"]["listed"], 1);
  EXPECT_EQ(cut["problems"].back(), json::parse(R"({"kind":"unexpected-end-of-file","count":1})"));

  EXPECT_EQ(doc["files"][2]["file"], "missing.sym");
  EXPECT_EQ(doc["files"][2]["error"], "No such file or directory");
  EXPECT_EQ(doc["files"][2]["objects"].size(), 0u);

  const json& box = doc["files"][3];
  ASSERT_EQ(box["objects"].size(), 2u);
  EXPECT_EQ(box["objects"][1]["name"], "BOX");
  EXPECT_EQ(box["objects"][1]["bbox"], json::parse(R"({"min":[0,0,-0.25],"max":[1.5,2,0]})"));
  EXPECT_EQ(box["objects"][1]["problems"].size(), 0u);
}

TEST(Info, TextIsAlignedWithTotalsAndNamesEscaped) {
  InTempDir tmp;
  write_file("p.sym", kProblems);
  write_file("e.sym", ":name \"E\x1b[2J\" :body GROUP\n");
  const Sym2ascResult r = Sym2asc({"-i", "p.sym", "e.sym"});
  EXPECT_EQ(r.status, 1);  // e.sym yields no object
  const std::string pad(46, ' ');
  EXPECT_EQ(r.out,
            "p.sym\n"
            "    line  type          vertices     faces  name\n"
            "       1  GROUP                -         -  G\n"
            "       2  POLYHEDRON           3         3  P\n" +
                pad + "bbox 0 -1 0 .. 2 0 0\n" + pad + "face-out-of-range: 1\n" + pad +
                "face-repeated-index: 1\n" + pad + "vertex-out-of-sequence: 1\n" + pad +
                "vertex-count-differs: 3 listed, 4 declared\n" + pad + "coordinate-beyond-double: 1\n" +
                "  2 bodies (1 POLYHEDRON, 1 GROUP), 3 vertices, 3 faces, 5 problems\n"
                "\n"
                "e.sym\n"
                "    line  type          vertices     faces  name\n"
                "       1  GROUP                -         -  E\\x1b[2J\n"
                "  no-polyhedron: no POLYHEDRON body found (1 GROUP)\n"
                "  1 body (0 POLYHEDRON, 1 GROUP), 0 vertices, 0 faces, 1 problem\n");
  // Nothing is written.
  EXPECT_FALSE(exists("P.asc"));
}

TEST(Info, OptionsThatWouldWriteAreUsageErrors) {
  InTempDir tmp;
  write_file("p.sym", kProblems);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "p.sym"}, {"-i", "-s", "all.asc", "p.sym"}, {"-i", "-f", "p.sym"}}) {
    const Sym2ascResult r = Sym2asc(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("Try 'sym2asc --help'"), std::string::npos) << r.err;
  }
}

// A name with JSON's own characters reads back as it stands.
TEST(Info, JsonNamesKeepQuotesAndBackslashes) {
  InTempDir tmp;
  write_file("a.sym", ":name \"a\\b\"c\\\" :body POLYHEDRON :description a 1 b 0 :numbered-vertices ((1 0 0 0)) "
                      ":numbered-faces-by-vertex ())) ");
  const Sym2ascResult r = Sym2asc({"--info", "--json", "a.sym"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);  // throws on an unescaped backslash
  EXPECT_EQ(doc["files"][0]["objects"][0]["name"], "a\\b\"c\\");
}

// Each FILE says why it gave nothing, or what it hides, in both forms: a
// problems list of its own beside its objects'. --info fails for a FILE
// that yields no object, as the conversion does.
TEST(Info, FilesSayWhyTheyGaveNoObjectOrWhatTheyHide) {
  const std::string cube = ":name \"A\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) "
                           "(2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3)))\n";
  struct Case {
    const char* name;
    std::string data;
    const char* kind;    // the FILE's problem, "" for none
    std::string detail;  // its words in both forms
    std::int64_t line;   // its line in JSON (0: no line)
    int status;
  } cases[] = {
      {"empty", "", "empty-file", "empty file", 0, 1},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "not-text", "not a text file (it holds NUL bytes)", 0, 1},
      {"utf-16", std::string("\xff\xfe:\0n\0a\0", 8), "not-text", "not a text file (UTF-16, by its byte order mark)", 0, 1},
      {"readme", "This archive holds the models of 1987.\n", "no-polyhedron", "no POLYHEDRON body found", 0, 1},
      {"case", ":NAME \"A\"\n:BODY POLYHEDRON\n", "no-polyhedron",
       "no POLYHEDRON body found: line 2 has \":BODY POLYHEDRON\", but keywords are read in their own case only "
       "(\":body POLYHEDRON\")", 2, 1},
      // A byte 26 ends the data: the second object is not read, and said so.
      {"end mark", cube + "\x1a" + cube, "data-after-end-mark",
       "a byte 26 ends the data here: " + std::to_string(cube.size()) + " bytes after it are not read", 2, 0},
      // DOS padding after the end mark hides nothing.
      {"padding", cube + "\x1a\x1a\x1a", "", "", 0, 0},
      {"plain", cube, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    InTempDir tmp;
    write_file("f.sym", c.data);
    const Sym2ascResult j = Sym2asc({"--info", "--json", "f.sym"});
    EXPECT_EQ(j.status, c.status) << c.name;
    const json doc = json::parse(j.out);
    const json& problems = doc["files"][0]["problems"];
    const Sym2ascResult t = Sym2asc({"--info", "f.sym"});
    EXPECT_EQ(t.status, c.status) << c.name;
    if (*c.kind == '\0') {
      EXPECT_EQ(problems, json::array()) << c.name;
      EXPECT_EQ(doc["files"][0]["totals"]["problems"], 0) << c.name;
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << c.name << " " << j.out;
    EXPECT_EQ(problems[0]["kind"], c.kind) << c.name;
    EXPECT_EQ(problems[0]["detail"], c.detail) << c.name;
    EXPECT_EQ(problems[0].value("line", 0), c.line) << c.name;
    EXPECT_NE(t.out.find(std::string(c.kind)), std::string::npos) << c.name << "\n" << t.out;
    EXPECT_NE(t.out.find(c.detail), std::string::npos) << c.name << "\n" << t.out;
  }
}

// The end mark in a conversion: the objects before it are written, and a
// warning points at the line where the data ends.
TEST(Info, ConversionWarnsOfDataAfterTheEndMark) {
  InTempDir tmp;
  const std::string cube = ":name \"A\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) "
                           "(2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3)))\n";
  // NUL bytes after the end mark are no part of the text.
  write_file("f.sym", cube + "\n\x1a:name \"B\" :body POLYHEDRON\n" + std::string(2, '\0'));
  const Sym2ascResult r = Sym2asc({"f.sym"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.starts_with("sym2asc: f.sym:3: a byte 26 ends the data here: 29 bytes after it are not read\n"))
      << r.err;
  EXPECT_TRUE(exists("A.asc"));
  EXPECT_FALSE(exists("B.asc"));
  // A FILE of random bytes (no NUL among them) is no text, and its bytes 26
  // no end mark; a text with a stray control byte is text still.
  std::string random(21895, '\0');
  std::uint32_t seed = 12345;
  for (char& c : random) c = static_cast<char>(std::max(1u, ((seed = seed * 1103515245 + 12345) >> 23) & 0xff));
  random[0] = 'x';  // (the data do not end at once)
  write_file("random.sym", random);
  const Sym2ascResult rnd = Sym2asc({"random.sym"});
  EXPECT_EQ(rnd.status, 1);
  EXPECT_NE(rnd.err.find("sym2asc: random.sym: not a text file (it holds control bytes)\n"), std::string::npos)
      << rnd.err;
  EXPECT_EQ(rnd.err.find("byte 26"), std::string::npos) << rnd.err;
  write_file("stray.sym", "; a comment\x1b[1m with one escape\n" + std::string(200, ';') + "\n");
  EXPECT_NE(Sym2asc({"stray.sym"}).err.find("sym2asc: stray.sym: no POLYHEDRON body found\n"), std::string::npos);
  // A FILE with no object is judged by its text before the end mark.
  write_file("g.sym", std::string("; a comment only\n\x1a\0\0", 21));
  const Sym2ascResult g = Sym2asc({"g.sym"});
  EXPECT_NE(g.err.find("sym2asc: g.sym: no POLYHEDRON body found\n"), std::string::npos) << g.err;
  EXPECT_EQ(g.err.find("not a text file"), std::string::npos) << g.err;
}

// A face of four vertices shifts every entry after it: the report names
// that, where it begins, and no problem the misread entries would make
// up. An entry cut short by the end of the data counts for nothing.
// Misread entries are named as such; their faces outside the vertices are
// counted as the conversion reads them (it leaves them out).
TEST(Info, EntriesThatAreNotFourWordsAreNamedAndTheirFacesCountedAsRead) {
  InTempDir tmp;
  write_file("q.sym",
             ":name \"Q\" :body POLYHEDRON :description (:vertices 4 :faces 3)\n"
             ":numbered-vertices ((1 0 0 0) (2 1 0 0) (3 1 1 0) (4 0 1 0))\n"
             ":numbered-faces-by-vertex ((1 1 2 3)\n"
             " (2 1 3 4 2)\n"
             " (3 2 3 4)))\n");
  write_file("cut.sym", ":name \"C\" :body POLYHEDRON :description (:vertices 2 :faces 1)\n"
                        ":numbered-vertices ((1 0 0 0) (2 1 0 0)) :numbered-faces-by-vertex ((1 1 2 9");
  const Sym2ascResult r = Sym2asc({"--info", "--json", "q.sym", "cut.sym"});
  const json doc = json::parse(r.out);
  const json& q = doc["files"][0]["objects"][0];
  // Entries: (1 1 2 3) whole; (2 1 3 4 not closed, C "4" without its last
  // byte names no vertex; 2) (3 2 3 not closed, A "(3" names none; 4))) left cut.
  EXPECT_EQ(q["faces"]["listed"], 3);
  EXPECT_EQ(q["problems"], json::parse(R"([
      {"kind":"face-out-of-range","count":2},
      {"kind":"entry-not-four-words","count":2,"line":4},
      {"kind":"unexpected-end-of-file","count":1}])"));
  const json& cut = doc["files"][1]["objects"][0];
  EXPECT_EQ(cut["faces"]["listed"], 0);
  EXPECT_EQ(cut["problems"], json::parse(R"([{"kind":"unexpected-end-of-file","count":1}])"));
  const Sym2ascResult t = Sym2asc({"--info", "q.sym"});
  EXPECT_NE(t.out.find("entry-not-four-words: 2 (the first ends at line 4)"), std::string::npos) << t.out;
}

// Names are written as UTF-8 only where they are well formed (RFC 3629):
// surrogates, overlong forms and code points above U+10FFFF are not, in
// JSON (U+FFFD, so that a strict parser takes the document) and on the
// terminal (\xNN escapes).
TEST(Info, OnlyWellFormedUtf8ReachesJsonAndTheTerminal) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"\xc3\xa9", true},                  // U+00E9
      {"\xe2\x82\xac", true},              // U+20AC
      {"\xf0\x9d\x84\x9e", true},          // U+1D11E
      {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
      {"\xed\x9f\xbf", true},              // U+D7FF, the last before the surrogates
      {"\xed\xa0\x80", false},             // a surrogate
      {"\xe0\x80\xaf", false},             // '/' overlong in three bytes
      {"\xe0\x82\x85", false},             // the C1 control U+0085, overlong
      {"\xc0\xaf", false},                 // '/' overlong in two bytes
      {"\xf0\x80\x80\x80", false},         // overlong in four bytes
      {"\xf4\x90\x80\x80", false},         // above U+10FFFF
      {"\xf5\x80\x80\x80", false},         // a lead byte that no code point has
      {"\xe2\x82", false},                 // cut short
  };
  for (const Case& c : cases) {
    InTempDir tmp;
    write_file("u.sym", ":name \"a" + c.bytes + "b\" :body GROUP\n");
    const Sym2ascResult j = Sym2asc({"--info", "--json", "u.sym"});
    json doc;
    ASSERT_NO_THROW(doc = json::parse(j.out)) << j.out;  // strict: no invalid UTF-8 inside
    const std::string name = doc["files"][0]["objects"][0]["name"];
    if (c.valid) {
      EXPECT_EQ(name, "a" + c.bytes + "b");
    } else {
      EXPECT_EQ(name.find(c.bytes), std::string::npos);
      EXPECT_NE(name.find("\xef\xbf\xbd"), std::string::npos) << "no U+FFFD for " << json(name).dump();
    }
    const Sym2ascResult t = Sym2asc({"--info", "u.sym"});
    EXPECT_EQ(t.out.find("a" + c.bytes + "b") != std::string::npos, c.valid) << t.out;
    if (!c.valid) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "a\\x%02x", static_cast<unsigned char>(c.bytes[0]));
      EXPECT_NE(t.out.find(escaped), std::string::npos) << t.out;
    }
  }
}

// A FILE that ends right after its last entry's closing parentheses (no
// line end): the entry is whole, and --info counts its face.
TEST(Info, AnEntryClosedAtTheVeryEndIsWhole) {
  InTempDir tmp;
  write_file("f.sym", ":name \"A\" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) "
                      ":numbered-faces-by-vertex ((1 1 2 3)))");
  const Sym2ascResult r = Sym2asc({"--info", "--json", "f.sym"});
  EXPECT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  ASSERT_EQ(j["files"][0]["objects"].size(), 1u) << r.out;
  EXPECT_EQ(j["files"][0]["objects"][0]["faces"]["listed"], 1) << r.out;
  EXPECT_EQ(j["files"][0]["objects"][0]["vertices"]["listed"], 3) << r.out;
}

// A name token is one word without its first and last characters: "CHAIR
// LEG" is read as "CHAIR, an unquoted name loses its own first and last
// letters. The names stay as the rule gives them, and the user is told,
// by a warning and by --info.
TEST(Info, NamesNotInQuotesAreKeptAndTold) {
  InTempDir tmp;
  const std::string body = " :body POLYHEDRON :description a 3 b 1 :numbered-vertices ((1 0 0 0) (2 1 0 0) "
                           "(3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3)))\n";
  write_file("n.sym", ":name \"CHAIR LEG\"" + body + ":name PLAIN-NO-QUOTES" + body + ":name \"FINE\"" + body);
  const Sym2ascResult r = Sym2asc({"n.sym"});
  EXPECT_EQ(r.status, 0);  // warnings
  EXPECT_NE(r.err.find("sym2asc: n.sym:1: :name token \"CHAIR does not end in a quote: the object is named CHAI\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("sym2asc: n.sym:2: :name token PLAIN-NO-QUOTES is not in quotes: the object is named "
                       "LAIN-NO-QUOTE\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("FINE"), std::string::npos) << r.err;
  EXPECT_TRUE(exists("CHAI.asc") && exists("LAIN-NO-QUOTE.asc") && exists("FINE.asc"));
  const json doc = json::parse(Sym2asc({"--info", "--json", "n.sym"}).out);
  const json& objects = doc["files"][0]["objects"];
  ASSERT_EQ(objects.size(), 3u);
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(objects[k]["problems"], json::parse(R"([{"kind":"name-not-quoted","count":1}])")) << k;
  EXPECT_EQ(objects[2]["problems"].size(), 0u);
}
