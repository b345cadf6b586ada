// sym2asc --info: what each FILE holds, as aligned text for people or as one
// JSON document for scripts (--json), written as the objects are read.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "batch/progress.hpp"
#include "convert/base/problem.hpp"
#include "convert/pass/info.hpp"

namespace tarvolen {

struct ProblemCount {
  Problem kind;
  std::int64_t count;
};
// The problems of an object, each with its count, in the order reports list
// them (the order of Problem).
std::vector<ProblemCount> InfoProblems(const ObjectInfo& info);
// A coordinate of a bounding box, as its shortest text.
std::string InfoNumber(double v);
// Why a FILE could not be read.
std::string InfoReadError(int err);

// Writes the report of a run's FILEs: begin(), then per FILE file() with
// its objects (or failed()), then end().
class InfoReport final : public InfoReceiver {
 public:
  InfoReport(std::ostream& out, bool json) : out_(out), json_(json) {}

  void begin();
  // A FILE read from here on (`shown`: its name in the report).
  void file(const std::string& shown);
  void object(const ObjectInfo& info) override;
  void file_problem(const FileProblem& problem) override;
  void working(std::uint64_t done, std::uint64_t total) override;
  // The run's progress line, taken off before each line of the report and
  // told of each object (null: none).
  void set_progress(RunProgress* progress) { progress_ = progress; }
  // The FILE's end: its own problems, its totals. `err` non-zero: it could
  // not be read. False when it could not be read or yielded no object.
  bool file_done(int err);
  void end();
  // The run's totals (FILEs, objects, problems, and the FILEs that gave no
  // object or could not be read, by name) for the summary on standard error.
  std::string summary() const;

 private:
  std::ostream& out_;
  bool json_;
  bool first_file_ = true, first_object_ = true;
  std::vector<FileProblem> file_problems_;
  RunProgress* progress_ = nullptr;
  struct Totals {
    std::int64_t bodies = 0, polyhedra = 0, groups = 0, vertices = 0, faces = 0, problems = 0;
  } totals_;
  std::string shown_;  // the FILE being read
  std::int64_t files_ = 0, objects_ = 0, problems_ = 0;
  std::vector<std::string> gave_none_;
};

}  // namespace tarvolen
