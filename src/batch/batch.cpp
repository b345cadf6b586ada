#include "batch/batch.hpp"

#include <chrono>
#include <deque>
#include <cstdio>
#include <cstring>

#include "convert/convert.hpp"

namespace tarvolen {
namespace {

constexpr const char* kUsage = "usage: sym2asc [--single NAME] [--force] [--quiet] FILE...";

constexpr const char* kHelp =
    "usage: sym2asc [--single NAME] [--force] [--quiet] FILE...\n"
    "\n"
    "Converts Symbolics geometry files into 3D Studio ASCII scene files (.asc).\n"
    "Every POLYHEDRON body becomes one tri-mesh object, written into the current\n"
    "directory as a file named after the object (\"BOX\" -> BOX.asc).\n"
    "\n"
    "  --single NAME  write every object of every FILE into NAME (no .asc added)\n"
    "  --force        overwrite output files that exist (never done without it)\n"
    "  --quiet        print nothing but errors\n"
    "  --exact-numbers  format every number through its value (slower; the\n"
    "                 same text: for checking the fast path)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "On a terminal a progress line shows how much of the input has been read.\n"
    "\n"
    "Exit status: 0 every FILE converted, 1 an error (reported on stderr),\n"
    "2 a usage error.\n";

std::string describe(int err) { return err ? std::strerror(err) : "unknown error"; }

// Names come from the input file: on their way to a terminal, control
// characters (C0, DEL, C1) and bytes that are not UTF-8 are written as \xHH,
// so that no byte of the file can act on the terminal. Other UTF-8 passes.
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
    if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t len = b >= 0xf0 && b < 0xf5 ? 4 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 0;
    bool valid = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    // C1 controls (U+0080-U+009F) are encoded as C2 80-9F.
    if (valid && len == 2 && b == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) valid = false;
    if (!valid) {
      escape(b);
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

class BatchInteraction final : public Interaction {
 public:
  BatchInteraction(std::string file, bool force, bool quiet, std::ostream& err, bool progress)
      : file_(std::move(file)), force_(force), quiet_(quiet), err_(err), progress_(progress && !quiet) {}
  ~BatchInteraction() override { clear_progress(); }

  bool failed() const { return failed_; }

  void restore_backdrop() override {}
  OutputMode summary(const std::string&, std::int64_t, std::int64_t) override {
    return OutputMode::Separate;
  }
  std::string output_name() override { return {}; }

  // The file could not be created (with --force, not even emptied): the
  // run stops.
  FileExistsAnswer file_exists(const std::string& name, OpenFailure why, int e) override {
    switch (why) {
      case OpenFailure::Exists:
        if (!force_) {
          report(name + " exists (use --force to overwrite)");
          break;
        }
        [[fallthrough]];
      case OpenFailure::CannotCreate:
        report("cannot create " + name + ": " + describe(e));
        break;
      case OpenFailure::NotPlainName:
        report("object name gives " + name + ", which is not a plain file name");
        break;
      case OpenFailure::IsInput:
        report_about(name, "is an input of this run");
        break;
    }
    return FileExistsAnswer::Stop;
  }

  void progress(std::string_view token, const std::string&) override {
    tokens_.emplace_back(token);
  }
  void spin(char) override {}
  void completion(const std::string& name) override {
    clear_progress();
    // Files are written in the order their objects were read.
    if (!quiet_ && !tokens_.empty()) err_ << Printable(tokens_.front()) << " -> " << Printable(name) << '\n';
    if (!tokens_.empty()) tokens_.pop_front();
  }

  // A progress line on a terminal, at most ten times a second.
  void working(std::uint64_t done, std::uint64_t total) override {
    if (!progress_ || total == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    char line[128];
    std::snprintf(line, sizeof line, "\rsym2asc: %3d%% (%.1f of %.1f MB read)",
                  static_cast<int>(done * 100 / total), static_cast<double>(done) / 1e6,
                  static_cast<double>(total) / 1e6);
    err_ << line << std::flush;
  }
  void end_of_file() override {}

  void error(const ErrorReport& r) override {
    switch (r.kind) {
      case ErrorKind::OpenInput:
        report(r.err == ESPIPE ? std::string("cannot open: not a regular file (it is read twice)")
                               : "cannot open: " + describe(r.err));
        break;
      case ErrorKind::UnexpectedEof:
        report("unexpected end of file");
        break;
      case ErrorKind::OutputNotCreated:
        // The single output file could not be created: nothing more can be done.
        fatal_ = true;
        report_about(r.file, r.is_input       ? "is an input of this run"
                             : r.err == EEXIST ? "exists (use --force to overwrite)"
                                               : describe(r.err));
        break;
      case ErrorKind::WriteFailed:
        // A full disk or a file-size limit: no later object is written.
        fatal_ = true;
        report("Unable to write file --> " + r.file + (r.err ? ": " + describe(r.err) : std::string()));
        break;
    }
  }

  // The run cannot go on with further inputs.
  bool fatal() const { return fatal_; }

 private:
  void clear_progress() {
    if (!shown_) return;
    err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

  void report(const std::string& what) { report_about(file_, what); }
  // A message about `file` (an input or an output).
  void report_about(const std::string& file, const std::string& what) {
    clear_progress();
    failed_ = true;
    err_ << "sym2asc: " << Printable(file) << ": " << Printable(what) << '\n';
  }

  std::string file_;
  bool force_, quiet_;
  std::ostream& err_;
  bool failed_ = false;
  bool fatal_ = false;
  std::deque<std::string> tokens_;  // name tokens of the objects not yet reported
  bool progress_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int sym2asc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool err_is_tty) {
  std::string single;
  bool has_single = false, force = false, quiet = false, exact = false;
  std::vector<std::string> files;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    } else if (a == "--version") {
      out << "sym2asc " TARVOLEN_VERSION "\n";
      return 0;
    } else if (a == "--force" || a == "-f") {
      force = true;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--exact-numbers") {
      exact = true;
    } else if (a == "--single" || a.rfind("--single=", 0) == 0) {
      if (a == "--single") {
        if (i + 1 >= args.size()) {
          err << "sym2asc: --single needs a file name\n" << kUsage << '\n';
          return 2;
        }
        single = args[++i];
      } else {
        single = a.substr(9);
      }
      if (single.empty()) {
        err << "sym2asc: --single needs a file name\n" << kUsage << '\n';
        return 2;
      }
      has_single = true;
    } else {
      err << "sym2asc: unknown option " << a << '\n' << kUsage << '\n';
      return 2;
    }
  }
  if (files.empty()) {
    err << "sym2asc: no input file\n" << kUsage << '\n';
    return 2;
  }

  // No output is ever opened over one of the inputs.
  ConvertOptions options;
  options.queued_files = true;
  options.overwrite = force;
  options.exact_numbers = exact;
  for (const std::string& f : files)
    if (FileId id; IdOfPath(f, id)) options.inputs.push_back(id);
  SharedOutput shared;
  if (has_single) {
    shared.name = single;
    shared.overwrite = force;
    options.shared = &shared;
  }
  bool failed = false;
  for (const std::string& f : files) {
    BatchInteraction ui(f, force, quiet, err, err_is_tty);
    convert(f, ui, options);
    failed = failed || ui.failed();
    if (ui.fatal()) break;  // reported already; nothing more can be written
  }
  if (!shared.file.close() && !failed) {
    err << "sym2asc: " << Printable(single) << ": " << describe(shared.file.errno_value()) << '\n';
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace tarvolen
