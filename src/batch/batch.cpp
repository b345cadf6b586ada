#include "batch/batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <deque>
#include <memory>

#include "batch/catalog/catalog.hpp"
#include "batch/info_report.hpp"
#include "batch/account/interrupted.hpp"
#include "batch/option_table.hpp"
#include "batch/options.hpp"
#include "batch/account/report.hpp"
#include "batch/single_output.hpp"
#include "batch/standard_input.hpp"
#include "convert/files/atomic_file.hpp"
#include "convert/formats/format_table.hpp"
#include "convert/pass/convert.hpp"
#include "convert/files/temp_file.hpp"

namespace tarvolen {
namespace {


// Writes `text` to `out`; false (told on `err`) when it cannot be written.
bool WriteOut(std::ostream& out, std::ostream& err, const std::string& text) {
  errno = 0;
  out << text << std::flush;
  if (out) return true;
  const int e = errno;
  err << "sym2asc: write error: " << Describe(e) << '\n';
  return false;
}

// --info: each FILE read with the conversion's rules, nothing written.
// Status 1 when a FILE could not be read or yielded no object.
int Info(const BatchOptions& o, std::ostream& out, std::ostream& err, bool err_is_tty, bool stdin_closed) {
  Inputs inputs;
  if (!inputs.take(o.files, stdin_closed, err)) return 1;
  RunProgress progress(err, err_is_tty, static_cast<int>(o.files.size()), inputs.total_size(o.files));
  InfoReport report(out, o.json);
  report.set_progress(&progress);
  report.begin();
  int status = 0;
  for (const std::string& f : o.files) {
    const std::string path = inputs.path(f);
    progress.begin_file(Inputs::shown(f));
    report.file(Inputs::shown(f));
    const int e = path.empty() ? EBADF : ReadInfo(path, report);
    if (!report.file_done(e)) status = 1;
    progress.end_file(Inputs::size(path));
  }
  progress.clear();
  report.end();
  out.flush();
  if (!out) {
    err << "sym2asc: write error on standard output\n";
    return 1;
  }
  // The report is on standard output; what the run found, on standard
  // error (under -q when a FILE gave nothing, which is an error).
  if (!o.quiet || status != 0) err << "sym2asc: " << report.summary() << '\n';
  return status;
}

// The run's frame (`run`: its side) with the box of every POLYHEDRON's
// vertices in `files`: one picture of all of them is framed before its
// first face is drawn, so a first pass reads it.
// A FILE that cannot be read adds nothing (the conversion reports it).
PictureFrame FrameOfAll(const std::vector<std::string>& files, const Inputs& inputs, const PictureFrame& run) {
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
  all.frame = run;  // its side (--view), the box to come
  all.frame.fixed = false;
  for (const std::string& f : files)
    if (const std::string path = inputs.path(f); !path.empty()) ReadInfo(path, all);
  return all.frame;
}

// The files of the run that no output may be written over.
std::vector<FileId> InputIds(const std::vector<std::string>& files, bool stdin_closed) {
  std::vector<FileId> ids;
  for (const std::string& f : files) {
    if (f == "-") {
      struct stat st {};
      if (!stdin_closed && ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) ids.push_back({st.st_dev, st.st_ino});
    } else if (FileId id; IdOfPath(f, id)) {
      ids.push_back(id);
    }
  }
  return ids;
}

// Opens the run's log; false (told) when it cannot be, or names one of the
// FILEs.
bool OpenLog(const BatchOptions& o, const std::vector<FileId>& inputs, RunLog& log, std::ostream& err) {
  if (!log.open(o.log)) {
    err << "sym2asc: " << Printable(o.log) << ": " << Describe(errno) << '\n';
    return false;
  }
  struct stat st {};
  if (::fstat(log.fd(), &st) == 0 &&
      std::find(inputs.begin(), inputs.end(), FileId{st.st_dev, st.st_ino}) != inputs.end()) {
    err << "sym2asc: " << Printable(o.log) << ": is an input of this run\n";
    return false;
  }
  return true;
}

// -o DIR: made when missing, with its parents (as mkdir -p: runs that make
// it at once all find it); a file standing in its way is told.
bool MakeOutputDir(const BatchOptions& o, std::ostream& err) {
  if (o.settings.output_dir.empty()) return true;
  const std::string& dir = o.settings.output_dir;
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (::mkdir(part.c_str(), 0777) == 0) {
      NoteMadeDirectory(part);  // flushed in its parent with the run's names
    } else {
      const int e = errno;
      struct stat st {};
      if (e != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "sym2asc: " << Printable(part) << ": " << Describe(e == EEXIST ? ENOTDIR : e) << '\n';
        return false;
      }
    }
    if (end == std::string::npos) return true;
  }
}

// A catalogue replaces its whole folder: the converted files must not be
// in it (-o DIR inside --catalog DIR), or the catalogue would take them.
bool CatalogApart(const BatchOptions& o, std::ostream& err) {
  if (!o.has_catalog) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(o.settings.output_dir.empty() ? "." : o.settings.output_dir, ec);
  std::string dir = o.catalog;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const fs::path cat = fs::weakly_canonical(dir, ec);
  if (ec) return true;  // told when the catalogue is made
  if (std::mismatch(cat.begin(), cat.end(), out.begin(), out.end()).first != cat.end()) return true;
  err << "sym2asc: " << Printable(o.catalog) << ": the converted files go into this folder (-o "
      << Printable(o.settings.output_dir.empty() ? "." : o.settings.output_dir) << "), and a catalogue replaces its whole folder\n";
  return false;
}

// How the run's records are told, from the options.
AccountOptions AccountOptionsOf(const BatchOptions& o, RunProgress& progress, RunLog& log) {
  AccountOptions a;
  a.quiet = o.quiet;
  a.progress = &progress;
  a.quiet_renames = o.quiet_renames;
  if (log.is_open()) a.log = &log;
  return a;
}

// The single file's end: its whole objects (one cut short was taken back
// out of it, unless --keep-partial), or not kept after a failure. Their
// records are told once it is there, or as failed.
void EndSingle(SingleOutput& single, const BatchOptions& o, std::vector<ObjectRecord>& held, Account& account,
               std::ostream& err) {
  Tally& tally = account.tally();
  const bool kept = FinishSingle(single, tally.fatal, err) && !tally.fatal;
  if (!kept && !tally.fatal) account.output_not_kept(o.single, o.single + " was not kept");
  for (ObjectRecord& r : held) {
    if (!kept) {
      r.status = Status::Failed;
      r.reason = o.single + " was not kept";
      r.tell_error = false;  // told once, for all of them
    }
    account.object(r);
  }
}

// -n with a single file that is there: nothing is converted, and the file
// is told as kept.
ObjectRecord KeptSingle(const BatchOptions& o) {
  ObjectRecord kept;
  kept.output = o.single;
  kept.status = Status::Kept;
  kept.reason = o.single + " exists (--no-clobber)";
  return kept;
}

// The FILEs' reports, each kept until the last of its queued files is
// told; then, in FILE order, its line is logged.
class ToldInOrder {
 public:
  explicit ToldInOrder(const SharedQueue& queue) : queue_(queue) {}
  ~ToldInOrder() { finish_all(); }
  void add(std::unique_ptr<BatchReport> report) {
    reports_.push_back(std::move(report));
    while (!reports_.empty() && queue_.waiting_for(reports_.front().get()) == 0) {
      reports_.front()->finish();
      reports_.pop_front();
    }
  }
  // The run's end: every report's line, whatever still waits.
  void finish_all() {
    for (const auto& r : reports_) r->finish();
    reports_.clear();
  }

