// Standard input as a FILE of sym2asc: copied once to an unlinked
// temporary file, which the run reads like any other (a file is read twice
// by some passes).
#pragma once

#include <ostream>
#include <string>

namespace tarvolen {

// How the FILE "-" is named in messages and reports.
extern const char* const kStdinName;

// Standard input copied for the run into `fd`; false, told on `err`, when
// it cannot be.
bool CopyStandardInputFor(std::ostream& err, int& fd);

// The path that reads the copy `fd`.
inline std::string StandardInputPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace tarvolen
