// Runs a program in a pseudo-terminal under a terminal emulator (libvterm)
// and reads back what a user would see: each cell's character and colours.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct TermCell {
  std::string text;  // the glyph as UTF-8 (" " for an empty cell)
  int fg = -1;       // palette index, -1 the default colour
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

class PtyTerm {
 public:
  explicit PtyTerm(int cols = 80, int rows = 25);
  ~PtyTerm();
  PtyTerm(const PtyTerm&) = delete;
  PtyTerm& operator=(const PtyTerm&) = delete;

  // Starts argv[0] with the arguments, in `cwd`, with TERM=xterm-256color
  // and a UTF-8 locale unless `env` says otherwise ("NAME=value" entries).
  void start(const std::vector<std::string>& argv, const std::string& cwd = ".",
             const std::vector<std::string>& env = {});
  void send(const std::string& bytes);
  // Reads the program's output until `done` holds or the deadline passes.
  bool wait_for(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits until `text` appears on row `row` (anywhere when row is -1).
  bool wait_text(const std::string& text, int row = -1,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10));

  TermCell cell(int col, int row);
  std::string row_text(int row);
  std::string screen_text();  // all rows joined by '\n'

  bool cursor_visible() const { return cursor_visible_; }
  // The cursor's column and row, from 0.
  std::pair<int, int> cursor() const;
  bool altscreen() const { return altscreen_; }
  const std::string& output() const { return output_; }  // every byte the program wrote

  void resize(int cols, int rows);
  void signal(int sig);
  // Closes the terminal's master side: the program sees a hang-up.
  void hangup();
  // Waits for the program to end: its exit status, or 128 + the signal
  // that killed it; -1 when it did not end in time.
  int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  pid_t pid() const { return pid_; }

  // The emulator's property callback (cursor visibility, alternate screen).
  static int settermprop(int prop, void* val, void* user);

 private:
  void pump(int timeout_ms);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int cols_, rows_;
  bool cursor_visible_ = true;
  bool altscreen_ = false;
  std::string output_;
};

}  // namespace testing_support
