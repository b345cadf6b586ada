#include "batch/single_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "batch/account/report.hpp"
#include "convert/base/signals.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/files/temp_file.hpp"
#include "convert/formats/format_table.hpp"

namespace tarvolen {
namespace {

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

// `name` reaches the same file as standard output.
bool IsStandardOutput(const std::string& name) {
  struct stat a {}, b {};
  return ::stat(name.c_str(), &a) == 0 && ::fstat(STDOUT_FILENO, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

SingleOutput::~SingleOutput() {
  if (spool_target >= 0) ::close(spool_target);
}

SingleSetUp SetUpSingle(const BatchOptions& o, const Placement& placement, const std::vector<FileId>& inputs,
                        SingleOutput& single, bool& results, std::ostream& err) {
  SharedOutput& shared = single.shared;
  int stream = -1;  // the single file goes to a stream
  if (o.single == "-") {
    shared.name = "(standard output)";
    results = false;  // standard output takes the data
    stream = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (stream < 0) {
      err << "sym2asc: " << shared.name << ": " << Describe(errno) << '\n';
      return SingleSetUp::Failed;
    }
  } else {
    shared.name = o.single[0] == '/' ? o.single : placement.in_output_dir(o.single);
    if (IsStandardOutput(shared.name)) results = false;
    shared.overwrite = o.force;
    if (DeliberateTarget(shared.name)) {
      stream = OpenStream(shared.name);
      if (stream < 0) {
        err << "sym2asc: " << Printable(shared.name) << ": " << Describe(errno) << '\n';
        return SingleSetUp::Failed;
      }
    } else {
      struct stat st {};
      if (o.no_clobber && ::lstat(shared.name.c_str(), &st) == 0) return SingleSetUp::Kept;
      shared.atomic = true;
      RemoveLeftoversBeside(shared.name, err);
    }
  }
  // A stream is never one of the inputs, however it was named
  // (`-s - in.sym >> in.sym`, `-s /dev/fd/3 3<>in.sym`).
  if (stream >= 0 && ReachesInput(stream, inputs)) {
    err << "sym2asc: " << Printable(shared.name) << ": is an input of this run\n";
    ::close(stream);
    return SingleSetUp::Failed;
  }
  // A stream cannot be patched (standard output, a device, a pipe): the
  // formats written once the last object is in go to it as they are made.
  if (stream >= 0 && o.settings.format->written_at_end) {
    shared.stream_fd = stream;  // nothing reaches it before the last object is whole
  } else if (stream >= 0) {
    // A stream gets whole objects only, and no header with blank counts:
    // the file waits in a temporary file, sent on each object (.asc, OBJ)
    // or once complete (PLY, STL).
    shared.stream_fd = OpenTempFile();
    if (shared.stream_fd < 0) {
      const int e = errno;
      err << "sym2asc: " << Printable(shared.name) << ": cannot make a temporary file in "
          << Printable(TempDirectory()) << ": " << Describe(e) << '\n';
      ::close(stream);
      return SingleSetUp::Failed;
    }
    single.spool_target = stream;
    if (!o.settings.format->header_needs_counts) shared.send_each_to = stream;
  }
  return SingleSetUp::Ready;
}

bool FinishSingle(SingleOutput& single, bool fatal, std::ostream& err) {
  SharedOutput& shared = single.shared;
  bool ok = true;
  if (shared.mesh && !fatal && !shared.mesh->finish(shared.file)) {
    const int e = errno;
    const std::string part = shared.mesh->failed_part();
    err << "sym2asc: Unable to write file --> " << Printable(shared.name) << ": "
        << (part.empty() ? "" : part + ": ") << Describe(e) << '\n';
    ok = false;
  }
  // The stream gets the file whole, or nothing of it, when a signal comes.
  const HeldSignals hold(single.spool_target >= 0);
  if (ok && !fatal && single.spool_target >= 0 && !shared.file.copy_to(single.spool_target)) {
    err << "sym2asc: " << Printable(shared.name) << ": " << Describe(shared.file.errno_value()) << '\n';
    ok = false;
  }
  if (single.spool_target >= 0) {
    if (::close(single.spool_target) != 0 && ok) {
      err << "sym2asc: " << Printable(shared.name) << ": " << Describe(errno) << '\n';
      ok = false;
    }
    single.spool_target = -1;
  }
  if (!shared.file.close(!fatal && ok) && ok) {
    err << "sym2asc: Unable to write file --> " << Printable(shared.name) << ": "
        << Describe(shared.file.errno_value()) << '\n';
    ok = false;
  }
  return ok;
}

}  // namespace tarvolen
