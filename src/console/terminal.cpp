#include "console/terminal.hpp"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "console/glyphs.hpp"
#include "video/cp437.hpp"

namespace tarvolen {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
// Written to by the signal handlers so that a wait in poll() always wakes,
// even when the signal comes just before the wait begins.
int g_wake[2] = {-1, -1};

void wake() {
  if (g_wake[1] >= 0) {
    const int saved = errno;
    const char b = 1;
    ssize_t ignored = write(g_wake[1], &b, 1);
    (void)ignored;
    errno = saved;
  }
}

extern "C" void on_signal(int sig) {
  if (g_signal == 0) g_signal = sig;
  wake();
}
extern "C" void on_winch(int) {
  g_resized = 1;
  wake();
}

void drain_wake() {
  char buf[64];
  while (read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll() wakes up
  sigaction(sig, &sa, nullptr);
}

bool window_size(int& cols, int& rows) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

// Takes the user's locale for characters and tells whether it is UTF-8.
bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

short curses_color(int pc) { return static_cast<short>(PcColorToAnsi(pc)); }

constexpr auto kPresentEvery = std::chrono::milliseconds(15);

}  // namespace

std::optional<std::string> Terminal::check(const char* program) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return std::string(program) +
           ": standard input and output must be a terminal";
  // The screen is drawn by placing the cursor: a terminal that cannot is
  // refused before anything is sent to it.
  const char* term = std::getenv("TERM");
  int err = 0;
  if (term == nullptr || *term == '\0' || setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    return std::string(program) + ": unknown terminal type (TERM=" + (term ? term : "") +
           "); a full-screen terminal such as xterm is required";
  const auto has = [](const char* cap) {
    const char* s = tigetstr(cap);
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
  };
  const bool able = has("cup") && has("clear");
  del_curterm(cur_term);
  if (!able)
    return std::string(program) + ": the terminal (TERM=" + term +
           ") cannot place the cursor or clear the screen; a full-screen terminal such as "
           "xterm is required";
  int cols = 0, rows = 0;
  if (window_size(cols, rows) && (cols < kCols || rows < kRows))
    return std::string(program) + ": the terminal is " + std::to_string(cols) + "x" +
           std::to_string(rows) + "; at least 80x25 is required";
  return std::nullopt;
}

Terminal::Terminal()
    : decoder_([this](int code) { keys_.push_back({code, decoder_.text()}); }, LocaleIsUtf8()),
      utf8_(LocaleIsUtf8()) {
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr)
    throw std::runtime_error("cannot use this terminal (TERM=" +
                             std::string(getenv("TERM") ? getenv("TERM") : "") + ")");
  active_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // NO_COLOR (set and not empty): monochrome, as on a terminal without
  // colours.
  const char* no_color = std::getenv("NO_COLOR");
  has_colors_ = (no_color == nullptr || *no_color == '\0') && has_colors();
  if (has_colors_) {
    start_color();
    colors16_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    if (colors16_) {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    curses_color(fg), curses_color(bg));
    }
    // Eight colours: 64 combinations, but pair 0 is the terminal's own
    // colours (the margins, the too-small notice) and stays so; the pairs
    // are made as the screen first uses their colours.
    pairs_.fill(0);
  }
  if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  install(SIGINT, on_signal);
  install(SIGTERM, on_signal);
  install(SIGHUP, on_signal);
  install(SIGQUIT, on_signal);
  install(SIGWINCH, on_winch);
  // Back from a suspension (Ctrl-Z, then fg): the window may have changed
  // meanwhile, when the shell, not this program, had the terminal.
  install(SIGCONT, on_winch);
  signal(SIGPIPE, SIG_IGN);
  int cols = 0, rows = 0;
  if (window_size(cols, rows)) place(cols, rows);
  SetScreenObserver(this);
  SetKeySource(this);
  front_valid_ = false;
  dirty_ = true;
  d_c1_ = 0, d_r1_ = 0, d_c2_ = kCols - 1, d_r2_ = kRows - 1;
  present();
}

Terminal::~Terminal() { shutdown(); }

