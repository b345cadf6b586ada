#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.hpp"
#include "batch/account/interrupted.hpp"
#include "batch/line_output.hpp"
#include "convert/files/atomic_file.hpp"

namespace {

// An interrupted run leaves nothing behind: files not yet complete have no
// name (or a hidden one, removed here); it says so, then the signal ends
// the process.
extern "C" void OnSignal(int sig) {
  tarvolen::EndWithoutPendingNames();
  tarvolen::TellInterrupted(sig);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  // Standard streams that were closed get /dev/null, so that no file of
  // the run can take their numbers (and output meant for them).
  const bool stdin_closed = ::fcntl(STDIN_FILENO, F_GETFD) < 0;
  const bool stdout_closed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0;
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return 1;
  // A file-size limit is a write failure of the file that meets it.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every signal that ends the process by default and can be caught (a
  // fault is left alone); one ignored when the run began (nohup) stays so.
  std::vector<int> ending = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
  for (const int sig : ending) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    std::signal(sig, OnSignal);
  }
  std::ios::sync_with_stdio(false);  // (resets the streams' states)
  // Every line in one write(), as soon as it ends: runs that share a
  // terminal or a pipe never mix inside a line, and a result line is out
  // while the signals are held over its object's count and log line. (Standard
  // error then flushes by the line, not by the insertion.)
  tarvolen::LineOutput out_lines(STDOUT_FILENO), err_lines(STDERR_FILENO);
  std::cout.rdbuf(&out_lines);
  std::cerr.rdbuf(&err_lines);
  std::cerr.unsetf(std::ios::unitbuf);
  // Results meant for a closed standard output are a write error, as for
  // any command that writes there.
  if (stdout_closed) std::cout.setstate(std::ios::badbit);
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = tarvolen::sym2asc(args, std::cout, std::cerr, ::isatty(2) == 1, stdin_closed);
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(nullptr);  // (the buffers end before the streams do)
  std::cerr.rdbuf(nullptr);
  return status;
}
