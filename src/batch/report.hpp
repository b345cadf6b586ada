// What sym2asc tells about a run: results on standard output, messages
// pointing at the input (FILE:LINE, the GNU form) on standard error, and
// the tally behind the summary line and the exit status.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/progress.hpp"
#include "batch/run_log.hpp"
#include "convert/pass/interaction.hpp"

namespace tarvolen {

// Bytes from the input or the command line on their way to a terminal:
// control characters (C0, DEL, C1) and bytes that are not UTF-8 become \xHH,
// so that none of them can act on the terminal. Other UTF-8 passes.
std::string Printable(std::string_view s);

// The system's words for errno `err` ("No space left on device"), for
// every message of sym2asc.
std::string Describe(int err);

// Tells on `err` each hidden file of a dead run that was removed.
void TellLeftovers(const std::vector<std::string>& removed, std::ostream& err);
// Removes the hidden files of dead runs in the directory of `path` (see
// RemoveLeftovers), and tells them.
void RemoveLeftoversBeside(const std::string& path, std::ostream& err);

// The length of the UTF-8 sequence of two or more bytes at s[i] (a lead
// byte and its continuation bytes), 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t i);

// "1 file", "2 files".
std::string Count(std::int64_t n, const char* one, const char* many);

// " (in a.sym, b.sym and c.sym)": the first five of `files` named, the
// number of the rest ("; see LOG" for them when there is a log); "" for none.
std::string NamedFiles(const std::vector<std::string>& files, const std::string& log = {});

// The counts of a whole run, over all its FILEs. Atomics: a signal's
// handler reads them as they stand (interrupted.hpp).
struct Tally {
  std::atomic<int> files_read = 0;  // FILEs that opened
  std::atomic<int> written = 0;     // objects written (renamed ones included)
  std::atomic<int> renamed = 0;     // of them, under another name than their own
  std::atomic<int> skipped = 0;     // objects that got no file
  std::atomic<int> kept = 0;        // existing files kept (--no-clobber), their objects not converted
  std::atomic<int> warnings = 0;
  std::atomic<int> errors = 0;      // FILEs not read or without objects, failures
  bool fatal = false;               // writing cannot go on: the run ends
  std::vector<std::string> files_with_errors;  // in order, each once

  // 0 when every object of every FILE was written, else 1.
  int status() const { return errors > 0 || skipped > 0 ? 1 : 0; }
  // "3 files read, 17 objects written (2 renamed), 1 skipped, 0 kept, 2
  // warnings, 1 error", and the first five FILEs with errors ("; see LOG"
  // for the rest when there is a log).
  std::string summary(const std::string& log = {}) const;
};

struct ReportOptions {
  bool quiet = false;          // nothing but errors
  bool results = true;         // completions on standard output (not when it takes the data)
  RunProgress* progress = nullptr;  // the run's progress line (a terminal), else null
  bool force = false;
  bool keep_partial = false;
  bool single = false;         // one file for every object: its results wait for its close
  bool quiet_renames = false;  // renamed objects are counted, not told
  RunLog* log = nullptr;       // --log: every object's and FILE's outcome
};

// The interaction points of one FILE's conversion, told as sym2asc tells
// them.
class BatchReport final : public Interaction {
 public:
  // `file`: the FILE as named; `opened`: the file read (standard input's
  // copy), for the line numbers and the look at a file without objects.
  BatchReport(std::string file, std::string opened, const ReportOptions& options, Tally& tally,
              std::ostream& out, std::ostream& err);
  ~BatchReport() override { clear_progress(); }
  // The FILE's end: its problems logged.
  void finish();

  void restore_backdrop() override {}
  OutputMode summary(const std::string&, std::int64_t, std::int64_t) override { return OutputMode::Separate; }
  std::string output_name() override { return {}; }
  FileExistsAnswer file_exists(const std::string& name, OpenFailure why, int err) override;
  void progress(std::string_view, const std::string&) override {}
  void spin(char) override {}
  bool shows_spin() const override { return false; }
  void completion(const std::string& name) override { completion_of({}, name, 0); }
  void completion_of(std::string_view token, const std::string& name, std::int64_t line) override;
  bool wants_lines() const override { return options_.log != nullptr; }
  void working(std::uint64_t done, std::uint64_t total) override;
  void mesh_warning(const MeshWarning& w) override;
  void file_problem(const FileProblem& p) override;
  void counted(std::int64_t numgroups, std::int64_t numobjects) override;
  void end_of_file(std::int64_t) override {}
  void error(const ErrorReport& r) override;
  void skipped(const PlacementReport& r) override;
  void kept(const PlacementReport& r) override;
  void renamed(const PlacementReport& r) override;

  // The FILE could be opened (and so was read, as far as the run went).
  bool input_opened() const { return opened_ok_; }
  // Why it could not be opened (0 when it was).
  int input_error() const { return opened_ok_ ? 0 : open_errno_; }
  // The results of the single file, told once it is complete under its name.
  std::vector<std::string> take_held_results() { return std::move(held_); }
  // The same for the log: the objects written into the single file.
  std::vector<LoggedObject> take_held_log() { return std::move(held_log_); }

 private:
  // The warnings told about the object that begins at `object_line`, for its log line.
  std::vector<LoggedWarning> take_warnings(std::int64_t object_line);
  void restore_progress();  // the progress line back at once after a line that took it off
  void clear_progress();
  // "FILE:LINE" (the GNU form), or "FILE" when the line is not known.
  std::string at(std::int64_t line) const;
  // One line on standard error: an error (counted, sets the status) or a
  // warning (counted, told unless quiet).
  void error_line(const std::string& where, const std::string& what);
  void warning_line(const std::string& where, const std::string& what);
  // An error of this FILE's run: counted, kept for the FILE's log line, and
  // when it is the FILE's own (`of_file`, not the output's) the FILE is
  // named in the summary.
  void count_error(const char* kind, const std::string& detail, std::int64_t line = 0, bool of_file = true);
  void log_object(LoggedObject o);

  std::string file_, opened_;
  ReportOptions options_;
  Tally& tally_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::string> held_;   // single file: results told after its close
  std::vector<LoggedObject> held_log_;
  std::vector<LoggedProblem> problems_;  // the FILE's, for the log
  struct Rename {
    std::string why;
    std::int64_t line = 0;
    std::string object;
  };
  std::map<std::string, Rename> renamed_;  // by file, until its completion
  std::map<std::int64_t, std::vector<LoggedWarning>> warnings_;  // --log: by the object's line, until its completion
  bool opened_ok_ = true;
  int open_errno_ = 0;
};

}  // namespace tarvolen
