#include "convert/files/out_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "convert/base/signals.hpp"
#include "convert/files/atomic_file.hpp"

namespace tarvolen {
namespace {

// Writes all `n` bytes, at `offset` when it is not negative (pwrite), else
// at the file's position. 0, or the errno of the failure.
int write_all(int fd, const char* p, std::size_t n, long long offset = -1) {
  while (n > 0) {
    const ssize_t w = offset < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
    if (offset >= 0) offset += w;
  }
  return 0;
}

}  // namespace

bool EndsWriting(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO || err == EROFS || err == ENOMEM;
}

OutFile::OutFile() {
  for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(new char[kBufSize]);
  cur_ = buffers_[0].get();
  for (int i = 1; i < kBuffers; ++i) free_.push_back(buffers_[static_cast<std::size_t>(i)].get());
}

OutFile::~OutFile() {
  // A file still being filled now is not complete: one written under no
  // name is dropped; any other is closed as far as it got.
  if (queued_) queue_close(false);
  close(false);
  wait_idle();
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Files flushed and never named by the owner go with it.
  for (Outcome& o : outcomes_) drop_outcome(o);
}

void OutFile::protect(std::vector<FileId> ids) {
  // The same list again (the next FILE of a run sharing this writer): no
  // need to wait for the helper, which may be busy with a flush.
  if (ids == protected_) return;
  wait_idle();  // the helper reads the list while it opens queued files
  std::lock_guard<std::mutex> lock(mu_);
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
    errno_ = EBUSY;
    return false;
  }
  // Nothing of an earlier file is in flight once the helper is idle.
  wait_idle();
  errno_ = 0;
  len_ = 0;
  handed_ = 0;
  return true;
}

bool OutFile::open_with(const std::string& name, OpenMode mode) {
  if (!begin_direct()) return false;
  int err = 0;
  fd_ = open_file(name, mode, err, refused_);
  errno_ = err;
  return fd_ >= 0;
}

bool OutFile::open_new(const std::string& name) { return open_with(name, OpenMode::New); }

bool OutFile::open_truncate(const std::string& name) { return open_with(name, OpenMode::Truncate); }

void OutFile::queue_open(const std::string& name, bool overwrite) {
  if (queued_) queue_close();
  len_ = 0;
  handed_ = 0;
  queued_ = true;
  Job job;
  job.kind = Job::Open;
  job.name = name;
  job.overwrite = overwrite;
  push(std::move(job));
}

void OutFile::queue_close(bool keep) {
  if (!queued_) return;
  hand_over();
  queued_ = false;
  Job job;
  job.kind = Job::Close;
  job.keep = keep;
  {
    // The outcome's place is made here, so that the helper only fills it
    // and never allocates for it.
    std::lock_guard<std::mutex> lock(mu_);
    outcomes_.emplace_back();
  }
  push(std::move(job));
}

bool OutFile::take_outcome(Outcome& out, bool wait) {
  std::unique_lock<std::mutex> lock(mu_);
  if (wait && outcomes_ready_ == 0 && !outcomes_.empty()) {
    flush_ = true;  // the files waiting to be named are named now
    cv_.notify_all();
    cv_.wait(lock, [this] { return outcomes_ready_ > 0 || outcomes_.empty(); });
  }
  if (outcomes_ready_ == 0) return false;
  --outcomes_ready_;
  out = std::move(outcomes_.front());
  outcomes_.pop_front();
  return true;
}

