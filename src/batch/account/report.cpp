#include "batch/account/report.hpp"
#include "batch/account/interrupted.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/pass/body_walk.hpp"
#include "convert/pass/input_check.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/files/placement.hpp"

namespace tarvolen {
namespace {


std::string Quoted(const std::string& object) { return "\"" + object + "\""; }

// Why an object's file could not be made, after "object "X" skipped: ".
std::string WhyNotMade(const PlacementReport& r) {
  switch (r.why) {
    case OpenFailure::Exists: return r.file + " exists (use --force to overwrite, or -n to keep it quietly)";
    case OpenFailure::NotPlainName: return "its name gives " + r.file + ", which is not a plain file name";
    case OpenFailure::IsInput: return r.file + " is an input of this run";
    case OpenFailure::Symlink: return r.file + " is a symbolic link (not followed)";
    case OpenFailure::NotRegular: return r.file + " is not a regular file";
    // Of the reasons listed, the one that needs errno: the text after the switch adds the system's
    // words.
    case OpenFailure::CannotCreate: break;
  }
  return "cannot create " + r.file + ": " + Describe(r.err);
}

}  // namespace

std::string Describe(int err) { return err ? std::strerror(err) : "unknown error"; }

void TellLeftovers(const std::vector<std::string>& removed, std::ostream& err) {
  for (const std::string& l : removed)
    err << "sym2asc: " << Printable(l) << ": removed, left by a run that no longer exists\n";
}

void RemoveLeftoversBeside(const std::string& path, std::ostream& err) {
  const std::size_t slash = path.rfind('/');
  std::vector<std::string> removed;
  // The slash stays with the directory: "out/all.obj" gives "out/", while a bare "all.obj" gives
  // "".
  RemoveLeftovers(slash == std::string::npos ? "" : path.substr(0, slash + 1), removed);
  TellLeftovers(removed, err);
}

std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // ASCII, a stray continuation byte, C0, C1 and F5 upwards give 0, as none of them begins a valid
  // longer sequence. The caller has to pass an i inside s.
  const std::size_t len = b >= 0xf0 && b < 0xf5 ? 4 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 0;
  // Checked before s[i + 1] is read, so a sequence cut off by the end of s gives 0 without a read
  // past it.
  if (len == 0 || i + len > s.size()) return 0;
  // The second byte's range (RFC 3629): no overlong form (E0, F0), no
  // surrogate (ED), nothing above U+10FFFF (F4).
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const unsigned char lo = b == 0xe0 ? 0xa0 : b == 0xf0 ? 0x90 : 0x80;
  const unsigned char hi = b == 0xed ? 0x9f : b == 0xf4 ? 0x8f : 0xbf;
  if (b1 < lo || b1 > hi) return 0;
  // The third and fourth bytes have the plain range 80-BF; the narrower limits concern the second
  // byte alone.
  for (std::size_t k = 2; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
  return len;
}

std::string Printable(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  auto escape = [&](unsigned char b) {
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Tab and newline fall outside this range and are escaped, so a name stays on one line. A
    // backslash passes as it is, so the result cannot be turned back into the bytes with
    // certainty.
    if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t len = Utf8Length(s, i);
    // C1 controls (U+0080-U+009F) are encoded as C2 80-9F.
    const bool valid = len > 0 && !(len == 2 && b == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0);
    if (!valid) {
      escape(b);
      // Only one byte is passed over, since the next may begin a character of its own: C3 41 gives
      // \xc3 and then A.
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string NamedFiles(const std::vector<std::string>& files, const std::string& log) {
  if (files.empty()) return "";
  constexpr std::size_t kNamed = 5;
  std::string s = " (in ";
  const std::size_t named = std::min(files.size(), kNamed);
  // The last name gets " and " only when no file is left out: three files give "a, b and c", seven
  // give five names with commas and then " and 2 more".
  for (std::size_t i = 0; i < named; ++i)
    s += (i == 0 ? "" : i + 1 == named && named == files.size() ? " and " : ", ") + Printable(files[i]);
  if (files.size() > kNamed) s += " and " + std::to_string(files.size() - kNamed) + " more";
  if (!log.empty()) s += "; see " + Printable(log);
  return s + ")";
}

BatchReport::BatchReport(std::string file, std::string opened, const ReportOptions& options, Account& account)
    : file_(std::move(file)), opened_(std::move(opened)), options_(options), account_(account) {}

BatchReport::~BatchReport() {
  if (account_.options().progress) account_.options().progress->clear();
}

std::string BatchReport::at(std::int64_t line) const {
  return line > 0 ? file_ + ":" + std::to_string(line) : file_;
}

// Tells nothing itself: the callers send their own message or record. The problem is kept even
// when `of_file` is false, so a failed output still shows among this FILE's problems.
void BatchReport::count_error(Problem kind, const std::string& detail, std::int64_t line, bool of_file) {
  account_.count_error(file_, of_file);
  problems_.push_back({kind, detail, line, true});
}

ObjectRecord BatchReport::record(std::int64_t line, std::string name, std::string output, Status status,
                                 std::string reason) {
  ObjectRecord r;
  r.file = file_;
  r.line = line;
  r.name = std::move(name);
  r.output = std::move(output);
  r.status = status;
  r.reason = std::move(reason);
  // Moved out and erased, so that a later record for the same line does not carry them again.
  // Warnings whose object's line is not known share the key 0.
  if (const auto w = warnings_.find(line); w != warnings_.end()) {
    r.warnings = std::move(w->second);
    warnings_.erase(w);
  }
  return r;
}

void BatchReport::finish() {
  account_.file(file_, problems_);
  // Emptied so that a second call would not repeat the problems; it would still pass on the FILE,
  // with an empty list.
  problems_.clear();
}

FileExistsAnswer BatchReport::file_exists(const std::string& name, OpenFailure why, int err) {
  // Asked only outside the queued files' rules: told like a skip, and the
  // run stops.
  PlacementReport r;
  r.file = name;
  r.why = why;
  r.err = err;
  // No object record is made here, so the reason goes two ways: into the FILE's problems, and out
  // as a message at once.
  count_error(Problem::OutputNotMade, WhyNotMade(r));
  account_.message(file_, WhyNotMade(r));
  return FileExistsAnswer::Stop;
}

void BatchReport::completion_of(std::string_view token, const std::string& name, std::int64_t object_line) {
  // Made before the rename is looked up, so the warnings are found by the line passed in, even
  // when the rename brings another.
  ObjectRecord r = record(object_line, ObjectName(token), name, Status::Written, {});
  r.token = std::string(token);
  // A rename is told and counted once its file is written: an object
  // renamed and then not written was renamed into nothing.
  if (const auto n = renamed_.find(name); n != renamed_.end()) {
    r.status = Status::Renamed;
    r.reason = n->second.why;
    r.name = n->second.object;
    // The line noted with the rename wins when it is known; otherwise the one passed in stays.
    r.line = n->second.line > 0 ? n->second.line : r.line;
    renamed_.erase(n);
  }
  if (RunProgress* p = account_.options().progress) p->object();
  // The progress has counted the object by now, though its record may still be told as failed if
  // the single file is not kept. The caller has to fetch these with take_held() before this report
  // goes.
  if (options_.single) {
    held_.push_back(std::move(r));  // told once the single file is there
    return;
  }
  account_.object(r);
}

void BatchReport::working(std::uint64_t done, std::uint64_t /*total*/) {
  if (RunProgress* p = account_.options().progress) p->read(done);
}

void BatchReport::mesh_warning(const MeshWarning& w) {
  // For the log: the kind, the count and what it is about, kept until the
  // object's line is written.
  WarningRecord logged{w.kind, w.count, ""};
  std::string said;  // the whole warning, as told
  switch (w.kind) {
    case Problem::FacesLeftOut:
    case Problem::FacesWrittenAsRead:
      // The last valid index is one below the number expected, so 3451 gives 0..3450; with 0 there
      // is no range to name.
      logged.detail = w.expected == 0 ? std::string("the object has no vertices")
                                      : "vertex index outside 0.." + std::to_string(w.expected - 1);
      said = w.object + ": " + Count(w.count, "face", "faces") +
             (w.kind == Problem::FacesLeftOut ? " left out: " : " written as read: ") + logged.detail;
      break;
    case Problem::VertexCountDiffers:
    case Problem::FaceCountDiffers: {
      const bool vertices = w.kind == Problem::VertexCountDiffers;
      // Found first, promised second: a count of 12 against an expected 10 reads "12 vertices
      // listed, 10 declared".
      logged.detail = std::to_string(w.count) + (vertices ? " vertices" : " faces") + " listed, " +
                      std::to_string(w.expected) + " declared";
      said = w.object + ": " + logged.detail;
      break;
    }
    case Problem::NameNotQuoted:
      // The warning is about one token, so w.count is not used for this kind.
      logged.count = 1;
      logged.detail = ":name token " + std::string(w.token) + " " + w.why + ": the object is named " + w.object;
      said = logged.detail;
      break;
    case Problem::ObjectsLost:
      logged.detail = std::string(w.token);
      said = w.object + ": " + logged.detail;
      // Objects of the FILE not converted: an error of the FILE too.
      count_error(Problem::ObjectsLost, w.object + ": " + logged.detail, w.line);
      break;
    case Problem::CoordinateBeyondDouble:
      logged.detail = Count(w.count, "coordinate", "coordinates") + " beyond the range of a double";
      said = w.object + ": " + logged.detail;
      break;
    default:  // not an object's warning
      logged.detail = ProblemName(w.kind);
      said = w.object + ": " + logged.detail;
      break;
  }
  // record() has to be given this same line later, or the warning is never joined to its object.
  warnings_[w.line].push_back(std::move(logged));  // counted with the object's record
  account_.warning(at(w.line), said);
}

void BatchReport::file_problem(const FileProblem& p) {
  // Entered with `error` false, not through count_error(), so the log gives it the level
  // "warning".
  problems_.push_back({p.kind, p.detail, p.line, false});
  account_.file_warning(at(p.line), p.detail);
}

void BatchReport::counted(std::int64_t numgroups, std::int64_t numobjects) {
  if (numobjects > 0) return;
  (void)numgroups;
  // Looks into opened_, not file_: standard input goes by a shown name, and only its copy can be
  // read again.
  const FileProblem why = WhyNoPolyhedron(opened_);
  count_error(why.kind, why.detail, why.line);
  account_.message(file_, why.detail);
}

void BatchReport::error(const ErrorReport& r) {
  switch (r.kind) {
    case Problem::CannotOpen: {
      // From here input_opened() is false, which keeps the FILE out of files_read, and
      // input_error() hands the errno on to the catalogue.
      opened_ok_ = false;
      open_errno_ = r.err;
      const std::string what = r.err == ESPIPE ? std::string("cannot open: not a regular file (it is read twice)")
                                               : "cannot open: " + Describe(r.err);
      count_error(Problem::CannotOpen, what);
      account_.message(file_, what);
      break;
    }
    case Problem::UnexpectedEndOfFile: {
      std::string what = "unexpected end of file";
      if (!r.object.empty()) {
        what += " in object " + Quoted(r.object);
        if (r.object_line > 0) what += " (begun at line " + std::to_string(r.object_line) + ")";
      }
      if (r.left_out)
        what += "; left out of " + r.output + " (--keep-partial keeps what was read)";
      else if (!r.output.empty())
        what += options_.keep_partial ? "; " + r.output + " kept as far as it was read (--keep-partial)"
                                      : "; " + r.output + " not written (--keep-partial keeps what was read)";
      // Entered among the FILE's problems in both cases below. Data that ends outside an object
      // then gets a message only, while an object cut short gets a Failed record with the same
      // text as its reason.
      count_error(Problem::UnexpectedEndOfFile, what, r.line);
      if (r.object.empty()) {
        account_.message(at(r.line), what);
        break;
      }
      ObjectRecord failed = record(r.object_line, r.object, r.output, Status::Failed, what);
      failed.error_line = r.line;
      account_.object(failed);
      break;
    }
    case Problem::OutputNotMade: {
      // The single output file could not be created: nothing more can be done.
      count_error(Problem::OutputNotMade, r.file, 0, false);
      // Ends the run after this FILE with status 1, whatever the counts say.
      account_.tally().fatal = true;
      switch (r.why) {
        case OpenFailure::Exists: account_.message(r.file, "exists (use --force to overwrite)"); break;
        case OpenFailure::IsInput: account_.message(r.file, "is an input of this run"); break;
        case OpenFailure::Symlink: account_.message(r.file, "is a symbolic link (not followed)"); break;
        case OpenFailure::NotRegular: account_.message(r.file, "is not a regular file"); break;
        default: account_.message(r.file, Describe(r.err)); break;
      }
      break;
    }
    case Problem::WriteFailed: {
      // A full disk or a file-size limit: no later object is written.
      account_.tally().fatal = true;
      // The part and the system's words are added only when there are some, as in "Unable to write
      // file --> BOX.obj: No space left on device".
      const std::string what = "Unable to write file --> " + r.file + (r.part.empty() ? "" : ": " + r.part) +
                               (r.err ? ": " + Describe(r.err) : std::string());
      count_error(Problem::WriteFailed, what, 0, false);
      account_.message(file_, what);
      break;
    }
    default:  // not a run's error
      count_error(r.kind, ProblemName(r.kind));
      account_.message(file_, ProblemName(r.kind));
      break;
  }
}

void BatchReport::skipped(const PlacementReport& r) {
  // A skip alone is enough for exit status 1 (Tally::status()), even with no error counted; a kept
  // file is not.
  account_.object(record(r.line, r.object, r.file, Status::Skipped, WhyNotMade(r)));
}

void BatchReport::left_out(std::string_view token, std::int64_t line, const std::string& why) {
  account_.object(record(line, ObjectName(token), "", Status::LeftOut, why));
}

void BatchReport::kept(const PlacementReport& r) {
  account_.object(record(r.line, r.object, r.file, Status::Kept, r.file + " exists (--no-clobber)"));
}

void BatchReport::renamed(const PlacementReport& r) {
  std::string why;
  // Several bits can be set at once. Their reasons are joined by "; " in the order of the calls
  // below, so a numbered name comes first and a too long one last.
  auto add = [&](unsigned bit, const std::string& text) {
    if (!(r.changes & bit)) return;
    why += why.empty() ? text : "; " + text;
  };
  add(kNameNumbered, r.wanted + " went to an earlier object of this run");
  add(kNameUnsafeBytes, "its name holds '/', '\\', ':' or control characters");
  add(kNameEmpty, "its name is empty");
  add(kNameLeadingDot, "its name begins with '.'");
  add(kNameTooLong, "its name is too long for a file name");
  // Told and counted with its completion (completion_of()).
  renamed_[r.file] = {why, r.line, r.object};
}

}  // namespace tarvolen
