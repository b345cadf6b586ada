#include "convert/files/file_writer.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "convert/base/signals.hpp"

namespace tarvolen {

int WriteAll(int fd, const char* p, std::size_t n, long long offset) {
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

bool EndsWriting(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO || err == EROFS || err == ENOMEM;
}

void DropOutcome(FileOutcome& o) {
  if (o.pending.fd >= 0 || !o.pending.hidden.empty()) DiscardPending(o.pending);
}

std::size_t FileWriter::BatchLimit() {
  // Room kept for the inputs, the log, the standard streams and a catalogue.
  constexpr rlim_t kOthers = 64;
  struct rlimit r {};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kBatch;
  const rlim_t room = r.rlim_cur > kOthers ? (r.rlim_cur - kOthers) / 2 : 0;
  return static_cast<std::size_t>(std::clamp<rlim_t>(room, 1, kBatch));
}

FileWriter::~FileWriter() {
  wait_idle();
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  for (FileOutcome& o : outcomes_) DropOutcome(o);
}

void FileWriter::start_locked() {
  if (!thread_.joinable()) thread_ = StartHelper([this] { run(); });
}

void FileWriter::push(Job job) {
  std::lock_guard<std::mutex> lock(mu_);
  start_locked();
  jobs_.push_back(std::move(job));
  cv_.notify_all();
}

char* FileWriter::hand_over(int fd, char* data, std::size_t len) {
  std::unique_lock<std::mutex> lock(mu_);
  start_locked();
  Job job;
  job.fd = fd;
  job.data = data;
  job.len = len;
  jobs_.push_back(std::move(job));
  // The thread is woken for a few buffers at once, not for each: waking a
  // sleeping thread is the dearest part of a hand-over (on a guest, an
  // interrupt through the host). It is woken at once when the caller would
  // wait for a buffer, and by every other job.
  if (jobs_.size() >= kWakeAfter || free_.empty()) cv_.notify_all();
  cv_.wait(lock, [this] { return !free_.empty(); });
  char* next = free_.back();
  free_.pop_back();
  return next;
}

void FileWriter::wait_idle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.notify_all();  // buffers handed over may wait for the thread to be woken
  cv_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FileWriter::expect_outcome() {
  std::lock_guard<std::mutex> lock(mu_);
  outcomes_.emplace_back();
}

bool FileWriter::take_outcome(FileOutcome& out, bool wait) {
  std::unique_lock<std::mutex> lock(mu_);
  if (wait && outcomes_ready_ == 0 && !outcomes_.empty()) {
    flush_ = true;  // the files waiting to be named are flushed now
    cv_.notify_all();
    cv_.wait(lock, [this] { return outcomes_ready_ > 0 || outcomes_.empty(); });
  }
  if (outcomes_ready_ == 0) return false;
  --outcomes_ready_;
  out = std::move(outcomes_.front());
  outcomes_.pop_front();
  return true;
}

void FileWriter::stop_queued(int err) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!poisoned_) {
    poisoned_ = true;
    errno_.store(err, std::memory_order_release);
  }
}

void FileWriter::write_queued(const char* data, std::size_t len, long long offset) {
  if (poisoned_ || q_.fd < 0 || q_.outcome.kind != FileOutcome::Written) return;
  if (const int e = WriteAll(q_.fd, data, len, offset); e != 0) {
    q_.outcome = {FileOutcome::WriteFailed, q_.outcome.name, e, false, OpenRefusal::None, {}, false};
  }
}

// The thread's side of one job; mu_ is not held.
void FileWriter::run_job(Job& job) {
  switch (job.kind) {
    case Job::Write:
    case Job::Patch: {
      const char* data = job.kind == Job::Write ? job.data : job.name.data();
      const std::size_t len = job.kind == Job::Write ? job.len : job.name.size();
      const long long offset = job.kind == Job::Write ? -1 : static_cast<long long>(job.offset);
      if (job.fd < 0) {
        write_queued(data, len, offset);
      } else if (error() == 0) {
        // Direct: once a write of the file failed, the rest of it is dropped.
        if (const int e = WriteAll(job.fd, data, len, offset); e != 0) set_error(e);
      }
      return;
    }
    case Job::Open:
      q_ = Queued{};
      q_.outcome.name = job.name;
      q_.replace = job.overwrite;
      if (poisoned_) {
        q_.outcome.kind = FileOutcome::Skipped;
        return;
      }
      {
        // Written with no name in the final name's directory; the name
        // comes after the flush.
        int err = 0;
        if (OpenPending(job.name, q_.pending, err)) {
          q_.fd = q_.pending.fd;
        } else {
          q_.outcome.kind = FileOutcome::OpenFailed;
          q_.outcome.err = err;
        }
      }
      return;
    case Job::Close:
      finish_queued(job.keep);
      return;
    case Job::Later: {
      const ProducedBytes p = job.later.get();  // waits for their maker
      if (p.err != 0 && !poisoned_ && q_.fd >= 0 && q_.outcome.kind == FileOutcome::Written) {
        q_.outcome = {FileOutcome::WriteFailed, q_.outcome.name, p.err, false, OpenRefusal::None, {}, false};
      }
      write_queued(p.bytes.data(), p.bytes.size(), -1);
      return;
    }
  }
}

