// sym2asc run in-process, its streams captured.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.hpp"

namespace testing_support {

struct Sym2ascResult {
  int status;
  std::string out, err;
};

inline Sym2ascResult Sym2asc(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = tarvolen::sym2asc(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace testing_support