void Terminal::shutdown() {
  if (!active_) return;
  SetScreenObserver(nullptr);
  SetKeySource(nullptr);
  // Show the last screen before giving the terminal back.
  const int sig = g_signal;
  g_signal = 0;
  present();
  g_signal = sig;
  curs_set(1);
  endwin();
  // endwin() leaves the cursor at the bottom; without an alternate screen
  // to go back from, the cleared screen is shown with it at the top left.
  const char* smcup = tigetstr(const_cast<char*>("smcup"));
  const char* clear = tigetstr(const_cast<char*>("clear"));
  if (end_cleared_ && (smcup == nullptr || smcup == reinterpret_cast<char*>(-1) || *smcup == '\0') &&
      clear != nullptr && clear != reinterpret_cast<char*>(-1)) {
    putp(clear);
    std::fflush(stdout);
  }
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  active_ = false;
}

int Terminal::pair_for(std::uint8_t attr) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (colors16_) return 1 + bg * 16 + fg;
  short& p = pairs_[static_cast<std::size_t>(bg * 8 + (fg & 7))];
  if (p == 0 && next_pair_ < COLOR_PAIRS) {
    p = static_cast<short>(next_pair_++);
    init_pair(p, curses_color(fg & 7), curses_color(bg));
  }
  return p;
}

void Terminal::draw_cell(int col, int row) {
  const std::uint8_t ch = Screen()[CellOffset(col, row)];
  const std::uint8_t attr = Screen()[CellOffset(col, row) + 1];
  attr_t a = A_NORMAL;
  if ((attr & 0x08) && !colors16_) a |= A_BOLD;
  if (attr & 0x80) a |= A_BLINK;
  const short pair = has_colors_ ? static_cast<short>(pair_for(attr)) : 0;
  if (!has_colors_) {
    // Monochrome: a light background shows reversed, a blue foreground
    // underlined (as on a monochrome PC display), high intensity bold.
    if ((attr & 0x70) >= 0x40) a |= A_REVERSE;
    if ((attr & 0x07) == 1) a |= A_UNDERLINE;
  }
  const int y = row + off_row_, x = col + off_col_;
  if (utf8_) {
    wchar_t w[2] = {static_cast<wchar_t>(kCp437[ch]), 0};
    cchar_t cc;
    setcchar(&cc, w, a, pair, nullptr);
    mvadd_wch(y, x, &cc);
  } else {
    mvaddch(y, x, Cp437Fallback(ch) | a | COLOR_PAIR(pair));
  }
}

void Terminal::present() {
  if (!active_) return;
  last_present_ = std::chrono::steady_clock::now();
  if (too_small_) return;
  if (dirty_) {
    const ScreenImage& s = Screen();
    for (int r = d_r1_; r <= d_r2_; ++r)
      for (int c = d_c1_; c <= d_c2_; ++c) {
        const std::size_t i = CellOffset(c, r);
        if (!front_valid_ || s[i] != front_[i] || s[i + 1] != front_[i + 1]) {
          draw_cell(c, r);
          front_[i] = s[i];
          front_[i + 1] = s[i + 1];
        }
      }
    front_valid_ = true;
    dirty_ = false;
    d_c2_ = d_r2_ = -1;
  }
  const CursorPos p = GetCursorPos();
  move(p.row + off_row_, p.col + off_col_);
  wnoutrefresh(stdscr);
  doupdate();
  // The cursor's shape last, once the cells are out.
  curs_set(CursorVisible() ? 1 : 0);
  cursor_dirty_ = false;
}

void Terminal::cells_changed(int c1, int r1, int c2, int r2) {
  if (!dirty_) {
    d_c1_ = c1, d_r1_ = r1, d_c2_ = c2, d_r2_ = r2;
    dirty_ = true;
  } else {
    d_c1_ = std::min(d_c1_, c1), d_r1_ = std::min(d_r1_, r1);
    d_c2_ = std::max(d_c2_, c2), d_r2_ = std::max(d_r2_, r2);
  }
  // A conversion changes the spinner cell for every entry: the clock and
  // the signals are looked at every 256th change only (a few microseconds
  // apart). Key waits, pauses and the reader's progress calls show the
  // rest.
  if ((++changes_ & 255) == 0) idle();
}

void Terminal::cursor_changed() { cursor_dirty_ = true; }

