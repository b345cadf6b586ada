// sym2asc: the conversion run from the command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvolen {

// Runs sym2asc with `args` (without the program name). Messages go to
// `err`, --help and --version to `out`; `err_is_tty` enables the progress
// line. Returns the exit status: 0 every file converted to its normal end,
// 1 any error, 2 a usage error.
int sym2asc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool err_is_tty = false);

}  // namespace tarvolen
