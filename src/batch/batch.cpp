#include "batch/batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "batch/catalog.hpp"
#include "batch/info_report.hpp"
#include "batch/options.hpp"
#include "batch/report.hpp"
#include "batch/standard_input.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/formats/format_table.hpp"
#include "convert/pass/convert.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {
namespace {

std::string describe(int err) { return err ? std::strerror(err) : "unknown error"; }


// The single file named on the command line is a stream to write as it
// stands, with links followed and without --force, when it is a device, a
// named pipe or a socket (/dev/null, /dev/full, a pipe to a reader) or one
// of the process's own streams (/dev/stdout, /dev/fd/N, /proc/self/fd/N):
// the user chose where the bytes go, and nothing is replaced there.
bool DeliberateTarget(const std::string& name) {
  for (const char* stream : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
    if (name.rfind(stream, 0) == 0) return true;
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 &&
         (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A descriptor of the stream `name` (see DeliberateTarget), -1 with errno
// set. The process's own streams are never opened again, which would
// write from their start: their inherited descriptor is taken, appending
// where the shell opened it to append.
int OpenStream(const std::string& name) {
  int inherited = -1;
  if (name == "/dev/stdout") inherited = STDOUT_FILENO;
  if (name == "/dev/stderr") inherited = STDERR_FILENO;
  for (const char* dir : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(dir);
    if (name.compare(0, n, dir) != 0 || name.size() == n || name.size() > n + 9) continue;
    if (name.find_first_not_of("0123456789", n) != std::string::npos) continue;
    inherited = std::atoi(name.c_str() + n);
  }
  if (inherited >= 0) return ::fcntl(inherited, F_DUPFD_CLOEXEC, 3);
  // A named pipe without a reader fails at once (ENXIO) instead of holding
  // the program in open().
  const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The stream `fd` reaches one of the run's inputs (/dev/fd/N open on one).
bool ReachesInput(int fd, const std::vector<FileId>& inputs) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         std::find(inputs.begin(), inputs.end(), FileId{st.st_dev, st.st_ino}) != inputs.end();
}

void TellLeftovers(const std::vector<std::string>& removed, std::ostream& err) {
  for (const std::string& l : removed)
    err << "sym2asc: " << Printable(l) << ": removed, left by a run that no longer exists\n";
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

// --info: each FILE read with the conversion's rules, nothing written.
// Status 1 when a FILE could not be read.
int Info(const BatchOptions& o, std::ostream& out, std::ostream& err, bool stdin_closed) {
  int stdin_copy = -1;
  bool reads_stdin = false;
  for (const std::string& f : o.files) reads_stdin = reads_stdin || f == "-";
  if (reads_stdin && !stdin_closed && !CopyStandardInputFor(err, stdin_copy)) return 1;
  InfoReport report(out, o.json);
  report.begin();
  int status = 0;
  for (const std::string& f : o.files) {
    const bool is_stdin = f == "-";
    report.file(is_stdin ? kStdinName : f);
    const int e = is_stdin && stdin_copy < 0 ? EBADF
                  : ReadInfo(is_stdin ? StandardInputPath(stdin_copy) : f, report);
    report.file_done(e);
    if (e != 0) status = 1;
  }
  report.end();
  if (stdin_copy >= 0) ::close(stdin_copy);
  out.flush();
  if (!out) {
    err << "sym2asc: write error on standard output\n";
    return 1;
  }
  return status;
}

// The box of every POLYHEDRON's vertices in `files`: one picture of all of
// them is framed before its first face is drawn, so a first pass reads it.
// A FILE that cannot be read adds nothing (the conversion reports it).
PictureFrame FrameOfAll(const std::vector<std::string>& files, int stdin_copy) {
  struct Union final : InfoReceiver {
    PictureFrame frame;
    void object(const ObjectInfo& info) override {
      if (!info.has_bbox) return;
      for (int k = 0; k < 3; ++k) {
        if (!frame.fixed || info.min[k] < frame.min[k]) frame.min[k] = info.min[k];
        if (!frame.fixed || info.max[k] > frame.max[k]) frame.max[k] = info.max[k];
      }
      frame.fixed = true;
    }
  } all;
  for (const std::string& f : files) {
    if (f != "-") ReadInfo(f, all);
    else if (stdin_copy >= 0) ReadInfo(StandardInputPath(stdin_copy), all);
  }
  return all.frame;
}

// The single file's bytes go to a stream that cannot be patched (standard
// output, a device, a pipe): the formats whose header needs counts are
// spooled to an unlinked temporary file and copied out once complete.
bool NeedsSpool(MeshFormat f) { return FormatOf(f).header_needs_counts; }

// The formats whose bytes are all written once the last object is in (the
// glTF document, the picture): a stream takes them as they are made.
bool WrittenAtTheEnd(MeshFormat f) { return FormatOf(f).written_at_end; }

// `name` reaches the same file as standard output.
bool IsStandardOutput(const std::string& name) {
  struct stat a {}, b {};
  return ::stat(name.c_str(), &a) == 0 && ::fstat(STDOUT_FILENO, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

int sym2asc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_tty,
            bool stdin_closed) {
  const BatchOptions o = ParseBatchOptions(args);
  switch (o.action) {
    case BatchOptions::UsageError:
      // The message quotes the command line, which is outside input too.
      err << "sym2asc: " << Printable(o.error) << '\n'
          << kBatchUsage << "\nTry 'sym2asc --help' for more information.\n";
      return 2;
    case BatchOptions::Help:
      return WriteOut(out, err, BatchHelp()) ? 0 : 1;
    case BatchOptions::Version:
      return WriteOut(out, err, "sym2asc " TARVOLEN_VERSION "\n") ? 0 : 1;
    case BatchOptions::ListFormats: {
      std::string names;
      for (const FormatInfo& f : Formats()) names += std::string(f.name) + "\n";
      return WriteOut(out, err, names) ? 0 : 1;
    }
    case BatchOptions::Convert:
      break;
  }
  if (o.info) return Info(o, out, err, stdin_closed);
  if (o.has_catalog) return Catalog(o, out, err, stdin_closed);
  if (!o.output_dir.empty()) {
    struct stat st {};
    const bool found = ::stat(o.output_dir.c_str(), &st) == 0;
    const int e = found ? ENOTDIR : errno;
    if (!found || !S_ISDIR(st.st_mode)) {
      err << "sym2asc: " << Printable(o.output_dir) << ": " << describe(e) << '\n';
      return 1;
    }
  }

  Tally tally;
  auto finish = [&](int status) {
    // The names made reach the disk too (their files' bytes did before).
    if (const int e = SyncDirectories(); e != 0) {
      err << "sym2asc: cannot flush the output directory: " << describe(e) << '\n';
      status = 1;
    }
    out.flush();
    if (!out) {
      err << "sym2asc: write error on standard output\n";
      status = 1;
    }
    if (!o.quiet) err << "sym2asc: " << tally.summary() << '\n';
    return status;
  };

  // No output is ever written over one of the inputs.
  ConvertOptions options;
  options.queued_files = true;
  options.count_first = false;  // every object goes to its own file: one pass over the input
  options.keep_partial = o.keep_partial;
  // Warnings are neither shown nor counted in the status under -q.
  options.object_warnings = !o.quiet;
  options.exact_numbers = o.exact_numbers;
  options.format = o.format;
  options.picture.size = o.size;
  options.output_dir = o.output_dir;
  Placement placement({o.output_dir, o.force, o.no_clobber});
  options.placement = &placement;
  bool reads_stdin = false;
  for (const std::string& f : o.files) {
    if (f == "-") {
      reads_stdin = true;
      struct stat st {};
      if (!stdin_closed && ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        options.inputs.push_back({st.st_dev, st.st_ino});
    } else if (FileId id; IdOfPath(f, id)) {
      options.inputs.push_back(id);
    }
  }
  int stdin_copy = -1;
  if (reads_stdin && !stdin_closed && !CopyStandardInputFor(err, stdin_copy)) return 1;

  // The single file: a name (written under no name until complete), a
  // device or stream (written as it stands), or standard output.
  ReportOptions report;
  report.quiet = o.quiet;
  report.progress = err_is_tty;
  report.force = o.force;
  report.keep_partial = o.keep_partial;
  SharedOutput shared;
  int spool_target = -1;  // the stream a spooled single file is copied to
  if (o.has_single) {
    report.single = true;
    options.shared = &shared;
    int stream = -1;  // the single file goes to a stream
    if (o.single == "-") {
      shared.name = "(standard output)";
      report.results = false;  // standard output takes the data
      stream = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
      if (stream < 0) {
        err << "sym2asc: " << shared.name << ": " << describe(errno) << '\n';
        return 1;
      }
    } else {
      shared.name = o.single;
      if (o.single[0] != '/') shared.name = placement.in_output_dir(o.single);
      if (IsStandardOutput(shared.name)) report.results = false;
      shared.overwrite = o.force;
      if (DeliberateTarget(shared.name)) {
        stream = OpenStream(shared.name);
        if (stream < 0) {
          err << "sym2asc: " << Printable(shared.name) << ": " << describe(errno) << '\n';
          return 1;
        }
        if (ReachesInput(stream, options.inputs)) {
          err << "sym2asc: " << Printable(shared.name) << ": is an input of this run\n";
          ::close(stream);
          return 1;
        }
      } else {
        struct stat st {};
        if (o.no_clobber && ::lstat(shared.name.c_str(), &st) == 0) {
          ++tally.kept;  // kept as it is: nothing of this run goes there
          if (stdin_copy >= 0) ::close(stdin_copy);
          return finish(0);
        }
        shared.atomic = true;
        const std::size_t slash = shared.name.rfind('/');
        std::vector<std::string> leftovers;
        RemoveLeftovers(slash == std::string::npos ? "" : shared.name.substr(0, slash + 1), leftovers);
        TellLeftovers(leftovers, err);
      }
    }
    if (stream >= 0 && WrittenAtTheEnd(o.format)) {
      shared.stream_fd = stream;  // nothing reaches it before the last object is whole
    } else if (stream >= 0) {
      // A stream gets whole objects only, and no header with blank counts:
      // the file waits in a temporary file, sent on each object (.asc,
      // OBJ) or once complete (PLY, STL).
      shared.stream_fd = OpenTempFile();
      if (shared.stream_fd < 0) {
        const int e = errno;
        err << "sym2asc: " << Printable(shared.name) << ": cannot make a temporary file in "
            << Printable(TempDirectory()) << ": " << describe(e) << '\n';
        ::close(stream);
        return 1;
      }
      spool_target = stream;
      if (!NeedsSpool(o.format)) shared.send_each_to = stream;
    }
  }

  if (o.has_single && o.format == MeshFormat::Png) {
    shared.picture.size = o.size;
    shared.picture.frame = FrameOfAll(o.files, stdin_copy);
    shared.picture.several = true;
  }

  std::vector<std::string> single_results;
  for (const std::string& f : o.files) {
    const bool is_stdin = f == "-";
    if (is_stdin && stdin_copy < 0) {
      ++tally.errors;
      err << "sym2asc: " << kStdinName << ": cannot read: standard input is closed\n";
      continue;
    }
    options.open_as = is_stdin ? StandardInputPath(stdin_copy) : "";
    if (std::string folder; o.by_file && FolderOfFile(f, folder)) placement.set_folder(folder);
    const std::string shown = is_stdin ? kStdinName : f;
    BatchReport ui(shown, is_stdin ? options.open_as : f, report, tally, out, err);
    convert(shown, ui, options);
    TellLeftovers(placement.take_leftovers(), err);
    if (ui.input_opened()) ++tally.files_read;
    const std::vector<std::string> held = ui.take_held_results();
    single_results.insert(single_results.end(), held.begin(), held.end());
    if (tally.fatal) break;  // reported already; nothing more can be written
  }
  if (stdin_copy >= 0) ::close(stdin_copy);

  // The single file: its whole objects (one cut short was taken back out
  // of it, unless --keep-partial), or not kept after a failure. Its results
  // are told once it is there.
  if (shared.file.is_open()) {
    const bool keep = !tally.fatal;
    bool ok = true;
    if (shared.mesh && !tally.fatal && !shared.mesh->finish(shared.file)) {
      const int e = errno;
      const std::string part = shared.mesh->failed_part();
      err << "sym2asc: Unable to write file --> " << Printable(shared.name) << ": "
          << (part.empty() ? "" : part + ": ") << describe(e) << '\n';
      ok = false;
    }
    if (ok && keep && spool_target >= 0 && !shared.file.copy_to(spool_target)) {
      err << "sym2asc: " << Printable(shared.name) << ": " << describe(shared.file.errno_value()) << '\n';
      ok = false;
    }
    if (spool_target >= 0 && ::close(spool_target) != 0 && ok) {
      err << "sym2asc: " << Printable(shared.name) << ": " << describe(errno) << '\n';
      ok = false;
    }
    if (!shared.file.close(keep && ok) && ok) {
      err << "sym2asc: Unable to write file --> " << Printable(shared.name) << ": "
          << describe(shared.file.errno_value()) << '\n';
      ok = false;
    }
    if (!ok) {
      ++tally.errors;
    } else if (keep) {
      tally.written += static_cast<int>(single_results.size());
      if (!o.quiet && report.results)
        for (const std::string& line : single_results) out << line;
    }
  } else if (spool_target >= 0) {
    ::close(spool_target);
  }
  return finish(tally.fatal ? 1 : tally.status());
}

}  // namespace tarvolen
