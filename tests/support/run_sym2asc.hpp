// sym2asc run in-process, its streams captured; or the real binary started
// as a process of its own, for signals and concurrent runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.hpp"

extern char** environ;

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

// Starts `binary` with `args` in the current directory, its descriptors
// set up by `fa`. The process id, -1 when it could not be started.
inline pid_t Spawn(const std::string& binary, const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t& fa) {
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ);
  return e == 0 ? pid : -1;
}

// Starts the sym2asc at `binary` with `args` in the current directory, its
// standard output and error into the files `out` and `err`. The process
// id, -1 when it could not be started.
inline pid_t StartSym2asc(const std::string& binary, const std::vector<std::string>& args, const std::string& out,
                          const std::string& err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = Spawn(binary, args, fa);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The wait status of process `pid`, once it ended.
inline int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace testing_support
