// Objects a filter of the settings leaves out (Settings::leave_out): read
// whole, then no file of them is left and a single file holds nothing of
// them, and the run's account tells each with its line and why: a log line
// of status "left-out", a count in the summary, no effect on the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/account/account.hpp"
#include "batch/account/report.hpp"
#include "batch/account/run_log.hpp"
#include "convert/formats/format_table.hpp"
#include "convert/pass/convert.hpp"
#include "support/scripted_ui.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;

namespace {

// An object of the four vertices of a box's side and `faces` (1 or more)
// triangles, on a line of its own.
std::string Object(const std::string& name, int faces) {
  std::string list;
  for (int f = 1; f <= faces; ++f) list += std::string(f > 1 ? " " : "") + "(" + std::to_string(f) + (f % 2 ? " 1 2 3)" : " 1 3 4)");
  return ":name \"" + name + "\" :body POLYHEDRON :description a 4 b " + std::to_string(faces) +
         " :numbered-vertices ((1 0 0 0) (2 1.5 0 0) (3 1.5 2 0) (4 0 2 -0.25)) :numbered-faces-by-vertex (" +
         list + "))\n";
}

// Objects of fewer than two faces left out.
tarvolen::Settings FewerThanTwoFacesLeftOut(tarvolen::MeshFormat format) {
  tarvolen::Settings s;
  s.format = format;
  s.picture.size = 32;
  s.leave_out.push_back([](const tarvolen::ObjectCounts& c) {
    return c.faces < 2 ? "fewer than 2 faces (" + std::to_string(c.faces) + ")" : std::string();
  });
  return s;
}

// One FILE converted as the batch command does (queued separate files, or
// the single file `single`), told through its account and `log`.
struct Converted {
  tarvolen::Tally tally;
  std::string out, err;
};
void Convert(const std::string& file, const tarvolen::Settings& settings, const std::string& single,
             tarvolen::RunLog* log, Converted& c) {
  std::ostringstream out, err;
  tarvolen::AccountOptions account_options;
  account_options.log = log;
  tarvolen::Account account(account_options, c.tally, out, err);
  tarvolen::ReportOptions report_options;
  report_options.single = !single.empty();
  tarvolen::SharedOutput shared;
  {
    tarvolen::BatchReport report(file, file, report_options, account);
    tarvolen::ConvertOptions options;
    options.settings = &settings;
    options.queued_files = single.empty();
    options.count_first = false;
    if (!single.empty()) {
      shared.name = single;
      shared.picture = settings.picture;
      options.shared = &shared;
    }
    tarvolen::convert(file, report, options);
    if (shared.mesh && shared.file.is_open()) shared.mesh->finish(shared.file);
    shared.file.close();
    for (const tarvolen::ObjectRecord& r : report.take_held()) account.object(r);
    report.finish();
  }
  c.out = out.str();
  c.err = err.str();
}

TEST(LeftOut, AnObjectLeftOutHasNoFileAndItsOwnLineInTheLog) {
  for (const tarvolen::FormatInfo& f : tarvolen::Formats()) {
    SCOPED_TRACE(f.name);
    InTempDir tmp;
    write_file("in.sym", Object("A", 2) + Object("B", 1) + Object("C", 3) + Object("D", 1));
    tarvolen::RunLog log;
    ASSERT_TRUE(log.open("run.log"));
    Converted c;
    Convert("in.sym", FewerThanTwoFacesLeftOut(&f), "", &log, c);
    const std::string ext = f.extension;
    EXPECT_TRUE(exists("A" + ext));
    EXPECT_TRUE(exists("C" + ext));
    EXPECT_FALSE(exists("B" + ext));
    EXPECT_FALSE(exists("D" + ext));
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) files += e.path().extension() == ext;
    EXPECT_EQ(files, 2u) << "no file of a left-out object, under any name";
    EXPECT_EQ(c.tally.written, 2);
    EXPECT_EQ(c.tally.left_out, 2);
    EXPECT_EQ(c.tally.skipped, 0);
    EXPECT_EQ(c.tally.status(), 0) << "leaving out what the user asked to is no failure";
    EXPECT_NE(c.tally.summary().find(" 0 skipped, 2 left out, 0 kept, "), std::string::npos) << c.tally.summary();
    EXPECT_EQ(c.err, "") << "a left-out object is no error nor warning";
    const std::string lines = read_file("run.log");
    EXPECT_NE(lines.find(R"x("line":2,"name":"B","output":"","status":"left-out","reason":"fewer than 2 faces (1)")x"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(R"x("line":4,"name":"D","output":"","status":"left-out","reason":"fewer than 2 faces (1)")x"),
              std::string::npos)
        << lines;
  }
}

// A single file of every format holds the bytes of a run over the other
// objects alone: left-out objects first, between and last, the .asc
// header written once. (PNG is left out: one picture's frame is the box of
// every object read, also those left out.)
TEST(LeftOut, ASingleFileHoldsJustTheObjectsNotLeftOut) {
  for (const tarvolen::FormatInfo& f : tarvolen::Formats()) {
    if (f.picture) continue;
    SCOPED_TRACE(f.name);
    InTempDir tmp;
    write_file("in.sym", Object("B", 1) + Object("A", 2) + Object("D", 1) + Object("C", 3) + Object("E", 1));
    write_file("kept.sym", Object("A", 2) + Object("C", 3));
    tarvolen::Settings plain;
    plain.format = &f;
    Converted reference, c;
    Convert("kept.sym", plain, std::string("want") + f.extension, nullptr, reference);
    Convert("in.sym", FewerThanTwoFacesLeftOut(&f), std::string("all") + f.extension, nullptr, c);
    const std::string want = read_file(std::string("want") + f.extension);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(read_file(std::string("all") + f.extension), want);
    EXPECT_EQ(c.tally.written, 2);
    EXPECT_EQ(c.tally.left_out, 3);
  }
}

// Files made at once under their names (the interactive program's way):
// the file of an object left out is removed again.
TEST(LeftOut, AFileMadeAtOnceIsRemovedWhenItsObjectIsLeftOut) {
  InTempDir tmp;
  write_file("in.sym", Object("A", 2) + Object("B", 1) + Object("C", 3));
  const tarvolen::Settings settings = FewerThanTwoFacesLeftOut(tarvolen::AscFormat());
  ScriptedUi ui;
  ui.keys = {'1'};  // separate files
  tarvolen::ConvertOptions options;
  options.settings = &settings;
  tarvolen::convert("in.sym", ui, options);
  EXPECT_TRUE(exists("A.asc"));
  EXPECT_FALSE(exists("B.asc"));
  EXPECT_TRUE(exists("C.asc"));
}

}  // namespace
