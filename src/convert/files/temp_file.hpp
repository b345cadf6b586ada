// Unlinked temporary files: gone from the directory from the start, and
// from the disk once closed.
#pragma once

#include <string>

namespace tarvolen {

// Where temporary files go: $TMPDIR, or /tmp when it is unset or empty.
std::string TempDirectory();

// A new temporary file in $TMPDIR (or /tmp), open for reading and writing.
// -1 with errno set when none can be made.
int OpenTempFile();

}  // namespace tarvolen
