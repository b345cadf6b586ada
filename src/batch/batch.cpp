#include "batch/batch.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "batch/options.hpp"
#include "convert/convert.hpp"
#include "convert/temp_file.hpp"

namespace tarvolen {
namespace {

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
  BatchInteraction(std::string file, bool force, bool quiet, std::ostream& out, std::ostream& err,
                   bool progress)
      : file_(std::move(file)), force_(force), quiet_(quiet), out_(out), err_(err),
        progress_(progress && !quiet) {}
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
      case OpenFailure::Symlink:
        report_about(name, "is a symbolic link (not followed, not replaced)");
        break;
      case OpenFailure::NotRegular:
        report_about(name, "is not a regular file (not replaced)");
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
    if (!quiet_ && !tokens_.empty()) out_ << Printable(tokens_.front()) << " -> " << Printable(name) << '\n';
    if (!tokens_.empty()) tokens_.pop_front();
  }

  // A progress line on a terminal, at most ten times a second: how far the
  // two passes over the input have come, and the input's size.
  void working(std::uint64_t done, std::uint64_t total) override {
    if (!progress_ || total == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    char line[160];
    std::snprintf(line, sizeof line, "\rsym2asc: %3d%% of %.1f MB", static_cast<int>(done * 100 / total),
                  static_cast<double>(total / 2) / 1e6);
    err_ << line << " (" << Printable(file_) << ")" << std::flush;
  }

  void mesh_warning(const MeshWarning& w) override {
    const std::string object = w.object + ": ";
    switch (w.kind) {
      case MeshWarning::FacesLeftOut:
        warn(object + std::to_string(w.count) + (w.count == 1 ? " face" : " faces") + " left out: " +
             (w.expected == 0 ? std::string("the object has no vertices")
                              : "vertex index outside 0.." + std::to_string(w.expected - 1)));
        break;
      case MeshWarning::VertexCountDiffers:
        warn(object + std::to_string(w.count) + " vertices listed, " + std::to_string(w.expected) +
             " declared");
        break;
      case MeshWarning::FaceCountDiffers:
        warn(object + std::to_string(w.count) + " faces listed, " + std::to_string(w.expected) +
             " declared");
        break;
    }
  }

  void counted(std::int64_t, std::int64_t numobjects) override {
    if (numobjects == 0) warn("no POLYHEDRON body found");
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
        switch (r.why) {
          case OpenFailure::IsInput: report_about(r.file, "is an input of this run"); break;
          case OpenFailure::Exists: report_about(r.file, "exists (use --force to overwrite)"); break;
          case OpenFailure::Symlink: report_about(r.file, "is a symbolic link (not followed, not replaced)"); break;
          case OpenFailure::NotRegular: report_about(r.file, "is not a regular file (not replaced)"); break;
          default: report_about(r.file, describe(r.err)); break;
        }
        break;
      case ErrorKind::WriteFailed:
        // A full disk or a file-size limit: no later object is written.
        fatal_ = true;
        report("Unable to write file --> " + r.file + (r.part.empty() ? "" : ": " + r.part) +
               (r.err ? ": " + describe(r.err) : std::string()));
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
  // Told, but the run goes on and the exit status stays.
  void warn(const std::string& what) {
    if (quiet_) return;
    clear_progress();
    err_ << "sym2asc: " << Printable(file_) << ": " << Printable(what) << '\n';
  }
  // A message about `file` (an input or an output).
  void report_about(const std::string& file, const std::string& what) {
    clear_progress();
    failed_ = true;
    err_ << "sym2asc: " << Printable(file) << ": " << Printable(what) << '\n';
  }

  std::string file_;
  bool force_, quiet_;
  std::ostream& out_;
  std::ostream& err_;
  bool failed_ = false;
  bool fatal_ = false;
  std::deque<std::string> tokens_;  // name tokens of the objects not yet reported
  bool progress_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Standard input copied to an unlinked temporary file in $TMPDIR: the
// conversion reads its input twice. -1 with errno on failure.
int CopyStandardInput() {
  const int fd = OpenTempFile();
  if (fd < 0) return -1;
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf.get(), 1 << 16);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(fd, buf.get() + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int e = w < 0 ? errno : EIO;
        ::close(fd);
        errno = e;
        return -1;
      }
      off += w;
    }
  }
  return fd;
}

constexpr const char* kStdinName = "(standard input)";