// The helper's side of one job; mu_ is not held.
void OutFile::run_job(Job& job) {
  switch (job.kind) {
    case Job::Write:
      if (job.fd >= 0) {
        // Direct: once a write of the file failed, the rest of it is dropped.
        if (errno_.load(std::memory_order_acquire) == 0) {
          const int e = write_all(job.fd, job.data, job.len);
          if (e != 0) errno_.store(e, std::memory_order_release);
        }
      } else if (!poisoned_ && q_.fd >= 0 && q_.outcome.kind == Outcome::Written) {
        const int e = write_all(q_.fd, job.data, job.len);
        if (e != 0) q_.outcome = {Outcome::WriteFailed, q_.outcome.name, e, false, Refusal::None, {}, false};
      }
      return;
    case Job::Patch:
      if (job.fd >= 0) {
        if (errno_.load(std::memory_order_acquire) == 0) {
          const int e = write_all(job.fd, job.name.data(), job.name.size(), static_cast<long long>(job.offset));
          if (e != 0) errno_.store(e, std::memory_order_release);
        }
      } else if (!poisoned_ && q_.fd >= 0 && q_.outcome.kind == Outcome::Written) {
        const int e = write_all(q_.fd, job.name.data(), job.name.size(), static_cast<long long>(job.offset));
        if (e != 0) q_.outcome = {Outcome::WriteFailed, q_.outcome.name, e, false, Refusal::None, {}, false};
      }
      return;
    case Job::Open:
      q_ = Queued{};
      q_.outcome.name = job.name;
      q_.replace = job.overwrite;
      if (poisoned_) {
        q_.outcome.kind = Outcome::Skipped;
        return;
      }
      {
        // Written with no name in the final name's directory; the name
        // comes with the close.
        int err = 0;
        if (OpenPending(job.name, q_.pending, err)) {
          q_.fd = q_.pending.fd;
        } else {
          q_.outcome.kind = Outcome::OpenFailed;
          q_.outcome.err = err;
        }
      }
      return;
    case Job::Close:
      finish_queued(job.keep);
      return;
    case Job::Later: {
      const Produced p = job.later.get();  // waits for their maker
      if (!poisoned_ && q_.fd >= 0 && q_.outcome.kind == Outcome::Written) {
        const int e = p.err != 0 ? p.err : write_all(q_.fd, p.bytes.data(), p.bytes.size());
        if (e != 0) q_.outcome = {Outcome::WriteFailed, q_.outcome.name, e, false, Refusal::None, {}, false};
      }
      return;
    }
  }
}

