#include "convert/pass/output_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "convert/base/signals.hpp"
#include "convert/read/line_counter.hpp"
#include "convert/pass/body_walk.hpp"

namespace tarvolen {
namespace {

// A name taken from the input names a file in the current directory only.
bool plain_file_name(std::string_view n) {
  return n.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// What stands at `name`, which exists: a file that may be overwritten
// (Exists), or why it may not be (with `err` for a directory).
OpenFailure WhatStandsAt(const std::string& name, const std::vector<FileId>& inputs, int& err) {
  struct stat lst {};
  if (::lstat(name.c_str(), &lst) != 0) return OpenFailure::Exists;
  FileId id;
  const auto is_input = [&](const FileId& f) { return std::find(inputs.begin(), inputs.end(), f) != inputs.end(); };
  if (is_input({lst.st_dev, lst.st_ino}) || (IdOfPath(name, id) && is_input(id))) return OpenFailure::IsInput;
  if (S_ISLNK(lst.st_mode)) return OpenFailure::Symlink;
  if (S_ISDIR(lst.st_mode)) {
    err = EISDIR;
    return OpenFailure::CannotCreate;
  }
  if (!S_ISREG(lst.st_mode)) return OpenFailure::NotRegular;
  return OpenFailure::Exists;
}

}  // namespace

OpenFailure FailureOf(OutFile::Refusal refused, int err) {
  switch (refused) {
    case OutFile::Refusal::Input: return OpenFailure::IsInput;
    case OutFile::Refusal::Symlink: return OpenFailure::Symlink;
    case OutFile::Refusal::NotRegular: return OpenFailure::NotRegular;
    case OutFile::Refusal::None: break;
  }
  return err == EEXIST ? OpenFailure::Exists : OpenFailure::CannotCreate;
}

bool OpenShared(SharedOutput& shared, MeshFormat format, Interaction& ui) {
  if (shared.file.is_open()) return true;
  if (shared.stream_fd >= 0) {
    shared.file.adopt(shared.stream_fd);
    shared.stream_fd = -1;
    shared.mesh = MakeMeshWriter(format, shared.picture);
    return true;
  }
  const bool ok = shared.atomic      ? shared.file.open_atomic(shared.name, shared.overwrite)
                  : shared.overwrite ? shared.file.open_truncate(shared.name)
                                     : shared.file.open_new(shared.name);
  if (!ok)
    ui.error({Problem::OutputNotMade, shared.name, shared.file.errno_value(),
              FailureOf(shared.file.refusal(), shared.file.errno_value())});
  else
    shared.mesh = MakeMeshWriter(format, shared.picture);
  return ok;
}

bool OpenSingle(OutFile& out, const std::string& name, Interaction& ui) {
  const bool ok = out.open_new(name);
  ui.restore_backdrop();
  if (!ok) ui.error({Problem::OutputNotMade, name, out.errno_value(), FailureOf(out.refusal(), out.errno_value())});
  return ok;
}

ObjectFiles::ObjectFiles(OutFile& out, Interaction& ui, Setup setup)
    : out_(out), ui_(ui), setup_(std::move(setup)), queued_(setup_.shared ? setup_.shared->files : own_queued_) {}

std::int64_t ObjectFiles::line_at(std::uint64_t offset) const {
  return setup_.lines ? setup_.lines->line_at(offset) : 0;
}

bool ObjectFiles::fail(const std::string& name, int err) {
  failed_name_ = name;
  failed_errno_ = err;
  return false;
}

bool ObjectFiles::filling() const { return setup_.queued && out_.filling_queued(); }

ObjectFiles::Got ObjectFiles::open(std::string_view token, std::uint64_t offset) {
  kept_.clear();
  if (setup_.queued) return queue(token, offset);
  return ask(token);
}

// Opens the object's file at once, asking the user until an open succeeds
// or the user skips the object (or stops the run).
ObjectFiles::Got ObjectFiles::ask(std::string_view token) {
  const std::string extension = MeshExtension(setup_.format);
  name_ = ObjectName(token) + extension;
  bool from_input = true;
  const bool plain = plain_file_name(name_);
  name_ = setup_.placement->in_output_dir(name_);
  OpenFailure why = OpenFailure::NotPlainName;
  int err = 0;
  auto attempt = [&](bool truncate) {
    if (from_input && !plain) {
      why = OpenFailure::NotPlainName;
      err = 0;
      return false;
    }
    const bool ok = truncate ? out_.open_truncate(name_) : out_.open_new(name_);
    if (!ok) {
      err = out_.errno_value();
      why = FailureOf(out_.refusal(), err);
      // Something is there: the question says what, so that a choice that
      // cannot work (overwriting a directory, a link, an input) is not
      // offered.
      if (why == OpenFailure::Exists) why = WhatStandsAt(name_, setup_.inputs, err);
    }
    return ok;
  };
  bool open = attempt(false);
  while (!open) {
    switch (ui_.file_exists(name_, why, err)) {
      case FileExistsAnswer::NewName:
        // A typed name is the user's own: a relative one is still placed in
        // the output directory, and it gets the format's extension.
        name_ = ui_.output_name() + extension;
        if (name_[0] != '/') name_ = setup_.placement->in_output_dir(name_);
        from_input = false;
        open = attempt(false);
        break;
      case FileExistsAnswer::Overwrite:
        open = attempt(true);
        break;
      case FileExistsAnswer::Skip:
        ++skipped_;
        ui_.restore_backdrop();
        return Got::NoFile;
      case FileExistsAnswer::Stop:
        return Got::Stopped;
    }
    if (!open) out_.close();
    ui_.restore_backdrop();
  }
  return Got::File;
}

// Queues the object's file under the name the placement gives it, or tells
// why the object gets none (skipped, or kept under no-clobber).
ObjectFiles::Got ObjectFiles::queue(std::string_view token, std::uint64_t offset) {
  const std::string object = ObjectName(token);
  const Placement::Decision d = setup_.placement->place(object, MeshExtension(setup_.format), setup_.inputs);
  PlacementReport report;
  report.object = object;
  report.file = d.name;
  switch (d.kind) {
    case Placement::Decision::Skip:
      report.why = d.why;
      report.err = d.err;
      report.line = line_at(offset);
      ui_.skipped(report);
      return Got::NoFile;
    case Placement::Decision::Keep:
      if (ui_.wants_lines()) report.line = line_at(offset);
      kept_ = d.name;
      ui_.kept(report);
      return Got::NoFile;
    case Placement::Decision::Write:
      break;
  }
  if (d.changes != 0) {
    report.wanted = d.wanted;
    report.changes = d.changes;
    report.line = line_at(offset);
    ui_.renamed(report);
  }
  name_ = d.name;
  unfinished_ = d.name;
  out_.queue_open(name_, d.replace);
  queued_.push_back({std::string(token), object, offset, false, &ui_, -1, {}});
  return Got::File;
}

void ObjectFiles::use_single(const std::string& name, int send_each_to) {
  single_ = true;
  name_ = name;
  send_each_to_ = send_each_to;
}

void ObjectFiles::announce(std::string_view token, const std::string& name, std::uint64_t offset) {
  ui_.completion_of(token, name, ui_.wants_lines() ? line_at(offset) : 0);
}

bool ObjectFiles::complete(std::string_view token, std::uint64_t offset) {
  if (single_) {
    // Everything of the object reaches the disk before it is called
    // complete; a stream gets it now, whole.
    out_.flush();
    if (out_.error()) return fail(name_, out_.errno_value());
    if (send_each_to_ >= 0) {
      // Whole objects on the stream, also when a signal comes meanwhile.
      const HeldSignals hold;
      if (!(out_.copy_to(send_each_to_) && out_.truncate_to(0))) return fail(name_, out_.errno_value());
    }
    announce(token, name_, offset);
    return true;
  }
  if (setup_.queued) {
    queued_.back().complete = true;
    unfinished_.clear();
    out_.queue_close();
    return outcomes(false);
  }
  // Everything of the object reaches the disk before it is called
  // complete, and before the next object's file is opened.
  out_.close();
  if (out_.error()) return fail(name_, out_.errno_value());
  announce(token, name_, offset);
  return true;
}

bool ObjectFiles::leave_out(std::string_view token, std::uint64_t offset, const std::string& why) {
  if (setup_.queued && !single_) {
    queued_.back().left_out = why;
    unfinished_.clear();
    out_.queue_close(false);
    return outcomes(false);
  }
  if (!single_) {
    // Asked: the file was made under its name at once.
    out_.close();
    ::unlink(name_.c_str());
  }
  ui_.left_out(token, line_at(offset), why);
  return true;
}

namespace {

// The outcome `o` of the queued file `q`, its file named and told to its
// Interaction (the object's line from `line_at` while its run lasts).
// False, with `failed` set, on a failure that ends writing.
template <class LineAt>
bool TellOutcome(OutFile& out, OutFile::Outcome& o, const QueuedFile& q, LineAt line_at, std::string& failed,
                 int& failed_errno) {
  Interaction& ui = *q.ui;
  auto line = [&](bool wanted) { return q.line >= 0 ? q.line : wanted ? line_at(q.offset) : 0; };
  // A file is named and told together (its log line, its count), or
  // neither: a signal waits until both are done.
  const HeldSignals hold;
  out.name_outcome(o);
  switch (o.kind) {
    case OutFile::Outcome::Written:
      if (q.complete) ui.completion_of(q.token, o.name, line(ui.wants_lines()));
      return true;
    case OutFile::Outcome::OpenFailed: {
      PlacementReport report;
      report.object = q.object;
      report.file = o.name;
      report.why = FailureOf(o.refused, o.err);
      report.err = o.err;
      report.line = line(true);
      ui.skipped(report);
      // A full disk and the like: no later file can be made either.
      if (!EndsWriting(o.err)) return true;
      break;
    }
    case OutFile::Outcome::WriteFailed:
      break;
    case OutFile::Outcome::Discarded:
      if (!q.left_out.empty()) ui.left_out(q.token, line(true), q.left_out);
      return true;
    case OutFile::Outcome::Skipped:
      return true;
  }
  failed = o.name;
  failed_errno = o.err;
  return false;
}

}  // namespace

std::size_t SharedQueue::waiting_for(const Interaction* ui) const {
  std::size_t n = 0;
  for (const QueuedFile& q : files) n += q.ui == ui;
  return n;
}

bool SharedQueue::drain() {
  OutFile::Outcome o;
  while (out.take_outcome(o, true)) {
    const QueuedFile q = std::move(files.front());
    files.pop_front();
    std::string failed;
    int err = 0;
    if (!TellOutcome(out, o, q, [](std::uint64_t) { return std::int64_t{0}; }, failed, err)) {
      q.ui->error({Problem::WriteFailed, failed, err});
      return false;
    }
  }
  return true;
}

bool ObjectFiles::drain() {
  if (!setup_.queued) return true;
  // The object ended in error: its file is dropped, or kept as far as it
  // was read when asked.
  if (out_.filling_queued()) out_.queue_close(setup_.keep_partial);
  // A failure is known: every outcome up to it is waited for, so that the
  // file that failed is the one told.
  if (!setup_.shared || out_.error()) return outcomes(true);
  if (!outcomes(false)) return false;
  // The files still waiting are told after this run: their lines now.
  for (QueuedFile& q : queued_)
    if (q.ui == &ui_ && q.line < 0) q.line = ui_.wants_lines() || !q.complete ? line_at(q.offset) : 0;
  return true;
}

bool ObjectFiles::outcomes(bool wait) {
  OutFile::Outcome o;
  while (out_.take_outcome(o, wait)) {
    const QueuedFile q = std::move(queued_.front());
    queued_.pop_front();
    if (TellOutcome(out_, o, q, [this](std::uint64_t offset) { return line_at(offset); }, failed_name_,
                    failed_errno_))
      continue;
    // A file of an earlier FILE's run failed: told to that FILE, and this
    // run ends without a word of its own.
    if (q.ui != &ui_) {
      q.ui->error({Problem::WriteFailed, failed_name_, failed_errno_});
      failure_told_ = true;
    }
    return false;
  }
  return true;
}

}  // namespace tarvolen