// The single file named on the command line is written as it stands, with
// links followed and without --force, when it is a device, a named pipe or
// a socket (/dev/null, /dev/full, a pipe to a reader) or one of the
// process's own streams (/dev/stdout, /dev/fd/N, /proc/self/fd/N): the user
// chose where the bytes go, and nothing is replaced there.
bool DeliberateTarget(const std::string& name) {
  for (const char* stream : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
    if (name.rfind(stream, 0) == 0) return true;
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 &&
         (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Writes `text` to `out`; false (told on `err`) when it cannot be written.
bool WriteOut(std::ostream& out, std::ostream& err, const std::string& text) {
  errno = 0;
  out << text << std::flush;
  if (out) return true;
  const int e = errno;
  err << "sym2asc: write error: " << describe(e) << '\n';
  return false;
}

}  // namespace

int sym2asc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool err_is_tty) {
  const BatchOptions o = ParseBatchOptions(args);
  switch (o.action) {
    case BatchOptions::UsageError:
      // The message quotes the command line, which is outside input too.
      err << "sym2asc: " << Printable(o.error) << '\n'
          << kBatchUsage << "\nTry 'sym2asc --help' for more information.\n";
      return 2;
    case BatchOptions::Help:
      return WriteOut(out, err, kBatchHelp) ? 0 : 1;
    case BatchOptions::Version:
      return WriteOut(out, err, "sym2asc " TARVOLEN_VERSION "\n") ? 0 : 1;
    case BatchOptions::Convert:
      break;
  }
  if (!o.output_dir.empty()) {
    struct stat st {};
    const bool found = ::stat(o.output_dir.c_str(), &st) == 0;
    const int e = found ? ENOTDIR : errno;
    if (!found || !S_ISDIR(st.st_mode)) {
      err << "sym2asc: " << Printable(o.output_dir) << ": " << describe(e) << '\n';
      return 1;
    }
  }

  // No output is ever opened over one of the inputs.
  ConvertOptions options;
  options.queued_files = true;
  options.overwrite = o.force;
  options.exact_numbers = o.exact_numbers;
  options.format = o.format;
  options.output_dir = o.output_dir;
  bool reads_stdin = false;
  for (const std::string& f : o.files) {
    if (f == "-") {
      reads_stdin = true;
      struct stat st {};
      if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) options.inputs.push_back({st.st_dev, st.st_ino});
    } else if (FileId id; IdOfPath(f, id)) {
      options.inputs.push_back(id);
    }
  }
  int stdin_copy = -1;
  if (reads_stdin) {
    stdin_copy = CopyStandardInput();
    if (stdin_copy < 0) {
      const int e = errno;
      err << "sym2asc: " << kStdinName << ": cannot copy to a temporary file in " << Printable(TempDirectory())
          << ": " << describe(e) << '\n';
      return 1;
    }
  }

  SharedOutput shared;
  if (o.has_single) {
    shared.name = o.single;
    if (!o.output_dir.empty() && o.single[0] != '/')
      shared.name = (o.output_dir.back() == '/' ? o.output_dir : o.output_dir + "/") + o.single;
    shared.overwrite = o.force;
    shared.device = DeliberateTarget(shared.name);
    options.shared = &shared;
  }
  bool failed = false, fatal = false;
  for (const std::string& f : o.files) {
    const bool is_stdin = f == "-";
    options.open_as = is_stdin ? "/proc/self/fd/" + std::to_string(stdin_copy) : "";
    BatchInteraction ui(is_stdin ? kStdinName : f, o.force, o.quiet, out, err, err_is_tty);
    convert(is_stdin ? kStdinName : f, ui, options);
    failed = failed || ui.failed();
    if (ui.fatal()) {
      fatal = true;
      break;  // reported already; nothing more can be written
    }
  }
  if (stdin_copy >= 0) ::close(stdin_copy);
  // The single file of a mesh format: what it needs after its last object.
  if (shared.mesh && shared.file.is_open() && !fatal && !shared.mesh->finish(shared.file) && !failed) {
    const int e = errno;
    const std::string part = shared.mesh->failed_part();
    err << "sym2asc: " << Printable(shared.name) << ": " << (part.empty() ? "" : part + ": ") << describe(e)
        << '\n';
    failed = true;
  }
  if (!shared.file.close() && !failed) {
    err << "sym2asc: " << Printable(shared.name) << ": " << describe(shared.file.errno_value()) << '\n';
    failed = true;
  }
  out.flush();
  if (!out) {
    err << "sym2asc: write error on standard output\n";
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace tarvolen