void OutFile::finish_queued(bool keep) {
  if (q_.fd < 0) return;
  Outcome& o = q_.outcome;
  if (o.kind != Outcome::Written || !keep) {
    // Failed, or not to be kept: nothing of it remains.
    DiscardPending(q_.pending);
    if (o.kind == Outcome::Written) o.kind = Outcome::Discarded;
    q_.fd = -1;
    return;
  }
  // Else it waits, complete, to be named with the next batch; its bytes
  // start on their way to the disk now, beside the next files' writing.
  ::sync_file_range(q_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void OutFile::flush_waiting() {
  bool stop = poisoned_;
  // Several files waiting: one syncfs puts all their data on the disk with
  // one journal commit, where a fdatasync of each would commit apiece.
  // Files on another file system than the first's get their own flush.
  dev_t synced_dev = 0;
  bool synced = false;
  std::size_t complete = 0;
  for (const Queued& w : waiting_) complete += w.fd >= 0 && w.outcome.kind == Outcome::Written;
  if (!stop && complete >= 2) {
    for (const Queued& w : waiting_) {
      if (w.fd < 0 || w.outcome.kind != Outcome::Written) continue;
      struct stat st {};
      synced = ::fstat(w.pending.fd, &st) == 0 && ::syncfs(w.pending.fd) == 0;
      synced_dev = st.st_dev;
      break;
    }
  }
  for (Queued& w : waiting_) {
    if (w.fd < 0 || w.outcome.kind != Outcome::Written) continue;
    Outcome& o = w.outcome;
    w.fd = -1;
    if (stop) {
      // An earlier file of the batch failed for good: nothing after it is named.
      DiscardPending(w.pending);
      o.kind = Outcome::Skipped;
      continue;
    }
    // The first file's flush writes out the batch's data with it (one
    // journal commit), so the ones after it cost little.
    struct stat st {};
    const bool flushed = synced && ::fstat(w.pending.fd, &st) == 0 && st.st_dev == synced_dev;
    if (const int e = FlushPending(w.pending, flushed); e != 0) {
      DiscardPending(w.pending);
      o.kind = Outcome::WriteFailed;
      o.err = e;
      stop = true;
      continue;
    }
    o.pending = std::move(w.pending);
    w.pending = PendingFile{};
    o.replace = w.replace;
  }
}

void OutFile::name_outcome(Outcome& o) {
  if (o.kind != Outcome::Written) return;
  if (naming_failed_) {
    drop_outcome(o);
    o.kind = Outcome::Skipped;
    return;
  }
  // The final name never replaces an input of the run, whatever reaches it.
  FileId id;
  struct stat lst {};
  if ((IdOfPath(o.name, id) && is_protected(id)) ||
      (::lstat(o.name.c_str(), &lst) == 0 && is_protected({lst.st_dev, lst.st_ino}))) {
    drop_outcome(o);
    o.kind = Outcome::OpenFailed;
    o.refused = Refusal::Input;
    return;
  }
  const int e = NamePending(o.pending, o.replace);
  if (e == 0) return;
  drop_outcome(o);
  // The name could not be made; anything else fails every later file too.
  const bool named_only = e == EEXIST || e == EACCES || e == EPERM || e == ENOENT || e == ENOTDIR || e == EISDIR ||
                          e == ENAMETOOLONG || e == ELOOP;
  o.kind = named_only ? Outcome::OpenFailed : Outcome::WriteFailed;
  o.err = e;
  o.exists = e == EEXIST;
  if (named_only && !EndsWriting(e)) return;
  naming_failed_ = true;
  std::lock_guard<std::mutex> lock(mu_);
  if (!poisoned_) {
    poisoned_ = true;
    errno_.store(e, std::memory_order_release);
  }
}

void OutFile::drop_outcome(Outcome& o) {
  if (o.pending.fd >= 0 || !o.pending.hidden.empty()) DiscardPending(o.pending);
}

void OutFile::publish_waiting() {
  for (Queued& w : waiting_) {
    if (!poisoned_ && (w.outcome.kind == Outcome::WriteFailed ||
                       (w.outcome.kind == Outcome::OpenFailed && EndsWriting(w.outcome.err)))) {
      // A failure that would fail every later file too (a full disk, a
      // size limit, an I/O error): nothing after it is opened or written.
      poisoned_ = true;
      errno_.store(w.outcome.err != 0 ? w.outcome.err : EIO, std::memory_order_release);
    }
    outcomes_[outcomes_ready_++] = std::move(w.outcome);
  }
  waiting_.clear();
}

void OutFile::fail_job(Job& job, int err) {
  if (job.kind != Job::Open && job.fd >= 0) {
    errno_.store(err, std::memory_order_release);
    return;
  }
  if (job.kind == Job::Open) {
    if (q_.fd >= 0) DiscardPending(q_.pending);
    q_.fd = -1;
    q_.outcome.name.swap(job.name);  // no allocation: the name the job brought
    q_.outcome.kind = Outcome::OpenFailed;
  } else if (q_.outcome.kind == Outcome::Written) {
    q_.outcome.kind = Outcome::WriteFailed;
  }
  if (q_.outcome.err == 0) q_.outcome.err = err;
}

void OutFile::run() {
  // Every file of a batch may wait under a hidden name at once, and a
  // signal's sweep must find each of them.
  static_assert(2 * kBatch + 4 <= kPendingSlots);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    const auto wanted = [this] { return !jobs_.empty() || quit_ || (flush_ && !waiting_.empty()); };
    if (waiting_.empty()) {
      cv_.wait(lock, wanted);
    } else if (!cv_.wait_until(lock, waiting_since_ + kBatchWait, wanted)) {
      // Files waited long enough for their batch to fill: flushed now, so
      // that they are named and told soon after they are written.
      flush_ = true;
    }
    if (jobs_.empty() && !waiting_.empty()) {
      // The owner waits for outcomes (or leaves): the waiting files are
      // flushed now, for the owner to name; at the end, with nobody to
      // tell, they are dropped.
      busy_ = true;
      const bool quitting = quit_;
      lock.unlock();
      if (quitting) {
        for (Queued& w : waiting_)
          if (w.fd >= 0) DiscardPending(w.pending);
      } else {
        flush_waiting();
      }
      lock.lock();
      publish_waiting();
      flush_ = false;
      busy_ = false;
      cv_.notify_all();
      continue;
    }
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      run_job(job);
    } catch (...) {
      // Whatever the job threw (std::bad_alloc, say) is its file's failure,
      // told like an I/O error: the thread lives on and the file is not
      // called written.
      fail_job(job, ENOMEM);
    }
    const bool batch_full = job.kind == Job::Close && waiting_.size() + 1 >= kBatch;
    if (job.kind == Job::Close) {
      if (waiting_.empty()) waiting_since_ = std::chrono::steady_clock::now();
      waiting_.push_back(std::move(q_));
      q_ = Queued{};
      // A failure known now stops the next opens at once; its outcome
      // keeps its place after the files waiting before it.
      const Outcome& o = waiting_.back().outcome;
      const bool failed_now =
          !poisoned_ && (o.kind == Outcome::WriteFailed || (o.kind == Outcome::OpenFailed && EndsWriting(o.err)));
      if (failed_now || batch_full) {
        flush_waiting();
        lock.lock();
        publish_waiting();
      } else {
        lock.lock();
      }
    } else {
      lock.lock();
    }
    if (job.kind == Job::Write) free_.push_back(job.data);
    if ((job.kind == Job::Write || job.kind == Job::Patch) && q_.outcome.kind == Outcome::WriteFailed &&
        !poisoned_) {
      // Tell the filling side early; the outcome follows with the close.
      errno_.store(q_.outcome.err, std::memory_order_release);
    }
    busy_ = false;
    cv_.notify_all();
  }
}

