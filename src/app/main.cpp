#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <exception>

#include "app/shell.hpp"
#include "console/console.hpp"
#include "console/terminal.hpp"

namespace {

constexpr const char* kUsage = "usage: tarvolen [--help | --version]";

constexpr const char* kHelp =
    "usage: tarvolen [--help | --version]\n"
    "\n"
    "The full-screen Symbolics -> 3D Studio conversion program: choose\n"
    "\"1. File Conversion\", type the name of a Symbolics file, and every POLYHEDRON\n"
    "body becomes a tri-mesh object in a 3D Studio ASCII scene file (.asc) in the\n"
    "current directory. It needs a terminal of at least 80x25 that can place the\n"
    "cursor; a non-empty NO_COLOR draws it in monochrome. For scripts, use sym2asc.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

// Prints `text`; 1 when standard output cannot be written.
int Print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tarvolen: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// An argument on its way to the terminal: control bytes as \xHH.
std::string Escaped(const char* arg) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char* p = arg; *p; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvolen;
  if (argc > 1) {
    const std::string a = argv[1];
    const bool known = a == "--help" || a == "-h" || a == "--version" || a == "-V";
    if (argc == 2 && (a == "--help" || a == "-h")) return Print(kHelp);
    if (argc == 2 && (a == "--version" || a == "-V")) return Print("tarvolen " TARVOLEN_VERSION "\n");
    // The first argument not understood is the one named.
    std::fprintf(stderr, "tarvolen: unexpected argument '%s'\n%s\nTry 'tarvolen --help' for more information.\n",
                 Escaped(known ? argv[2] : argv[1]).c_str(), kUsage);
    return 2;
  }
  if (auto why = Terminal::check("tarvolen")) {
    std::fprintf(stderr, "%s (for scripts, use sym2asc)\n", why->c_str());
    return 1;
  }
  // A file-size limit is the write failure of the file that meets it,
  // shown with its reason; the program goes on.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    Terminal terminal;
    const int status = RunProgram();
    terminal.end_cleared();
    return status;
  } catch (const EndOfInput&) {
    return 0;  // the keyboard went away: files are closed, the terminal restored
  } catch (const Interrupted& i) {
    return 128 + i.signal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvolen: %s\n", e.what());
    return 1;
  }
}
