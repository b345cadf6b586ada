// Output files and directories that appear whole or not at all.
//
// A pending file is written with no name in the directory of its final name
// (O_TMPFILE), or, where the file system cannot do that, under a hidden name
// beside it; its data reach the disk (fdatasync) before it takes its final
// name, so that after a crash a name never points at a file without its
// bytes. Until then a signal leaves nothing: an unnamed file vanishes with
// its descriptor, and hidden names are removed by RemovePendingNames()
// (safe in a signal handler). A pending directory (a catalogue) is made
// under a hidden name and takes its final one in a single step.
//
// Hidden names say whose they are: ".NAME.tarvolen-HOST-PID-XXXXXX", so
// that RemoveLeftovers() can remove those of runs on this host that no
// longer exist (SIGKILL, a power loss) and leave every other name alone.
#pragma once

#include <string>
#include <vector>

namespace tarvolen {

struct PendingFile {
  int fd = -1;
  std::string final_name;
  std::string hidden;  // the hidden name it is written under; empty when unnamed
  int slot = -1;       // its place in the signal handler's list of hidden names
};

// Creates the pending file for `final_name` (the final name is not touched),
// with the mode a new file gets. False with `err` set when it cannot be made.
bool OpenPending(const std::string& final_name, PendingFile& f, int& err);

// The same under a hidden name beside the final one: what OpenPending()
// falls back to where a file system has no unnamed files.
bool OpenPendingHidden(const std::string& final_name, PendingFile& f, int& err);

// Flushes the complete file's data to the disk and gives it its final name.
// Without `replace` nothing of that name is ever replaced (EEXIST: something
// appeared there meanwhile); with it, whatever stands at the name is
// replaced, a symlink itself and never its target. The descriptor is closed
// (before the name is made where the file has a hidden one). 0, or the
// errno of a failure before the name was made (the file then stays pending:
// DiscardPending() drops it). The directory is noted for SyncDirectories().
int CommitPending(PendingFile& f, bool replace);

// Drops the file: nothing of it remains. Closes the descriptor.
void DiscardPending(PendingFile& f);

// Flushes every directory a name was made in since the last call, so that
// the names too survive a crash. 0 or the errno of the first failure.
int SyncDirectories();

// Flushes the data of the files at `paths`, and the directories they are
// in, to the disk: files written in a pending directory, before it takes
// its name. Each file's writeback is best started when it is closed
// (sync_file_range), so that one journal commit serves them all. 0 or the
// errno of the first failure.
int FlushWritten(const std::vector<std::string>& paths);

// A directory written under a hidden name beside its final one.
struct PendingDirectory {
  std::string final_name;
  std::string hidden;
  int slot = -1;
};

// Makes the hidden directory for `final_name`. False with `err` set.
bool OpenPendingDirectory(const std::string& final_name, PendingDirectory& d, int& err);

// Gives the complete directory its final name in one step: exchanged with
// the directory of that name (which is then removed), or renamed where none
// is. 0 or the errno of the failure (the directory then stays pending).
int CommitPendingDirectory(PendingDirectory& d);

// Drops the directory and everything in it.
void DiscardPendingDirectory(PendingDirectory& d);

// Removes from `dir` the hidden names of runs on this host that no longer
// exist; the names removed are added to `removed`.
void RemoveLeftovers(const std::string& dir, std::vector<std::string>& removed);

// Removes every hidden name still pending. Async-signal-safe.
void RemovePendingNames();

// The process ends (a signal's handler): no hidden name is made from now
// on, one made meanwhile by another thread is taken back by it, and every
// one pending is removed. Async-signal-safe.
void EndWithoutPendingNames();

// Called first in each helper thread of the conversion (the writer, the
// read-ahead): the signals another process sends (Ctrl-C, kill) are left
// to the thread that started the run, so that a stretch it holds them off
// for is held off for the whole process. Faults, SIGPIPE and SIGXFSZ,
// which come to the thread that caused them, stay as they are.
void LeaveSignalsToTheMainThread();

}  // namespace tarvolen
