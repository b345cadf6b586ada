// Micro-benchmarks of the number formatting and the word reading.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "convert/read/number.hpp"
#include "convert/read/number_fast.hpp"
#include "convert/read/reader.hpp"

namespace {

// The list is built on the first call and kept, so later calls in the timed loops do not construct
// it again.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = {
      "-457.556", "162.090", "-5.95E+03", "85.098429", "0", "1.530e+00)", "-0.25))", "734.641",
      "11.760857", "3.14159265358979", "-770.384", "6.962429)"};
  return words;
}

void BM_FormatCoordinateWord(benchmark::State& state) {
  char out[tarvolen::kCoordMax];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvolen::format_coordinate_word(Words()[i++ % Words().size()], out));
  }
}
BENCHMARK(BM_FormatCoordinateWord);

// Takes the same words as the benchmark above but in two steps, parsing to a double and then
// formatting it, so the two timings can be set side by side.
void BM_FormatCoordinateExact(benchmark::State& state) {
  char out[tarvolen::kCoordMax];
  std::size_t i = 0;
  for (auto _ : state) {
    const double v = tarvolen::coordinate_value(Words()[i++ % Words().size()]);
    benchmark::DoNotOptimize(tarvolen::format_coordinate(v, out));
  }
}
BENCHMARK(BM_FormatCoordinateExact);

void BM_FormatIndexMinusOne(benchmark::State& state) {
  char out[24];
  const char* words[] = {"1", "2417", "38)", "6396))", "100"};
  std::size_t i = 0;
  // The modulus must equal the number of entries in the array above.
  for (auto _ : state) benchmark::DoNotOptimize(tarvolen::format_index_minus_one(words[i++ % 5], out));
}
BENCHMARK(BM_FormatIndexMinusOne);

// Every word of an 8 MiB file of vertex entries, through the block tables.
void BM_ReadWords(benchmark::State& state) {
  // A writable array, because mkstemp replaces the X's in place; the same path is then opened by
  // the reader and unlinked at the end.
  char path[] = "/tmp/bench-words-XXXXXX";
  const int fd = mkstemp(path);
  std::string data;
  // The size is tested before each append, so the data ends at 8 MiB or less than one entry beyond
  // it.
  for (int i = 0; data.size() < (8u << 20); ++i)
    data += "(" + std::to_string(i) + " -457.556 162.090 -5.95E+03)\n   ";
  if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) state.SkipWithError("write");
  close(fd);
  int err = 0;
  auto in = tarvolen::WordReader::open_file(path, err);
  std::size_t words = 0;
  for (auto _ : state) {
    // Each iteration starts again from the beginning of the file; without this, the later ones
    // would find the end already reached and time nothing.
    in->rewind();
    while (!in->eof()) {
      benchmark::DoNotOptimize(in->read());
      ++words;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  // A running total over all iterations, not the words of one pass.
  state.counters["words"] = static_cast<double>(words);
  unlink(path);
}
BENCHMARK(BM_ReadWords);

}  // namespace
