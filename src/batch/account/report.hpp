// What sym2asc tells about a FILE's conversion: the interaction points
// made into the run's records, told through its account (account.hpp);
// and the words every message uses (names made printable, errno's text,
// counts of things).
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

#include "batch/account/account.hpp"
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

struct ReportOptions {
  bool keep_partial = false;
  bool single = false;  // one file for every object: its records wait for its close
};

// The interaction points of one FILE's conversion, made into records of
// the run (record.hpp) and told through the run's account.
class BatchReport final : public Interaction {
 public:
  // `file`: the FILE as named; `opened`: the file read (standard input's
  // copy), for the line numbers and the look at a file without objects.
  BatchReport(std::string file, std::string opened, const ReportOptions& options, Account& account);
  ~BatchReport() override;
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
  // Lines are counted for the log, and to find the warnings told about an
  // object when its record is made.
  bool wants_lines() const override { return account_.options().log != nullptr || !warnings_.empty(); }
  void working(std::uint64_t done, std::uint64_t total) override;
  void mesh_warning(const MeshWarning& w) override;
  void file_problem(const FileProblem& p) override;
  void counted(std::int64_t numgroups, std::int64_t numobjects) override;
  void end_of_file(std::int64_t) override {}
  void error(const ErrorReport& r) override;
  void skipped(const PlacementReport& r) override;
  void kept(const PlacementReport& r) override;
  void renamed(const PlacementReport& r) override;
  void left_out(std::string_view token, std::int64_t line, const std::string& why) override;

  // The FILE could be opened (and so was read, as far as the run went).
  bool input_opened() const { return opened_ok_; }
  // Why it could not be opened (0 when it was).
  int input_error() const { return opened_ok_ ? 0 : open_errno_; }
  // The records of the objects written into the single file, told once it
  // is complete under its name.
  std::vector<ObjectRecord> take_held() { return std::move(held_); }

 private:
  // A record of this FILE for the object that begins at `line`, with the
  // warnings told about it.
  ObjectRecord record(std::int64_t line, std::string name, std::string output, Status status, std::string reason);
  // "FILE:LINE" (the GNU form), or "FILE" when the line is not known.
  std::string at(std::int64_t line) const;
  // An error of this FILE's run: counted, kept for the FILE's log line,
  // and when it is the FILE's own (`of_file`, not the output's) the FILE
  // is named in the summary. Told when `tell`.
  void count_error(Problem kind, const std::string& detail, std::int64_t line = 0, bool of_file = true);

  std::string file_, opened_;
  ReportOptions options_;
  Account& account_;
  std::vector<ObjectRecord> held_;  // single file: told after its close
  std::vector<ProblemRecord> problems_;  // the FILE's, for the log
  struct Rename {
    std::string why;
    std::int64_t line = 0;
    std::string object;
  };
  std::map<std::string, Rename> renamed_;  // by file, until its completion
  std::map<std::int64_t, std::vector<WarningRecord>> warnings_;  // by the object's line, until its record
  bool opened_ok_ = true;
  int open_errno_ = 0;
};

}  // namespace tarvolen
