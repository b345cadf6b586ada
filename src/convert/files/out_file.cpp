#include "convert/files/out_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "convert/files/atomic_file.hpp"

namespace tarvolen {

OutFile::OutFile() {
  for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(new char[kBufSize]);
  cur_ = buffers_[0].get();
  for (int i = 1; i < kBuffers; ++i) writer_.add_free(buffers_[static_cast<std::size_t>(i)].get());
}

OutFile::~OutFile() {
  // A file still being filled now is not complete: one written under no
  // name is dropped; any other is closed as far as it got.
  if (queued_) queue_close(false);
  close(false);
  // The writer ends next; files flushed and never named go with it.
}

void OutFile::protect(std::vector<FileId> ids) {
  // The same list again (the next FILE of a run sharing this writer): no
  // need to wait for the writer, which may be busy with a flush.
  if (ids == protected_) return;
  writer_.wait_idle();
  protected_ = std::move(ids);
}

bool OutFile::is_protected(const FileId& id) const {
  return std::find(protected_.begin(), protected_.end(), id) != protected_.end();
}

int OutFile::open_file(const std::string& name, OpenMode mode, int& err, Refusal& refused) const {
  err = 0;
  refused = Refusal::None;
  if (name.empty() || name.find('\0') != std::string::npos) {
    err = name.empty() ? ENOENT : EINVAL;
    return -1;
  }
  // An input is not even opened for writing: the name is looked at first,
  // then the descriptor, in case the name changed in between.
  FileId id;
  if (mode != OpenMode::New && IdOfPath(name, id) && is_protected(id)) {
    refused = Refusal::Input;
    return -1;
  }
  // Emptying replaces a regular file's bytes and nothing else: a symlink at
  // the name is never followed (its target may be anyone's file), and a
  // device, pipe or socket there is left alone.
  if (mode == OpenMode::Truncate) {
    struct stat lst {};
    if (::lstat(name.c_str(), &lst) == 0) {
      if (S_ISLNK(lst.st_mode)) {
        refused = Refusal::Symlink;
        return -1;
      }
      if (S_ISDIR(lst.st_mode)) {
        err = EISDIR;
        return -1;
      }
      if (!S_ISREG(lst.st_mode)) {
        refused = Refusal::NotRegular;
        return -1;
      }
    }
  }
  // O_EXCL with O_CREAT also refuses a symlink at the name, dangling or not;
  // O_NOFOLLOW refuses one that appeared since the look above. O_NONBLOCK:
  // a named pipe at the name without a reader fails at once (ENXIO) instead
  // of holding the program in open(). The file is emptied only once it is
  // known not to be an input (no O_TRUNC).
  int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
  if (mode == OpenMode::New) flags |= O_CREAT | O_EXCL;
  if (mode == OpenMode::Truncate) flags |= O_CREAT | O_NOFOLLOW;
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) {
    err = errno;
    if (mode == OpenMode::Truncate && err == ELOOP) {
      err = 0;
      refused = Refusal::Symlink;
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    return -1;
  }
  if (is_protected({st.st_dev, st.st_ino})) {
    ::close(fd);
    refused = Refusal::Input;
    return -1;
  }
  // What stands at the name now must still be what the mode may write.
  if (mode == OpenMode::Truncate && !S_ISREG(st.st_mode)) {
    ::close(fd);
    refused = Refusal::NotRegular;
    return -1;
  }
  if (mode == OpenMode::Truncate && ::ftruncate(fd, 0) != 0) {
    err = errno;
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool OutFile::begin_direct() {
  refused_ = Refusal::None;
  if (fd_ >= 0 || queued_) {
    // A stream that still holds a file cannot open another.
    writer_.set_error(EBUSY);
    return false;
  }
  // Nothing of an earlier file is in flight once the writer is idle.
  writer_.wait_idle();
  writer_.set_error(0);
  len_ = 0;
  handed_ = 0;
  return true;
}

bool OutFile::open_with(const std::string& name, OpenMode mode) {
  if (!begin_direct()) return false;
  int err = 0;
  fd_ = open_file(name, mode, err, refused_);
  writer_.set_error(err);
  return fd_ >= 0;
}

bool OutFile::open_new(const std::string& name) { return open_with(name, OpenMode::New); }

bool OutFile::open_truncate(const std::string& name) { return open_with(name, OpenMode::Truncate); }

void OutFile::queue_open(const std::string& name, bool overwrite) {
  if (queued_) queue_close();
  len_ = 0;
  handed_ = 0;
  queued_ = true;
  FileWriter::Job job;
  job.kind = FileWriter::Job::Open;
  job.name = name;
  job.overwrite = overwrite;
  writer_.push(std::move(job));
}

void OutFile::queue_close(bool keep) {
  if (!queued_) return;
  hand_over();
  queued_ = false;
  FileWriter::Job job;
  job.kind = FileWriter::Job::Close;
  job.keep = keep;
  writer_.expect_outcome();
  writer_.push(std::move(job));
}

bool OutFile::take_outcome(Outcome& out, bool wait) { return writer_.take_outcome(out, wait); }

void OutFile::name_outcome(Outcome& o) {
  if (o.kind != Outcome::Written) return;
  if (naming_failed_) {
    DropOutcome(o);
    o.kind = Outcome::Skipped;
    return;
  }
  // The final name never replaces an input of the run, whatever reaches it.
  if (name_reaches_input(o.name)) {
    DropOutcome(o);
    o.kind = Outcome::OpenFailed;
    o.refused = Refusal::Input;
    return;
  }
  const int e = NamePending(o.pending, o.replace);
  if (e == 0) return;
  DropOutcome(o);
  // The name could not be made; anything else fails every later file too.
  const bool named_only = e == EEXIST || e == EACCES || e == EPERM || e == ENOENT || e == ENOTDIR || e == EISDIR ||
                          e == ENAMETOOLONG || e == ELOOP;
  o.kind = named_only ? Outcome::OpenFailed : Outcome::WriteFailed;
  o.err = e;
  o.exists = e == EEXIST;
  if (named_only && !EndsWriting(e)) return;
  naming_failed_ = true;
  writer_.stop_queued(e);
}

bool OutFile::name_reaches_input(const std::string& name) const {
  FileId id;
  struct stat lst {};
  return (IdOfPath(name, id) && is_protected(id)) ||
         (::lstat(name.c_str(), &lst) == 0 && is_protected({lst.st_dev, lst.st_ino}));
}

void OutFile::put_produced(std::future<Produced> bytes) {
  if (!queued_) return;
  hand_over();
  FileWriter::Job job;
  job.kind = FileWriter::Job::Later;
  job.later = std::move(bytes);
  writer_.push(std::move(job));
}

void OutFile::hand_over() {
  if ((fd_ < 0 && !queued_) || error()) {
    len_ = 0;  // nothing can be written (any more): the bytes are dropped
    return;
  }
  if (len_ == 0) return;
  handed_ += len_;
  cur_ = writer_.hand_over(fd_, cur_, len_);  // -1: the queued file
  len_ = 0;
}

void OutFile::flush() {
  hand_over();
  writer_.wait_idle();
}

void OutFile::put_large(std::string_view s) {
  while (!s.empty()) {
    const std::size_t room = kBufSize - len_;
    const std::size_t n = s.size() < room ? s.size() : room;
    std::memcpy(cur_ + len_, s.data(), n);
    len_ += n;
    s.remove_prefix(n);
    if (len_ == kBufSize) hand_over();
  }
}

void OutFile::patch(std::uint64_t offset, std::string bytes) {
  if (fd_ < 0 && !queued_) return;
  hand_over();
  FileWriter::Job job;
  job.kind = FileWriter::Job::Patch;
  job.fd = fd_;
  job.offset = offset;
  job.name = std::move(bytes);
  writer_.push(std::move(job));
}

bool OutFile::open_atomic(const std::string& name, bool overwrite) {
  if (!begin_direct()) return false;
  // What open_new() and open_truncate() refuse is refused before any work:
  // an input of the run, and (without `overwrite`) a taken name.
  struct stat lst {};
  const bool taken = ::lstat(name.c_str(), &lst) == 0;
  if (name_reaches_input(name)) {
    refused_ = Refusal::Input;
    return false;
  }
  if (taken && !overwrite) {
    writer_.set_error(EEXIST);
    return false;
  }
  if (taken && S_ISDIR(lst.st_mode)) {
    writer_.set_error(EISDIR);
    return false;
  }
  int err = 0;
  if (!OpenPending(name, pending_, err)) {
    writer_.set_error(err);
    return false;
  }
  fd_ = pending_.fd;
  atomic_ = true;
  atomic_replace_ = overwrite;
  return true;
}

void OutFile::adopt(int fd) {
  writer_.wait_idle();
  writer_.set_error(0);
  len_ = 0;
  handed_ = 0;
  fd_ = fd;
}

bool OutFile::copy_to(int target) {
  flush();
  if (error() || fd_ < 0) return false;
  std::unique_ptr<char[]> buf(new char[kBufSize]);
  for (std::uint64_t at = 0;;) {
    const ssize_t n = ::pread(fd_, buf.get(), kBufSize, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      writer_.set_error(errno);
      return false;
    }
    if (n == 0) return true;
    if (const int e = WriteAll(target, buf.get(), static_cast<std::size_t>(n)); e != 0) {
      writer_.set_error(e);
      return false;
    }
    at += static_cast<std::uint64_t>(n);
  }
}

bool OutFile::truncate_to(std::uint64_t offset) {
  if (offset == position()) return !error();  // nothing to take back (nor a stream to cut)
  flush();
  if (error() || fd_ < 0) return false;
  if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    writer_.set_error(errno);
    return false;
  }
  handed_ = offset;
  return true;
}

bool OutFile::close(bool keep) {
  if (fd_ < 0) {
    if (!queued_) len_ = 0;
    return true;  // nothing held directly: nothing to lose
  }
  flush();
  if (atomic_) {
    atomic_ = false;
    fd_ = -1;
    if (!keep || error()) {
      DiscardPending(pending_);
      return !error();
    }
    if (name_reaches_input(pending_.final_name)) {
      DiscardPending(pending_);
      refused_ = Refusal::Input;
      writer_.set_error(EEXIST);
      return false;
    }
    if (const int e = CommitPending(pending_, atomic_replace_); e != 0) {
      DiscardPending(pending_);
      writer_.set_error(e);
      return false;
    }
    return true;
  }
  if (::close(fd_) != 0 && !error()) writer_.set_error(errno);
  fd_ = -1;
  return !error();
}

}  // namespace tarvolen