void FileWriter::finish_queued(bool keep) {
  if (q_.fd < 0) return;
  FileOutcome& o = q_.outcome;
  if (o.kind != FileOutcome::Written || !keep) {
    // Failed, or not to be kept: nothing of it remains.
    DiscardPending(q_.pending);
    if (o.kind == FileOutcome::Written) o.kind = FileOutcome::Discarded;
    q_.fd = -1;
    return;
  }
  // Else it waits, complete, for its batch's flush; its bytes start on
  // their way to the disk now, beside the next files' writing.
  ::sync_file_range(q_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FileWriter::flush_waiting() {
  const auto start = std::chrono::steady_clock::now();
  bool stop = poisoned_;
  // Several files waiting: one syncfs puts all their data on the disk with
  // one journal commit, where a fdatasync of each would commit apiece.
  // Files on another file system than the first's get their own flush.
  dev_t synced_dev = 0;
  bool synced = false;
  std::size_t complete = 0;
  for (const Queued& w : waiting_) complete += w.fd >= 0 && w.outcome.kind == FileOutcome::Written;
  if (!stop && complete >= 2) {
    for (const Queued& w : waiting_) {
      if (w.fd < 0 || w.outcome.kind != FileOutcome::Written) continue;
      struct stat st {};
      synced = ::fstat(w.pending.fd, &st) == 0 && ::syncfs(w.pending.fd) == 0;
      synced_dev = st.st_dev;
      break;
    }
  }
  for (Queued& w : waiting_) {
    if (w.fd < 0 || w.outcome.kind != FileOutcome::Written) continue;
    FileOutcome& o = w.outcome;
    w.fd = -1;
    if (stop) {
      // An earlier file of the batch failed for good: nothing after it is named.
      DiscardPending(w.pending);
      o.kind = FileOutcome::Skipped;
      continue;
    }
    struct stat st {};
    const bool flushed = synced && ::fstat(w.pending.fd, &st) == 0 && st.st_dev == synced_dev;
    if (const int e = FlushPending(w.pending, flushed); e != 0) {
      DiscardPending(w.pending);
      o.kind = FileOutcome::WriteFailed;
      o.err = e;
      stop = true;
      continue;
    }
    o.pending = std::move(w.pending);
    w.pending = PendingFile{};
    o.replace = w.replace;
  }
  const auto flush = std::chrono::steady_clock::now() - start, fill = start - waiting_since_;
  if (flush * 20 > fill) {
    batch_ = std::min(batch_ * 2, batch_max_);
  } else if (flush * 200 < fill) {
    batch_ = std::max(batch_ / 2, std::min(kFirstBatch, batch_max_));
  }
}

void FileWriter::publish_waiting() {
  for (Queued& w : waiting_) {
    if (!poisoned_ && (w.outcome.kind == FileOutcome::WriteFailed ||
                       (w.outcome.kind == FileOutcome::OpenFailed && EndsWriting(w.outcome.err)))) {
      // A failure that would fail every later file too (a full disk, a
      // size limit, an I/O error): nothing after it is opened or written.
      poisoned_ = true;
      errno_.store(w.outcome.err != 0 ? w.outcome.err : EIO, std::memory_order_release);
    }
    outcomes_[outcomes_ready_++] = std::move(w.outcome);
  }
  waiting_.clear();
}

void FileWriter::fail_job(Job& job, int err) {
  if (job.kind != Job::Open && job.fd >= 0) {
    set_error(err);
    return;
  }
  if (job.kind == Job::Open) {
    if (q_.fd >= 0) DiscardPending(q_.pending);
    q_.fd = -1;
    q_.outcome.name.swap(job.name);  // no allocation: the name the job brought
    q_.outcome.kind = FileOutcome::OpenFailed;
  } else if (q_.outcome.kind == FileOutcome::Written) {
    q_.outcome.kind = FileOutcome::WriteFailed;
  }
  if (q_.outcome.err == 0) q_.outcome.err = err;
}

void FileWriter::run() {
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
    const bool batch_full = job.kind == Job::Close && waiting_.size() + 1 >= batch_;
    if (job.kind == Job::Close) {
      if (waiting_.empty()) waiting_since_ = std::chrono::steady_clock::now();
      waiting_.push_back(std::move(q_));
      q_ = Queued{};
      // A failure known now stops the next opens at once; its outcome
      // keeps its place after the files waiting before it.
      const FileOutcome& o = waiting_.back().outcome;
      const bool failed_now = !poisoned_ && (o.kind == FileOutcome::WriteFailed ||
                                             (o.kind == FileOutcome::OpenFailed && EndsWriting(o.err)));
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
    if ((job.kind == Job::Write || job.kind == Job::Patch) && q_.outcome.kind == FileOutcome::WriteFailed &&
        !poisoned_) {
      // Tell the filling side early; the outcome follows with the close.
      errno_.store(q_.outcome.err, std::memory_order_release);
    }
    busy_ = false;
    cv_.notify_all();
  }
}

}  // namespace tarvolen