void Terminal::check_signals() {
  if (g_signal != 0 && active_) {
    const int sig = g_signal;
    if (sig == SIGHUP) throw EndOfInput{};
    throw Interrupted{sig};
  }
}

void Terminal::handle_resize() {
  if (!g_resized) return;
  g_resized = 0;
  int cols = 0, rows = 0;
  if (!window_size(cols, rows)) return;
  resizeterm(rows, cols);
  place(cols, rows);
  clear();
  if (too_small_) {
    const std::string msg = "Terminal too small: " + std::to_string(cols) + "x" + std::to_string(rows) +
                            ", " + std::to_string(kCols) + "x" + std::to_string(kRows) + " needed";
    attrset(A_NORMAL);
    mvaddnstr(0, 0, msg.c_str(), cols);
    wnoutrefresh(stdscr);
    doupdate();
    curs_set(0);  // nothing to type into meanwhile
    return;
  }
  // Redraw everything from the grid.
  front_valid_ = false;
  dirty_ = true;
  d_c1_ = 0, d_r1_ = 0, d_c2_ = kCols - 1, d_r2_ = kRows - 1;
  present();
}

void Terminal::check_hangup() {
  // A terminal that went away without a SIGHUP reaching this program (its
  // other side closed): the same end as a hang-up. Looked at ten times a
  // second.
  const auto now = std::chrono::steady_clock::now();
  if (now - last_hangup_check_ < std::chrono::milliseconds(100)) return;
  last_hangup_check_ = now;
  struct pollfd pfd[2] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}};
  if (poll(pfd, 2, 0) > 0 && ((pfd[0].revents | pfd[1].revents) & (POLLHUP | POLLERR | POLLNVAL)))
    throw EndOfInput{};
}

void Terminal::idle() {
  check_signals();
  check_hangup();
  if (g_resized) handle_resize();
  if ((dirty_ || cursor_dirty_) && std::chrono::steady_clock::now() - last_present_ >= kPresentEvery)
    present();
}

// Waits up to timeout_ms (-1: no limit) for input and decodes it. False on
// a timeout or an interruption.
bool Terminal::read_input(int timeout_ms) {
  struct pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int n = poll(pfd, g_wake[0] >= 0 ? 2 : 1, timeout_ms);
  if (n <= 0) return false;  // EINTR or time-out: the caller looks at the signals
  if (g_wake[0] >= 0 && (pfd[1].revents & POLLIN)) drain_wake();
  if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  char buf[256];
  const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (got <= 0) throw EndOfInput{};
  decoder_.feed(buf, static_cast<std::size_t>(got));
  return true;
}

int Terminal::next_key() {
  present();
  for (;;) {
    check_signals();
    handle_resize();
    // Keys typed while the window is too small to show the screen wait in
    // the stream, as typed-ahead keys do, until it can be seen again.
    if (!keys_.empty() && !too_small_) {
      const int k = keys_.front().code;
      last_text_ = std::move(keys_.front().text);
      keys_.pop_front();
      return k;
    }
    if (decoder_.pending()) {
      if (!read_input(25)) {
        if (g_signal == 0 && !g_resized) decoder_.expire();
      }
    } else {
      read_input(-1);
    }
  }
}

void Terminal::place(int cols, int rows) {
  too_small_ = cols < kCols || rows < kRows;
  // A larger window shows the screen in its middle.
  off_col_ = too_small_ ? 0 : (cols - kCols) / 2;
  off_row_ = too_small_ ? 0 : (rows - kRows) / 2;
}

void Terminal::discard_typeahead() {
  // Whatever the terminal has sent so far, then what was decoded of it.
  while (read_input(0)) {
  }
  decoder_.expire();
  keys_.clear();
}

void Terminal::pause(int ms) {
  present();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    check_signals();
    handle_resize();
    // The time runs out whether the screen can be seen or not: the work
    // goes on, and the screen is drawn at its size once the window grows.
    // Keys typed meanwhile stay in the terminal for the next key read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    struct pollfd pfd {g_wake[0], POLLIN, 0};
    if (poll(&pfd, g_wake[0] >= 0 ? 1 : 0, static_cast<int>(left)) > 0) drain_wake();
  }
}

}  // namespace tarvolen
