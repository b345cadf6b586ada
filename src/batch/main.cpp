#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "batch/batch.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = tarvolen::sym2asc(args, std::cout, std::cerr, ::isatty(2) == 1);
  std::cout.flush();
  return status;
}
