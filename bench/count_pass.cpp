// Times the counting pass alone over a file: prints seconds and the counts.
#include <chrono>
#include <cstdio>

#include "convert/pass/body_walk.hpp"
#include "convert/read/reader.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: count_pass FILE\n");
    return 2;
  }
  // Started before the file is opened, so the printed time includes the opening as well as the
  // count.
  const auto t0 = std::chrono::steady_clock::now();
  int err = 0;
  auto in = tarvolen::WordReader::open_file(argv[1], err);
  if (!in) return 1;
  std::int64_t groups = 0, objects = 0;
  tarvolen::CountBodies(*in, groups, objects);
  // Taken before printf, which keeps the output out of the measured time.
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.4f %lld %lld\n", s, static_cast<long long>(groups), static_cast<long long>(objects));
  return 0;
}
