// A small program of the terminal layer for the end-to-end tests: shows a
// grid of known cells and the codes of the keys it reads.
#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "console/terminal.hpp"
#include "video/screen.hpp"

using namespace tarvolen;

int main(int argc, char** argv) {
  if (auto why = Terminal::check("console_probe")) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 1;
  }
  try {
    Terminal term;
    SetCursorType(0);
    ScrClear(0, 0, 79, 24, 7);
    ScrPutS("PROBE", 0x1E, 0, 0);
    const std::string glyphs = {'\x01', '\x03', '\x7f', '\xb0', '\xb1', '\xb2',
                                '\xc9', '\xcd', '\xbb', '\xdb', '\xdf', '\xfe'};
    ScrPutS(glyphs, 0x4F, 0, 1);
    ScrPutS("BLINK", 0x8C, 0, 2);
    if (argc > 1) ScrPutS(argv[1], 7, 0, 3);
    std::string shown;
    for (;;) {
      const int k = GetKey();
      if (k == 'p') Delay(300);
      shown += std::to_string(k) + " ";
      ScrPutS(shown, 7, 0, 5);
      if (k == 'q') break;
    }
  } catch (const EndOfInput&) {
    return 0;
  } catch (const Interrupted& i) {
    return 128 + i.signal;
  }
  return 0;
}
