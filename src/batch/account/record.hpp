// The record of a run, from which every output of it is rendered
// (account.hpp): one record per object, made once, the problems of each
// FILE, and the counts they add up to. The summary's numbers are counted
// from the records as they are told, so they are the counts of the log's
// lines:
//
//   written   objects whose status is written or renamed
//   renamed   objects whose status is renamed
//   skipped   objects whose status is skipped (no file could be made)
//   kept      objects whose status is kept (-n: their file was there)
//   left out  objects whose status is left out (a setting's choice: told
//             only when there are any)
//   warnings  the warnings of every object's line and the FILEs' warnings
//   errors    the FILEs' errors, and the run's own (an output not kept)
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/base/problem.hpp"

namespace tarvolen {

// What became of an object.
enum class Status { Written, Renamed, Kept, Skipped, Failed, LeftOut };
// "written", "renamed", "kept", "skipped", "failed", "left-out".
const char* StatusName(Status s);

// Something an object lost, or that should be looked at:
// {"kind":"faces-left-out","count":1869,"detail":"vertex index outside 0..3450"}.
struct WarningRecord {
  Problem kind;  // an object's: FacesLeftOut, VertexCountDiffers, ObjectsLost, ...
  std::int64_t count = 0;
  std::string detail;  // in words
};

struct ObjectRecord {
  std::string file;       // the FILE, as named
  std::int64_t line = 0;  // where the object begins (0: not known)
  std::string name;       // the object's name
  std::string token;      // its name token as read, for the result line
  std::string output;     // its file (or the one refused), "" for none
  Status status = Status::Written;
  std::string reason;  // why, for all but written
  std::vector<WarningRecord> warnings;
  // Failed: where its error points (the line the data ended at), and
  // whether it is told on standard error with the record (else it was
  // told once for many).
  std::int64_t error_line = 0;
  bool tell_error = true;
};

// A problem of a FILE as a whole (or of the run's output): an error when
// it cost objects or the file, else a warning.
struct ProblemRecord {
  Problem kind;           // CannotOpen, NoPolyhedron, DataAfterEndMark, ...
  std::string detail;     // in words
  std::int64_t line = 0;  // 0: none
  bool error = true;
};

// The counts of a whole run, over all its FILEs. Atomics: a signal's
// handler reads them as they stand (interrupted.hpp).
struct Tally {
  std::atomic<int> files_read = 0;  // FILEs that opened
  std::atomic<int> written = 0;
  std::atomic<int> renamed = 0;
  std::atomic<int> skipped = 0;
  std::atomic<int> kept = 0;
  std::atomic<int> left_out = 0;
  std::atomic<int> warnings = 0;
  std::atomic<int> errors = 0;
  bool fatal = false;  // writing cannot go on: the run ends
  std::vector<std::string> files_with_errors;  // in order, each once

  // 0 when every object of every FILE was written, else 1.
  int status() const { return errors > 0 || skipped > 0 ? 1 : 0; }
  // "3 files read, 17 objects written (2 renamed), 1 skipped, 0 kept, 2
  // warnings, 1 error", and the first five FILEs with errors ("; see LOG"
  // for the rest when there is a log).
  std::string summary(const std::string& log = {}) const;
};

// The summary's words and its log line, written once for every place that
// tells them: into a std::string, or into a signal handler's fixed buffer.
// `Out` takes `<< const char*` and `<< long`.
// The std::string form of `Out`.
struct StringOut {
  std::string text;
  StringOut& operator<<(const char* s) {
    text += s;
    return *this;
  }
  StringOut& operator<<(long v) {
    text += std::to_string(v);
    return *this;
  }
};

template <class Out>
void PutCount(Out& out, long n, const char* one, const char* many) {
  out << n << " " << (n == 1 ? one : many);
}
template <class Out>
void PutSummary(Out& out, const Tally& t) {
  PutCount(out, t.files_read, "file", "files");
  out << " read, ";
  PutCount(out, t.written, "object", "objects");
  out << " written (" << static_cast<long>(t.renamed) << " renamed), " << static_cast<long>(t.skipped)
      << " skipped, ";
  if (t.left_out > 0) out << static_cast<long>(t.left_out) << " left out, ";
  out << static_cast<long>(t.kept) << " kept, ";
  PutCount(out, t.warnings, "warning", "warnings");
  out << ", ";
  PutCount(out, t.errors, "error", "errors");
}
template <class Out>
void PutLogSummary(Out& out, const Tally& t, long files, long status, bool interrupted) {
  out << "{\"summary\":{\"files\":" << files << ",\"files_read\":" << static_cast<long>(t.files_read)
      << ",\"written\":" << static_cast<long>(t.written) << ",\"renamed\":" << static_cast<long>(t.renamed)
      << ",\"skipped\":" << static_cast<long>(t.skipped);
  if (t.left_out > 0) out << ",\"left_out\":" << static_cast<long>(t.left_out);
  out << ",\"kept\":" << static_cast<long>(t.kept)
      << ",\"warnings\":" << static_cast<long>(t.warnings) << ",\"errors\":" << static_cast<long>(t.errors)
      << ",\"status\":" << status << ",\"interrupted\":" << (interrupted ? "true" : "false") << "}}\n";
}

}  // namespace tarvolen
