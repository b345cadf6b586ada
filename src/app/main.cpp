#include <cstdio>
#include <exception>

#include "app/shell.hpp"
#include "console/console.hpp"
#include "console/terminal.hpp"

int main() {
  using namespace tarvolen;
  if (auto why = Terminal::check("tarvolen")) {
    std::fprintf(stderr, "%s (for scripts, use sym2asc)\n", why->c_str());
    return 1;
  }
  try {
    Terminal terminal;
    return RunProgram();
  } catch (const EndOfInput&) {
    return 0;  // the keyboard went away: files are closed, the terminal restored
  } catch (const Interrupted& i) {
    return 128 + i.signal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvolen: %s\n", e.what());
    return 1;
  }
}
