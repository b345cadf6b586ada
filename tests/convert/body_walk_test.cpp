#include "convert/pass/body_walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_ui.hpp"

using namespace tarvolen;

namespace {

// Writes down every call of the object pass, with the word it carried.
struct RecordingSink {
  std::vector<std::string> calls;
  void begin_object() { calls.push_back("B"); }
  void end_object(End how) { calls.push_back(how == End::Normal ? "E" : "E!"); }
  bool description(std::string_view p, std::string_view f) {
    calls.push_back("D " + std::string(p) + " " + std::string(f));
    return true;
  }
  void begin_vertex(const Word& w) { calls.push_back("V " + std::string(w.text)); }
  void coordinate(int k, const Word& w) { calls.push_back("C" + std::to_string(k) + " " + std::string(w.text)); }
  bool end_vertex() {
    calls.push_back("EV");
    return true;
  }
  void vertices_done() { calls.push_back("VD"); }
  void begin_face(const Word& w) { calls.push_back("F " + std::string(w.text)); }
  void index(int k, const Word& w, int drop) {
    calls.push_back("I" + std::to_string(k) + " " + std::string(w.text) + " " + std::to_string(drop));
  }
  bool end_face() {
    calls.push_back("EF");
    return true;
  }
};

}  // namespace

// Entries are handed over four words at once where they lie in one block,
// word by word where a block ends among them: the sink must see the same
// calls either way, wherever the blocks end.
TEST(ObjectPass, SinkSeesTheSameEntriesWhereverBlocksEnd) {
  std::string data = ":name \"A\" :body POLYHEDRON :description (:vertices 300 :faces 200)\n :numbered-vertices (";
  std::vector<std::string> want = {"B", "D 300 200"};
  for (int i = 1; i <= 300; ++i) {
    const std::string n = std::to_string(i), x = std::to_string(i % 7) + ".5", y = "-" + n, z = n + "e1";
    const bool last = i == 300;
    const std::string open = i == 1 ? "(" : "";  // the list's own parenthesis
    data += "(" + n + " " + x + " " + y + " " + z + (last ? "))" : ")") + (i % 3 ? " " : "\r\n  ");
    want.insert(want.end(), {"V " + open + "(" + n, "C0 " + x, "C1 " + y, "C2 " + z + (last ? "))" : ")"), "EV"});
  }
  want.push_back("VD");
  data += "\n :numbered-faces-by-vertex (";
  for (int i = 1; i <= 200; ++i) {
    const std::string n = std::to_string(i), c = std::to_string(i % 300 + 1);
    const bool last = i == 200;
    const std::string open = i == 1 ? "(" : "";
    data += "(" + n + " 1 " + n + " " + c + (last ? ")))" : ")") + " ";
    want.insert(want.end(), {"F " + open + "(" + n, "I0 1 0", "I1 " + n + " 0", "I2 " + c + (last ? ")))" : ")") + (last ? " 2" : " 1"), "EF"});
  }
  want.push_back("E");
  for (std::size_t block : {7, 13, 64, 100, 1000, 0}) {
    auto in = WordReader::over_memory(data, block);
    in->rewind();  // the conversion's pass: blocks come with their words found
    in->search(":body");
    in->read();
    testing_support::ScriptedUi ui;
    BodyReader body(*in, &ui);
    RecordingSink sink;
    ASSERT_EQ(body.read(sink), End::Normal) << "block " << block;
    EXPECT_EQ(sink.calls, want) << "block " << block;
  }
}

// The walk finds each body's name token and type in order, and tells how
// the data ended: the conversion shows the end-of-file notice only when a
// search for ":name" found none, and reports a cut object by the name
// read before the data ended.
TEST(BodyWalk, FindsBodiesInOrderAndTellsHowTheDataEnded) {
  const std::string cube = ":name \"C\" :body POLYHEDRON :description (:vertices 1 :faces 1)"
                           " :numbered-vertices ((1 0 0 0)) :numbered-faces-by-vertex ((1 1 1 1)))\n";
  struct Case {
    std::string data;
    std::vector<std::string> bodies;  // token and type of each
    WalkEnd end;
    std::string last_token;  // token() once the walk ended
  } cases[] = {
      {"", {}, WalkEnd::NoFurtherName, ""},
      {"no keywords here\n", {}, WalkEnd::NoFurtherName, ""},
      {":name \"G\" :body GROUP\n", {"\"G\" GROUP"}, WalkEnd::NoFurtherName, ""},
      // The type word is the data's last: the loop's test sees the end.
      {":name \"G\" :body GROUP", {"\"G\" GROUP"}, WalkEnd::AfterType, ""},
      {":name \"A\" :body", {}, WalkEnd::NameWithoutBody, "\"A\""},
      // A byte 26 ends the data: nothing after it is a body.
      {":name \"G\" :body GROUP\x1a:name \"H\" :body GROUP\n", {"\"G\" GROUP"}, WalkEnd::AfterType, ""},
      {cube + ":name \"G\" :body GROUP\n" + cube, {"\"C\" POLYHEDRON", "\"G\" GROUP", "\"C\" POLYHEDRON"},
       WalkEnd::NoFurtherName, ""},
      {":name \"A\" :body polyhedron\n", {"\"A\" polyhedron"}, WalkEnd::NoFurtherName, ""},
  };
  for (const Case& c : cases) {
    auto in = WordReader::over_memory(c.data);
    in->rewind();
    BodyWalk walk(*in);
    std::vector<std::string> bodies;
    while (walk.next()) {
      bodies.push_back(walk.token() + " " + walk.type());
      EXPECT_EQ(walk.polyhedron(), walk.type() == "POLYHEDRON") << c.data;
      if (walk.polyhedron()) {
        NoSink sink;
        if (walk.read(sink) != End::Normal) break;
      }
    }
    EXPECT_EQ(bodies, c.bodies) << c.data;
    EXPECT_EQ(walk.end(), c.end) << c.data;
    EXPECT_EQ(walk.token(), c.last_token) << c.data;
  }
}

// The counting pass sees every ":body" and its type, named or not, in
// the format's own case only.
TEST(BodyWalk, CountingPassCountsGroupsAndPolyhedra) {
  auto in = WordReader::over_memory(
      ":body GROUP :name \"A\" :body POLYHEDRON x :body POLYHEDRON :body polyhedron :BODY GROUP :body GROUP");
  std::int64_t groups = -1, objects = -1;
  CountBodies(*in, groups, objects);
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(objects, 2);
}
