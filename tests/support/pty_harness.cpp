/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm screen that tests can
 * query. Output is read in one place, pump(), which appends the raw bytes to the log and then
 * parses them, so new output shows up only during calls that pump: waiting, hanging up, or sending
 * while the terminal is full. start() has to come before input or signals are sent. Replies and
 * property changes from the emulator come back through callbacks that hold pointers into the
 * object.
 */
#include "support/pty_harness.hpp"

#include <termios.h>

#include "video/cp437.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

int color_index(const VTermColor& c, bool fg) {
  // The default test comes first because a default colour in libvterm also carries an index or RGB
  // value, which would otherwise be reported as an explicit choice.
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // an RGB colour: not used by the programs under test
}

void output_cb(const char* s, size_t len, void* user) {
  // Answers of the emulator (to queries) go back to the program.
  auto* fd = static_cast<int*>(user);
  if (*fd >= 0) {
    ssize_t ignored = ::write(*fd, s, len);
    (void)ignored;
  }
}

int settermprop_cb(VTermProp prop, VTermValue* val, void* user);

}  // namespace

namespace {
int settermprop_cb(VTermProp prop, VTermValue* val, void* user) {
  return PtyTerm::settermprop(static_cast<int>(prop), val, user);
}
}  // namespace

int PtyTerm::settermprop(int prop, void* val, void* user) {
  auto* self = static_cast<PtyTerm*>(user);
  auto* v = static_cast<VTermValue*>(val);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->altscreen_ = v->boolean;
  return 1;
}

PtyTerm::PtyTerm(int cols, int rows) : cols_(cols), rows_(rows) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table, so it must outlive the constructor. All terminals
  // share it, and the user pointer tells them apart.
  static VTermScreenCallbacks cbs{};
  cbs.settermprop = settermprop_cb;
  vterm_screen_set_callbacks(screen_, &cbs, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Passing the address of master_, not its value, lets output_cb see the descriptor that start()
  // opens later and the -1 that hangup() leaves.
  vterm_output_set_callback(vt_, output_cb, &master_);
}

PtyTerm::~PtyTerm() {
  // A negative status_ means wait_exit() has not reaped the child. Once reaped, its number may
  // belong to another process and must not be killed.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

void PtyTerm::start(const std::vector<std::string>& argv, const std::string& cwd,
                    const std::vector<std::string>& env) {
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols_);
  ws.ws_row = static_cast<unsigned short>(rows_);
  // The size is set at creation, so the program's first size query already matches the emulator.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    // Ctrl-C must not discard output the harness has not read yet (the
    // tty's flush on an interrupt): what the program wrote is what is checked.
    struct termios tio {};
    if (::tcgetattr(STDIN_FILENO, &tio) == 0) {
      tio.c_lflag |= NOFLSH;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // These two outrank LANG, so an inherited value would defeat the UTF-8 setting above.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    for (const auto& e : env) {
      // The first '=' splits the entry, so "A=b=c" sets A to "b=c". An entry without one removes
      // that variable.
      const auto eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search is done, and a relative argv[0] is resolved after the chdir to cwd.
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process. wait_exit()
    // then reports 127, or 126 for a failed chdir.
    _exit(127);
  }
  // pump() reads until nothing is left, which on a blocking descriptor would hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PtyTerm::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // A full terminal may mean the program is itself stuck writing, so its output is drained
        // before the retry.
        pump(5);
        continue;
      }
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void PtyTerm::pump(int timeout_ms) {
  if (master_ < 0) {
    // Sleeping keeps the wait loops from spinning once the master side is closed.
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  struct pollfd pfd {master_, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
  }
}

bool PtyTerm::wait_for(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    pump(10);
    // The condition is tested before the clock, so it is checked at least once even with a zero
    // deadline.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
  }
}

bool PtyTerm::wait_text(const std::string& text, int row, std::chrono::milliseconds deadline) {
  return wait_for(
      [&] {
        if (row >= 0) return row_text(row).find(text) != std::string::npos;
        return screen_text().find(text) != std::string::npos;
      },
      deadline);
}

TermCell PtyTerm::cell(int col, int row) {
  VTermScreenCell c{};
  VTermPos pos{row, col};
  vterm_screen_get_cell(screen_, pos, &c);
  TermCell out;
  // An unwritten cell holds 0 and becomes a space, which keeps later glyphs in place in
  // row_text().
  out.text = c.chars[0] ? tarvolen::Utf8(c.chars[0]) : " ";
  out.fg = color_index(c.fg, true);
  out.bg = color_index(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  out.underline = c.attrs.underline != 0;
  return out;
}

std::string PtyTerm::row_text(int row) {
  std::string s;
  for (int c = 0; c < cols_; ++c) s += cell(c, row).text;
  return s;
}

std::string PtyTerm::screen_text() {
  std::string s;
  for (int r = 0; r < rows_; ++r) s += row_text(r) + "\n";
  return s;
}

std::pair<int, int> PtyTerm::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col, pos.row};
}

void PtyTerm::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  // The emulator is resized before the ioctl, whose SIGWINCH makes the program redraw for the new
  // size.
  vterm_set_size(vt_, rows, cols);
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyTerm::signal(int sig) { ::kill(pid_, sig); }

void PtyTerm::hangup() {
  // Output still waiting is taken now, since it cannot be read after the close.
  pump(0);
  ::close(master_);
  master_ = -1;
}

int PtyTerm::wait_exit(std::chrono::milliseconds deadline) {
  // A child can be reaped only once, so later calls return the stored status.
  if (status_ >= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // The program's last output may still sit in the terminal after its exit.
      pump(0);
      // A program killed by SIGTERM (15), for example, gives 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    pump(10);
  }
}

}  // namespace testing_support