void OutFile::put_produced(std::future<Produced> bytes) {
  if (!queued_) return;
  hand_over();
  Job job;
  job.kind = Job::Later;
  job.later = std::move(bytes);
  push(std::move(job));
}

void OutFile::push(Job job) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!thread_.joinable()) thread_ = StartHelper([this] { run(); });
  jobs_.push_back(std::move(job));
  cv_.notify_all();
}

void OutFile::hand_over() {
  if ((fd_ < 0 && !queued_) || error()) {
    len_ = 0;  // nothing can be written (any more): the bytes are dropped
    return;
  }
  if (len_ == 0) return;
  std::unique_lock<std::mutex> lock(mu_);
  if (!thread_.joinable()) thread_ = StartHelper([this] { run(); });
  Job job;
  job.fd = fd_;  // -1: the queued file
  job.data = cur_;
  job.len = len_;
  handed_ += len_;
  jobs_.push_back(std::move(job));
  // The helper is woken for a few buffers at once, not for each: waking a
  // sleeping thread is the dearest part of a hand-over (on a guest, an
  // interrupt through the host). It is woken at once when the caller would
  // wait for a buffer, and by every other job.
  if (jobs_.size() >= kWakeAfter || free_.empty()) cv_.notify_all();
  cv_.wait(lock, [this] { return !free_.empty(); });
  cur_ = free_.back();
  free_.pop_back();
  len_ = 0;
}

void OutFile::wait_idle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.notify_all();  // buffers handed over may wait for the helper to be woken
  cv_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void OutFile::flush() {
  hand_over();
  wait_idle();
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
  Job job;
  job.kind = Job::Patch;
  job.fd = fd_;
  job.offset = offset;
  job.name = std::move(bytes);
  push(std::move(job));
}

bool OutFile::open_atomic(const std::string& name, bool overwrite) {
  if (!begin_direct()) return false;
  // What open_new() and open_truncate() refuse is refused before any work:
  // an input of the run, and (without `overwrite`) a taken name.
  FileId id;
  struct stat lst {};
  const bool taken = ::lstat(name.c_str(), &lst) == 0;
  if ((taken && is_protected({lst.st_dev, lst.st_ino})) || (IdOfPath(name, id) && is_protected(id))) {
    refused_ = Refusal::Input;
    return false;
  }
  if (taken && !overwrite) {
    errno_ = EEXIST;
    return false;
  }
  if (taken && S_ISDIR(lst.st_mode)) {
    errno_ = EISDIR;
    return false;
  }
  int err = 0;
  if (!OpenPending(name, pending_, err)) {
    errno_ = err;
    return false;
  }
  fd_ = pending_.fd;
  atomic_ = true;
  atomic_replace_ = overwrite;
  return true;
}

void OutFile::adopt(int fd) {
  wait_idle();
  errno_ = 0;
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
      errno_ = errno;
      return false;
    }
    if (n == 0) return true;
    if (const int e = write_all(target, buf.get(), static_cast<std::size_t>(n)); e != 0) {
      errno_ = e;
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
    errno_ = errno;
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
    FileId id;
    struct stat lst {};
    if (!keep || error()) {
      DiscardPending(pending_);
      return !error();
    }
    if ((IdOfPath(pending_.final_name, id) && is_protected(id)) ||
        (::lstat(pending_.final_name.c_str(), &lst) == 0 && is_protected({lst.st_dev, lst.st_ino}))) {
      DiscardPending(pending_);
      refused_ = Refusal::Input;
      errno_ = EEXIST;
      return false;
    }
    if (const int e = CommitPending(pending_, atomic_replace_); e != 0) {
      DiscardPending(pending_);
      errno_ = e;
      return false;
    }
    return true;
  }
  if (::close(fd_) != 0 && !error()) errno_ = errno;
  fd_ = -1;
  return !error();
}

}  // namespace tarvolen
