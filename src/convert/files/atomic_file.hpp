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

// How many hidden names can be pending at once and still be removed on a
// signal: more than two batches of files waiting for their names (one
// being flushed, one flushed and waiting for its owner: FileWriter::kBatch
// each) and the few a run has besides (a catalogue, the old one moved
// aside).
constexpr int kPendingSlots = 520;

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
// CommitPending() in two steps, for two threads: FlushPending() puts the
// data on the disk (and closes a hidden file's descriptor), NamePending()
// gives the name. Each returns 0 or the errno of its failure; the file then
// stays pending. `flushed`: its data are on the disk already (a syncfs of
// its file system since it was written).
int FlushPending(PendingFile& f, bool flushed = false);
int NamePending(PendingFile& f, bool replace);

// Drops the file: nothing of it remains. Closes the descriptor.
void DiscardPending(PendingFile& f);

// Flushes every directory a name was made in since the last call, so that
// the names too survive a crash (several on one file system by one syncfs).
// 0 or the errno of the first failure.
int SyncDirectories();

// Flushes the data of the files at `paths`, and the directories they are
// in, to the disk: files written in a pending directory, before it takes
// its name: one syncfs when they are all on one file system, else each
// file's and directory's flush. 0 or the errno of the first failure.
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
// `replaceable` (when given) is asked about the old directory once it is
// out of the way: false puts it back (ENOTEMPTY), since something was put
// into it during the run that is not the directory's own.
int CommitPendingDirectory(PendingDirectory& d, bool (*replaceable)(const std::string& old) = nullptr);

// Drops the directory and everything in it.
void DiscardPendingDirectory(PendingDirectory& d);

// Removes from `dir` the hidden names of runs on this host that no longer
// exist; the names removed are added to `removed`.
void RemoveLeftovers(const std::string& dir, std::vector<std::string>& removed);

// Removes every hidden name still pending. Async-signal-safe.
void RemovePendingNames();

// Calls `visit` with each hidden name pending (what RemovePendingNames()
// removes). Async-signal-safe; a name being registered or taken back
// meanwhile is left out, never given torn.
void ForEachPendingName(void (*visit)(const char* path, bool directory));

// A directory was made at `path`: its parent is flushed by the next
// SyncDirectories(), so that the names made in it can be reached after a
// crash.
void NoteMadeDirectory(const std::string& path);

// The process ends (a signal's handler): no hidden name is made from now
// on, one made meanwhile by another thread is taken back by it, and every
// one pending is removed. Async-signal-safe.
void EndWithoutPendingNames();

}  // namespace tarvolen
