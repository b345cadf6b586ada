// Times tarvolen converting one file in a pseudo-terminal, spinner on the
// screen: from Enter at the file-name prompt to the end-of-file notice,
// less the 2000 ms completion pause of each object. Prints seconds and the
// peak resident memory of the program (KiB).
//
//   tty_convert TARVOLEN INPUT OUTDIR OBJECTS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/pty_harness.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tty_convert TARVOLEN INPUT OUTDIR OBJECTS\n");
    return 2;
  }
  using namespace std::chrono;
  testing_support::PtyTerm t;
  t.start({argv[1]}, argv[3]);
  if (!t.wait_text("Enter Selection", 16)) return 1;
  t.send("1");
  if (!t.wait_text("Enter Filename:", 16)) return 1;
  t.send(std::string(argv[2]) + "\r");
  const auto t0 = steady_clock::now();
  if (!t.wait_text("Expected End of file reached", 16, minutes(10))) return 1;
  const double s = duration<double>(steady_clock::now() - t0).count() - 2.0 * std::atoi(argv[4]);
  t.wait_text("Enter Selection", 16);
  t.send("3");
  t.wait_exit();
  struct rusage ru {};
  getrusage(RUSAGE_CHILDREN, &ru);
  // Seconds, then the program's peak resident memory in KiB.
  std::printf("%.3f %ld\n", s, ru.ru_maxrss);
  return 0;
}
