// The real terminal: shows the screen grid through ncurses and reads keys.
//
// A window larger than 80x25 shows the screen in its middle; one too small
// shows a notice with both sizes, and keys typed meanwhile are dropped.
// NO_COLOR draws in monochrome. Only changed cells are sent, at most about
// every 15 ms while the program works, and always before a key wait, a
// pause and the end. Ctrl-C,
// SIGTERM and a closed terminal unwind the program (Interrupted,
// EndOfInput) so that open files are closed; the terminal is restored on
// every way out.
#pragma once

#include <array>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "console/keys.hpp"
#include "video/screen.hpp"

namespace tarvolen {

class Terminal final : public ScreenObserver, public KeySource {
 public:
  // Why this terminal cannot be used (standard input or output not a
  // terminal, a terminal type unknown or unable to place the cursor and
  // clear the screen, smaller than 80x25), or nothing when it can.
  static std::optional<std::string> check(const char* program);

  // Takes over the terminal. Throws std::runtime_error when it cannot.
  Terminal();
  ~Terminal() override;  // restores the terminal
  Terminal(const Terminal&) = delete;
  // The program ended on a cleared screen: a terminal without an alternate
  // screen is left cleared, with the cursor at its top left (one with an
  // alternate screen shows the shell's screen again).
  void end_cleared() { end_cleared_ = true; }
  Terminal& operator=(const Terminal&) = delete;

  void cells_changed(int StartCol, int StartRow, int StopCol, int StopRow) override;
  void cursor_changed() override;

  int next_key() override;
  void pause(int ms) override;
  void idle() override;
  std::string key_text() override { return last_text_; }
  bool utf8() const override { return utf8_; }
  void discard_typeahead() override;

  // Sends what changed to the terminal now.
  void present();
  // Gives the terminal back (also done by the destructor).
  void shutdown();

 private:
  void check_signals();
  void handle_resize();
  // Takes the window's size: too small, or where the screen stands in it.
  void place(int cols, int rows);
  bool read_input(int timeout_ms);
  void draw_cell(int col, int row);
  int pair_for(std::uint8_t attr);
  // Ends like a hang-up when the terminal is gone (EndOfInput).
  void check_hangup();

  KeyDecoder decoder_;
  void* screen_ = nullptr;  // the curses SCREEN
  struct Key {
    int code;
    std::string text;  // as the terminal sent it
  };
  std::deque<Key> keys_;
  std::string last_text_;
  ScreenImage front_{};
  bool front_valid_ = false;
  bool dirty_ = false;
  int d_c1_ = 0, d_r1_ = 0, d_c2_ = -1, d_r2_ = -1;
  bool cursor_dirty_ = true;
  bool too_small_ = false;
  bool end_cleared_ = false;
  std::chrono::steady_clock::time_point last_hangup_check_{};
  int off_col_ = 0, off_row_ = 0;  // the screen's top-left cell in the window
  unsigned changes_ = 0;
  bool active_ = false;
  bool utf8_ = true;
  bool colors16_ = false;
  // Eight colours: the pair made for each background * 8 + foreground
  // (0: none yet), and the next free pair number.
  std::array<short, 64> pairs_{};
  int next_pair_ = 1;
  bool has_colors_ = false;
  std::chrono::steady_clock::time_point last_present_{};
};

}  // namespace tarvolen
