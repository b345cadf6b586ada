// sym2asc: the conversion run from the command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvolen {

// Runs sym2asc with `args` (without the program name). Results, --help and
// --version go to `out`, messages and the summary to `err`; `err_is_tty`
// enables the progress line; `stdin_closed`: the process was started with
// standard input closed (FILE - is then an error). Returns the exit status:
// 0 every object of every FILE written, 1 anything skipped or failed, 2 a
// usage error.
int sym2asc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool err_is_tty = false, bool stdin_closed = false);

}  // namespace tarvolen
