// Unlinked temporary files: gone from the directory from the start, and
// from the disk once closed.
#pragma once

namespace tarvolen {

// A new temporary file in $TMPDIR (or /tmp), open for reading and writing.
// -1 with errno set when none can be made.
int OpenTempFile();

}  // namespace tarvolen
