// Output files that appear whole or not at all.
//
// A pending file is written with no name in the directory of its final name
// (O_TMPFILE), or, where the file system cannot do that, under a hidden name
// beside it; it takes its final name only when complete. Until then a crash
// or a signal leaves nothing: an unnamed file vanishes with its descriptor,
// and hidden names are removed by RemovePendingNames() (safe in a signal
// handler).
#pragma once

#include <string>

namespace tarvolen {

struct PendingFile {
  int fd = -1;
  std::string final_name;
  std::string hidden;  // the hidden name it is written under; empty when unnamed
  int slot = -1;       // its place in the signal handler's list of hidden names
};

// Creates the pending file for `final_name` (the final name is not touched).
// False with `err` set when it cannot be made.
bool OpenPending(const std::string& final_name, PendingFile& f, int& err);

// The same under a hidden name beside the final one (".NAME.tmpXXXXXX"):
// what OpenPending() falls back to where a file system has no unnamed files.
bool OpenPendingHidden(const std::string& final_name, PendingFile& f, int& err);

// Gives the complete file its final name. Without `replace` nothing of that
// name is ever replaced (EEXIST: something appeared there meanwhile); with
// it, whatever stands at the name is replaced, a symlink itself and never
// its target. The descriptor stays open. 0, or the errno of the failure
// (the file then stays pending).
int CommitPending(PendingFile& f, bool replace);

// Drops the file: nothing of it remains. Closes the descriptor.
void DiscardPending(PendingFile& f);

// Closes the descriptor of a committed file. 0 or the errno of close().
int ClosePending(PendingFile& f);

// Removes every hidden name still pending. Async-signal-safe.
void RemovePendingNames();

}  // namespace tarvolen
