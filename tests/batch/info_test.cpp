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
  EXPECT_EQ(r.err, "");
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
  EXPECT_EQ(cut["vertices"]["listed"], 2);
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
  EXPECT_EQ(r.status, 0);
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
                "  1 body (0 POLYHEDRON, 1 GROUP), 0 vertices, 0 faces, 0 problems\n");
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
