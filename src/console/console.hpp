// Console services: keys, pauses, the cursor, the text attribute and the
// echoing keyboard stream. Console positions are 1-based: column c, row r
// is screen cell (c - 1, r - 1).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tarvolen {

// The keyboard input has ended (the terminal hung up, standard input closed).
struct EndOfInput {};

// A signal asks the program to stop.
struct Interrupted {
  int signal;
};

// Where keys and time come from: the terminal in the program, a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key code 0-255, waiting for it; -1 when the input has ended.
  virtual int next_key() = 0;
  // Returns after `ms` milliseconds; keys typed meanwhile stay queued.
  virtual void pause(int ms) = 0;
  // Called now and then during long work (shows the screen, notices signals).
  virtual void idle() {}
  // The bytes the terminal sent for the key next_key() gave last, in the
  // terminal's encoding; empty when the key's code stands for itself.
  virtual std::string key_text() { return {}; }
  // True when typed text is UTF-8 (the terminal's locale).
  virtual bool utf8() const { return false; }
  // Drops every key typed and not yet read.
  virtual void discard_typeahead() {}
};

// Installs the source of keys and time (also used for the screen's pauses).
void SetKeySource(KeySource* source);

// Reads a key without echo: 0-255, an extended key as 0 then its scan code.
// Throws EndOfInput when the input has ended.
int GetKey();
// Pauses for `ms` milliseconds.
void Delay(int ms);
// Long work in progress: lets the display and signals be seen to.
void Idle();
// Drops every key typed and not yet read: the next GetKey() gives a key
// pressed after this call. A line the keyboard stream holds already stays
// there (it is read by the next prompt, never by a key wait).
void DiscardTypeahead();
// `text` typed at the keyboard (in the terminal's encoding) as code page 437
// glyphs for the screen; a character without a glyph shows as kNoGlyph,
// bytes that are no UTF-8 character as their own glyphs.
std::string ScreenText(std::string_view text);

// Places the cursor (1-based); a position off the screen is ignored.
void GotoXY(int col, int row);
// 0 hides the cursor, 2 gives the normal underline cursor (scan lines 6-7).
void SetCursorType(int type);
// The attribute of the next clear.
void TextAttr(std::uint8_t attr);
// Every cell blank in the text attribute; the cursor to column 1, row 1.
void ClrScr();
// Writes `value` in decimal at the cursor (a minus sign first when
// negative); the cells keep their attributes and the cursor advances.
void PutNumber(long long value);
// Writes one character at the cursor, keeping the cell's attribute.
void PutChar(std::uint8_t ch);

// The line-at-a-time, echoing keyboard stream. Typed characters are echoed
// at the cursor as code page 437 glyphs; Backspace takes back the last one;
// Enter ends the line. What is read is the text as typed, in the terminal's
// encoding (a character may be several bytes).
// At the end of the input, or after a failed read, the stream stays failed:
// reads take nothing and store an empty text.
class KeyboardStream {
 public:
  // Skips blanks, tabs and line ends, then takes the characters up to the
  // next white space, which stays in the stream.
  bool ReadWord(std::string& word);
  // Takes at most n - 1 characters (not bytes), stopping before `delim`,
  // which stays.
  // Skips nothing; an empty line gives an empty text and is no failure.
  bool ReadLine(std::string& line, std::size_t n, char delim = '\n');
  // Takes the next character, whatever it is.
  bool ReadChar(char& ch);

  // The next line typed is echoed in a field of `width` cells from the
  // cursor: text longer than the field scrolls within it (its last
  // characters shown), and nothing is drawn past its end. 0: no field, the
  // echo runs on.
  void set_field(int width) { field_ = width; }
  // Drops what is left of the line read last, its line end included: what
  // a prompt did not take is not an answer to the next one.
  void skip_line();

  bool failed() const { return failed_; }
  void clear() { failed_ = false; }
  // Drops what was typed and not yet read (tests).
  void reset() {
    buffered_.clear();
    failed_ = false;
  }

  // Longest line the console takes; further typing is ignored.
  static constexpr std::size_t kMaxLine = 1024;

 private:
  // Makes sure a character is buffered, reading a line if needed. False at
  // the end of the input.
  bool fill();
  // One entry per typed character, its bytes as typed.
  std::deque<std::string> buffered_;
  bool failed_ = false;
  int field_ = 0;
};

KeyboardStream& Keyboard();

}  // namespace tarvolen
