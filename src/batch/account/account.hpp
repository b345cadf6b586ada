// A run's account: every record of the run (record.hpp) told everywhere
// a user reads it, by one hand, at once: counted in the tally (the summary,
// the exit status, the summary a signal writes), its result line on
// standard output, its message on standard error, its log line. An
// object's record goes out whole under held signals, so that after any
// signal the counts, the printed lines and the log agree.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "batch/progress.hpp"
#include "batch/account/record.hpp"
#include "batch/account/run_log.hpp"

namespace tarvolen {

struct AccountOptions {
  bool quiet = false;          // nothing but errors
  bool results = true;         // result lines on standard output (not when it takes the data)
  bool quiet_renames = false;  // renamed objects are counted and logged, not told
  RunProgress* progress = nullptr;  // the run's progress line (a terminal), else null
  RunLog* log = nullptr;       // --log
};

class Account {
 public:
  Account(const AccountOptions& options, Tally& tally, std::ostream& out, std::ostream& err);

  // An object's record: counted, its result line (written, renamed), its
  // message (renamed, skipped, failed), its log line.
  void object(const ObjectRecord& r);
  // A FILE's end: its problems logged (its errors were counted as told).
  void file(const std::string& file, const std::vector<ProblemRecord>& problems);
  // A FILE's error, as it is found: counted, the FILE named in the
  // summary when `of_file` (not the output's).
  void count_error(const std::string& file, bool of_file = true);
  // count_error(), and told on standard error.
  void error(const std::string& file, const std::string& where, const std::string& what, bool of_file = true);
  // A warning as it is found, told unless quiet; counted with its record.
  void warning(const std::string& where, const std::string& what);
  // A FILE's warning that stands in no object's record: counted now.
  void file_warning(const std::string& where, const std::string& what);
  // The single output not kept: every object in it failed (told once).
  void output_not_kept(const std::string& output, const std::string& why);

  // One line on standard error ("sym2asc: WHERE: WHAT"), the progress
  // line taken off and put back.
  void message(const std::string& where, const std::string& what);

  Tally& tally() { return tally_; }
  const AccountOptions& options() const { return options_; }

 private:
  AccountOptions options_;
  Tally& tally_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace tarvolen