 private:
  const SharedQueue& queue_;
  std::deque<std::unique_ptr<BatchReport>> reports_;
};

int Convert(const BatchOptions& o, std::ostream& out, std::ostream& err, bool err_is_tty, bool stdin_closed) {
  if (!MakeOutputDir(o, err) || !CatalogApart(o, err)) return 1;
  Tally tally;
  // Watched from the start: Ctrl-C while standard input is copied is told too.
  WatchedRun watch(&tally, static_cast<int>(o.files.size()), -1);
  Inputs inputs;
  if (!inputs.take(o.files, stdin_closed, err)) return 1;
  RunLog log;
  const std::vector<FileId> input_ids = InputIds(o.files, stdin_closed);  // never written over
  if (o.has_log && !OpenLog(o, input_ids, log, err)) return 1;
  RunProgress progress(err, err_is_tty && !o.quiet, static_cast<int>(o.files.size()), inputs.total_size(o.files));
  WatchRun(&tally, static_cast<int>(o.files.size()), log.fd());  // now with its log
  auto finish = [&](int status) {
    progress.clear();
    // The names made reach the disk too (their files' bytes did before).
    if (const int e = SyncDirectories(); e != 0) {
      err << "sym2asc: cannot flush the output directory: " << Describe(e) << '\n';
      status = 1;
    }
    out.flush();
    if (!out) {
      err << "sym2asc: write error on standard output\n";
      status = 1;
    }
    {
      // A signal from here on finds the run's summary in the log already.
      const HeldSignals hold;
      watch.end();
      log.summary(tally, static_cast<int>(o.files.size()), status);
    }
    if (log.error() != 0) {
      err << "sym2asc: " << Printable(o.log) << ": " << Describe(log.error()) << '\n';
      status = 1;
    }
    if (!o.quiet) err << "sym2asc: " << tally.summary(o.log) << '\n';
    return status;
  };

  ConvertOptions options;
  options.settings = &o.settings;
  options.queued_files = true;
  options.count_first = false;  // every object goes to its own file: one pass over the input
  Placement placement({o.settings.output_dir, o.force, o.no_clobber});
  options.placement = &placement;
  options.inputs = input_ids;
  AccountOptions account_options = AccountOptionsOf(o, progress, log);
  ReportOptions report{o.settings.keep_partial, o.has_single};
  SingleOutput single;
  if (o.has_single) {
    options.shared = &single.shared;
    switch (SetUpSingle(o, placement, options.inputs, single, account_options.results, err)) {
      case SingleSetUp::Failed: return 1;
      case SingleSetUp::Kept:
        Account(account_options, tally, out, err).object(KeptSingle(o));
        return finish(0);
      case SingleSetUp::Ready: break;
    }
    // One picture of all the objects (or glTF's root node for --up).
    single.shared.picture = o.settings.picture;
    if (o.settings.format->picture) {
      single.shared.picture.frame = FrameOfAll(o.files, inputs, o.settings.picture.frame);
      single.shared.picture.several = true;
    }
  }

  // --catalog with a conversion: the catalogue is one more sink of the
  // same pass, each card linked to its object's file.
  std::unique_ptr<CatalogRun> catalog;
  if (o.has_catalog) {
    catalog = std::make_unique<CatalogRun>(o, err, nullptr);  // the conversion tells the progress
    if (!catalog->begin()) return finish(1);
    options.info = &catalog->receiver();
  }

  Account account(account_options, tally, out, err);
  // The queued files of every FILE go through one writer, whose batches
  // span FILEs.
  SharedQueue queue;
  if (!o.has_single) options.queue = &queue;
  ToldInOrder telling(queue);
  std::vector<ObjectRecord> single_held;
  std::vector<std::string> output_extensions;
  for (const FormatInfo& fi : Formats()) output_extensions.push_back(fi.extension);
  SiblingStems siblings(std::move(output_extensions));
  for (const std::string& f : o.files) {
    const std::string shown = Inputs::shown(f), path = inputs.path(f);
    if (catalog) catalog->file(shown);
    if (path.empty()) {
      account.error(shown, shown, "cannot read: standard input is closed");
      account.file(shown, {{Problem::CannotOpen, "cannot read: standard input is closed", 0, true}});
      if (catalog) catalog->file_done(EBADF);
      continue;
    }
    options.open_as = f == "-" ? path : "";
    if (std::string folder; o.by_file && FolderOfFile(f, folder, siblings.clashes(f))) placement.set_folder(folder);
    progress.begin_file(shown);
    auto ui = std::make_unique<BatchReport>(shown, path, report, account);
    if (catalog) options.info_picture = &catalog->picture();  // the one the catalogue draws on next
    convert(shown, *ui, options);
    if (catalog) catalog->file_done(ui->input_error());
    progress.end_file(Inputs::size(path));
    TellLeftovers(placement.take_leftovers(), err);
    if (ui->input_opened()) ++tally.files_read;
    for (ObjectRecord& r : ui->take_held()) single_held.push_back(std::move(r));
    telling.add(std::move(ui));
    if (tally.fatal) break;  // reported already; nothing more can be written
  }
  queue.drain();  // a failure is told, and ends the run (tally.fatal)
  telling.finish_all();

  if (single.shared.file.is_open()) EndSingle(single, o, single_held, account, err);
  progress.clear();
  const int catalogued = catalog ? catalog->finish() : 0;
  return finish(tally.fatal ? 1 : std::max(tally.status(), catalogued));
}

}  // namespace

int sym2asc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_tty,
            bool stdin_closed) {
  const BatchOptions o = ParseBatchOptions(args);
  switch (o.action) {
    case BatchOptions::UsageError:
      // The message quotes the command line, which is outside input too.
      err << "sym2asc: " << Printable(o.error) << '\n'
          << BatchUsage() << "\nTry 'sym2asc --help' for more information.\n";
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
    case BatchOptions::ListOptions:
      return WriteOut(out, err, OptionList()) ? 0 : 1;
    case BatchOptions::Convert:
      break;
  }
  if (o.info) return Info(o, out, err, err_is_tty, stdin_closed);
  if (o.catalog_only) return Catalog(o, out, err, err_is_tty, stdin_closed);
  return Convert(o, out, err, err_is_tty, stdin_closed);
}

}  // namespace tarvolen
