// libFuzzer target: the fast word reader against the plain reference on
// arbitrary bytes, both passes, blocks of a size the first byte picks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/read/reader.hpp"
#include "support/reference_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto want = testing_support::ReferenceWords(bytes);
  auto r = tarvolen::WordReader::over_memory(bytes, 1 + data[0] % 97);
  for (int pass = 0; pass < 2; ++pass, r->rewind()) {
    std::size_t n = 0;
    while (!r->eof()) {
      const tarvolen::Word w = r->read();
      if (w.length == 0) continue;  // the empty word at the end of the data
      if (n >= want.size() ||
          !testing_support::SameWord(want[n++], w.text, w.length, w.has_terminator(), tarvolen::kWordKeep))
        std::abort();
    }
    if (n != want.size()) std::abort();
  }
  return 0;
}
