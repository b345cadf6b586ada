// Where a conversion's output goes: the file of every object in
// separate-file mode, and the creation of the single file.
//
// An object's file is named after it, placed in the output directory, and
// made in one of two ways:
// - Asked (the interactive program): opened at once; when it cannot be,
//   the user is asked until an open succeeds or the user stops.
// - Queued (the batch command): named by the placement's rules (no input,
//   no file of this run, nothing existing without force), and handed to
//   the writer's helper, which creates it under no name, writes it and
//   names it when complete; each file's outcome is read later, in order,
//   and told (completion, skipped, failure that ends the run).
// The object pass asks for a file, writes into the OutFile and says when
// its object is complete; nothing here reads the input or formats a byte.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/base/file_id.hpp"
#include "convert/pass/interaction.hpp"
#include "convert/formats/format_table.hpp"
#include "convert/files/placement.hpp"
#include "convert/files/out_file.hpp"

namespace tarvolen {

class LineCounter;

// Why an open of an output file failed, from what the OutFile tells.
OpenFailure FailureOf(OutFile::Refusal refused, int err);

// The batch command's single output file, shared by the runs of all its
// inputs. The first run whose input opens creates it; it stays open.
struct SharedOutput {
  std::string name;
  bool overwrite = false;  // an existing file of that name is emptied
  // Written with no name and named at its close, when complete (see
  // OutFile::open_atomic); `overwrite` then replaces the name itself.
  bool atomic = false;
  // An open descriptor to write instead of the name (standard output, or a
  // temporary file spooling for a stream); taken over when the file opens.
  int stream_fd = -1;
  // A stream each complete object is sent on to at once, the file (a
  // temporary one) then emptied: a stream never gets part of an object.
  int send_each_to = -1;
  OutFile file;
  bool header_written = false;  // the .asc text's ambient-light header is in the file
  // The writer of a mesh format; its finish() is due before the file closes.
  std::unique_ptr<MeshWriter> mesh;
  PictureSettings picture;  // Png: one picture of every object, in this frame
};

// Creates the shared file unless it is open already. False (reported
// through `ui`) when it cannot be created.
bool OpenShared(SharedOutput& shared, MeshFormat format, Interaction& ui);

// Creates the interactive program's single file `name`, which must not
// exist. False (reported through `ui`) when it cannot be created.
bool OpenSingle(OutFile& out, const std::string& name, Interaction& ui);

// A queued file and its object, until its outcome is told.
struct QueuedFile {
  std::string token;   // the object's name token
  std::string object;
  std::uint64_t offset = 0;  // where the object begins in the input
  bool complete = false;
  Interaction* ui = nullptr;  // whom its outcome is told to
  std::int64_t line = -1;     // where the object begins, once its run ended (-1: ask the run)
  std::string left_out;       // why it was left out (its file dropped), else empty
};

// The batch command's queued files, shared by the runs of all its FILEs:
// one writer, whose batches of files to flush span FILEs (a flush per
// FILE would cost a journal commit per FILE), and the files of FILEs whose
// runs have ended, waiting to be named and told to their FILE's
// Interaction, which the caller keeps until none waits for it.
struct SharedQueue {
  OutFile out;
  std::deque<QueuedFile> files;
  // How many files wait to be told to `ui`.
  std::size_t waiting_for(const Interaction* ui) const;
  // Every outcome waited for and told. False on a failure that ends
  // writing (told to the Interaction of the file that failed).
  bool drain();
};

class ObjectFiles {
 public:
  struct Setup {
    MeshFormat format = AscFormat();
    bool queued = false;        // queued files, else asked
    bool keep_partial = false;  // queued: a file whose object ended in error is kept
    Placement* placement = nullptr;  // the output directory and naming rules (not null)
    std::vector<FileId> inputs;      // files the run reads: never written over
    LineCounter* lines = nullptr;    // lines for messages (null: 0)
    // Queued files shared with the runs of other FILEs (null: this run's
    // own, all told by drain()).
    SharedQueue* shared = nullptr;
  };
  ObjectFiles(OutFile& out, Interaction& ui, Setup setup);

  enum class Got {
    File,     // name() is open (asked) or queued for the object
    NoFile,   // the object gets no file (queued: told; asked: the user skipped it); read it through
    Stopped,  // asked: the user stopped the run
  };
  // A file for the object of name token `token`, which begins at input
  // offset `offset`.
  Got open(std::string_view token, std::uint64_t offset);

  // Single-file mode: every object is written into the OutFile, already
  // open as `name`; open() is not called. `send_each_to` >= 0: a stream
  // that gets each object once complete, the file (a temporary one) then
  // emptied.
  void use_single(const std::string& name, int send_each_to);

  // The file of the object being written (or last written).
  const std::string& name() const { return name_; }
  // After open() gave NoFile: the existing file kept in the object's place
  // (no-clobber), else empty.
  const std::string& kept() const { return kept_; }
  // An object that the input cuts short keeps its file as far as it was
  // read (asked files always; queued ones with keep_partial).
  bool keeps_partial() const { return !setup_.queued || setup_.keep_partial; }

  // The object of name token `token`, which begins at input offset
  // `offset`, is complete and its file's format has what it needs: the
  // one place that tells a completion. Single file: flushed (and sent on),
  // then told; asked, the file is closed and told; queued, it is queued to
  // be closed and named, and the outcomes known so far are told. False: a
  // failure that ends the run (failed_name(), failed_errno()).
  bool complete(std::string_view token, std::uint64_t offset);
  // The object of name token `token` at `offset` was read whole and left
  // out (`why`): its file dropped (asked: removed), told in its turn. A
  // single file's object the caller has taken back out. False as
  // complete() is.
  bool leave_out(std::string_view token, std::uint64_t offset, const std::string& why);

  // The run ended: a queued file still being filled (its object ended in
  // error) is dropped or kept as far as it was read, and every outcome is
  // waited for and told; with a shared queue, those known are told and the
  // rest wait for a later run or SharedQueue::drain(). False: a failure
  // that ends the run. The caller has given the format what it needs
  // first (a file kept stays valid).
  bool drain();

  // True while a queued file is being filled (its object is not complete).
  bool filling() const;
  // The queued file of the object being read until it is complete, else
  // empty: what an error in its object leaves behind.
  const std::string& unfinished() const { return unfinished_; }

  // Asked: objects the user chose to skip.
  std::int64_t skipped() const { return skipped_; }

  const std::string& failed_name() const { return failed_name_; }
  int failed_errno() const { return failed_errno_; }
  // The failure was a file of an earlier FILE's, and told to it already.
  bool failure_told() const { return failure_told_; }

 private:
  Got ask(std::string_view token);
  Got queue(std::string_view token, std::uint64_t offset);
  // Told outcomes of queued files, in order, as far as known (all of them
  // with `wait`). False on a failure that ends the run.
  bool outcomes(bool wait);
  std::int64_t line_at(std::uint64_t offset) const;
  bool fail(const std::string& name, int err);
  void announce(std::string_view token, const std::string& name, std::uint64_t offset);

  OutFile& out_;
  Interaction& ui_;
  Setup setup_;
  std::string name_;
  std::string unfinished_;
  std::string kept_;
  std::string failed_name_;
  int failed_errno_ = 0;
  std::int64_t skipped_ = 0;
  bool failure_told_ = false;
  bool single_ = false;
  int send_each_to_ = -1;
  // Per queued file, in order: its object and whether it was complete
  // (the shared queue's, or this run's own).
  std::deque<QueuedFile> own_queued_;
  std::deque<QueuedFile>& queued_;
};

}  // namespace tarvolen
