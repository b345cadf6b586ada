#include "batch/account/account.hpp"

#include "batch/account/interrupted.hpp"
#include "batch/account/report.hpp"

namespace tarvolen {

const char* StatusName(Status s) {
  switch (s) {
    case Status::Written: return "written";
    case Status::Renamed: return "renamed";
    case Status::Kept: return "kept";
    case Status::Skipped: return "skipped";
    case Status::Failed: return "failed";
    case Status::LeftOut: return "left-out";
  }
  return "failed";
}

std::string Tally::summary(const std::string& log) const {
  StringOut s;
  PutSummary(s, *this);
  return s.text + NamedFiles(files_with_errors, log);
}

Account::Account(const AccountOptions& options, Tally& tally, std::ostream& out, std::ostream& err)
    : options_(options), tally_(tally), out_(out), err_(err) {
  // Changes only this object's copy of the options. The null checks on progress elsewhere then
  // cover quiet runs too.
  if (options_.quiet) options_.progress = nullptr;
}

void Account::message(const std::string& where, const std::string& what) {
  if (options_.progress) options_.progress->clear();
  err_ << "sym2asc: " << Printable(where) << ": " << Printable(what) << '\n';
  if (options_.progress) options_.progress->restore();
}

void Account::object(const ObjectRecord& r) {
  // The count, the lines and the log line go together, also for a
  // signal's summary.
  const HeldSignals hold;
  const auto at = [&r](std::int64_t line) { return line > 0 ? r.file + ":" + std::to_string(line) : r.file; };
  switch (r.status) {
    case Status::Renamed:
      ++tally_.renamed;
      if (!options_.quiet && !options_.quiet_renames)
        message(at(r.line), "\"" + r.name + "\" written to " + r.output + ": " + r.reason);
      [[fallthrough]];
    case Status::Written:
      ++tally_.written;
      break;
    case Status::Kept:
      ++tally_.kept;
      break;
    case Status::LeftOut:
      ++tally_.left_out;
      break;
    case Status::Skipped:
      ++tally_.skipped;
      message(at(r.line), "object \"" + r.name + "\" skipped: " + r.reason);
      break;
    case Status::Failed:
      // Its error is the FILE's, counted as it was found.
      if (r.tell_error) message(at(r.error_line), r.reason);
      break;
  }
  tally_.warnings += static_cast<int>(r.warnings.size());
  if (options_.log) options_.log->object(r);
  if ((r.status == Status::Written || r.status == Status::Renamed) && !options_.quiet && options_.results) {
    if (options_.progress) options_.progress->clear();
    out_ << Printable(r.file) + ": " + Printable(r.token) + " -> " + Printable(r.output) + "\n";
    if (options_.progress) options_.progress->restore();
  }
}

void Account::file(const std::string& file, const std::vector<ProblemRecord>& problems) {
  if (options_.progress) options_.progress->clear();
  if (options_.log) options_.log->file(file, problems);
}

void Account::count_error(const std::string& file, bool of_file) {
  ++tally_.errors;
  // Only the last entry is compared, so three errors in a row from one file add its name once.
  if (of_file && (tally_.files_with_errors.empty() || tally_.files_with_errors.back() != file))
    tally_.files_with_errors.push_back(file);
}

void Account::error(const std::string& file, const std::string& where, const std::string& what, bool of_file) {
  count_error(file, of_file);
  message(where, what);
}

void Account::warning(const std::string& where, const std::string& what) {
  if (!options_.quiet) message(where, what);
}

// Counted even when quiet, since only the telling depends on that option.
void Account::file_warning(const std::string& where, const std::string& what) {
  ++tally_.warnings;
  warning(where, what);
}

// Prints nothing and names no input file in the tally; the failure goes to the error count and the
// log.
void Account::output_not_kept(const std::string& output, const std::string& why) {
  ++tally_.errors;
  if (options_.log) options_.log->output(output, {Problem::OutputNotKept, why, 0, true});
}

}  // namespace tarvolen
