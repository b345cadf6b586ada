// sym2asc --log FILE: what became of each object and each FILE, as JSON
// Lines appended while the run goes, and the run's summary last. Each
// line reaches the file in one write, at once: a run that is killed
// leaves every line so far, and runs sharing a log never mix their lines.
//
//   {"file":"a.sym","line":5,"name":"BOX","output":"out/BOX.obj","status":"written"}
//   {"file":"a.sym","line":9,"name":"BOX","output":"out/BOX-2.obj","status":"renamed","reason":"...",
//    "warnings":[{"kind":"faces-left-out","count":3,"detail":"vertex index outside 0..3"}]}
//   {"file":"a.sym","problems":[{"kind":"data-after-end-mark","level":"warning","detail":"...","line":12}]}
//   {"file":"b.sym","problems":[]}
//   {"output":"all.obj","problems":[{"kind":"output-not-kept","detail":"..."}]}   (-s, not kept)
//   {"summary":{"files":2,"files_read":2,"written":3,...,"status":1,"interrupted":false}}
//
// An object's status: written, renamed, kept (its file existed, -n),
// skipped (no file could be made) or failed (cut short, or not written). A
// problem's level: error (it cost objects or the FILE) or warning. The
// summary's numbers are the counts of these lines (record.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/account/record.hpp"

namespace tarvolen {

class RunLog {
 public:
  RunLog() = default;
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens `path` for appending, made if missing. False with errno set.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  void object(const ObjectRecord& o);
  // A FILE's end: its problems (an empty list when it has none).
  void file(const std::string& file, const std::vector<ProblemRecord>& problems);
  // The run's own problem: its single output file not kept.
  void output(const std::string& output, const ProblemRecord& problem);
  // The run's end.
  void summary(const Tally& t, int files, int status);
  // errno of the first line that could not be written, 0 when none.
  int error() const { return err_; }
  // The descriptor, for the summary of a run ended by a signal.
  int fd() const { return fd_; }

 private:
  void line(const std::string& text);

  int fd_ = -1;
  int err_ = 0;
  std::string path_;
};

}  // namespace tarvolen
