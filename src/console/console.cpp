/*
 * Provides text-mode console calls over a replaceable key source and a screen buffer. Keys, pauses
 * and idling all go through g_source, so SetKeySource comes before any input. Output writes cells
 * at the shared cursor and reports each changed cell. KeyboardStream adds line-wise input on top:
 * fill echoes and edits one line until Enter, then puts it in buffered_, from which ReadWord,
 * ReadLine, ReadChar and skip_line take characters. What one of them leaves there, the next one
 * gets.
 */
#include "console/console.hpp"

#include <charconv>
#include <vector>

#include "console/keys.hpp"
#include "video/cp437.hpp"
#include "video/screen.hpp"

namespace tarvolen {
namespace {

KeySource* g_source = nullptr;
// Used by ClrScr alone; PutChar does not apply it to the cells it writes.
std::uint8_t g_text_attr = 7;

// Screen pauses (the exploding window) go through the key source too.
class SourcePause final : public PauseService {
 public:
  void pause(int ms) override { Delay(ms); }
} g_pause;

// In the last cell of the last row the cursor stays where it is: nothing scrolls, and the next
// character overwrites that cell.
void advance_cursor() {
  CursorPos p = GetCursorPos();
  if (p.col < kCols - 1) {
    SetCursorPos(p.col + 1, p.row);
  } else if (p.row < kRows - 1) {
    SetCursorPos(0, p.row + 1);
  }
}

void retreat_cursor() {
  CursorPos p = GetCursorPos();
  if (p.col > 0) {
    SetCursorPos(p.col - 1, p.row);
  } else if (p.row > 0) {
    SetCursorPos(kCols - 1, p.row - 1);
  }
}

void put_at_cursor(std::uint8_t ch) {
  const CursorPos p = GetCursorPos();
  Screen()[CellOffset(p.col, p.row)] = ch;
  NotifyScreenChanged(p.col, p.row, p.col, p.row);
}

}  // namespace

// The pointer is kept, not owned, so the source must outlive its use here. With null, GetKey
// throws EndOfInput, and Delay and Idle return at once.
void SetKeySource(KeySource* source) {
  g_source = source;
  SetPauseService(source ? &g_pause : nullptr);
}

int GetKey() {
  const int k = g_source ? g_source->next_key() : -1;
  if (k < 0) throw EndOfInput{};
  return k;
}

void Delay(int ms) {
  if (g_source) g_source->pause(ms);
}

void Idle() {
  if (g_source) g_source->idle();
}

void DiscardTypeahead() {
  if (g_source) g_source->discard_typeahead();
}

std::string ScreenText(std::string_view text) {
  if (!g_source || !g_source->utf8()) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. 0xc0, 0xc1 and 0xf5 upwards cannot start a UTF-8 character,
    // so they get length 1 and pass through as single bytes, as do stray continuation bytes.
    const std::size_t len = b >= 0xf0 && b < 0xf5 ? 4 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 1;
    bool valid = len > 1 && i + len <= text.size();
    for (std::size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    if (!valid) {
      out += text[i++];  // ASCII, or a byte that starts no character: its own glyph
      continue;
    }
    // The lead byte's payload bits come first, then six from each continuation byte: C3 A9 gives
    // 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const int code = UnicodeToCp437(cp);
    out += static_cast<char>(code >= 0 ? code : kNoGlyph);
    i += len;
  }
  return out;
}

// Callers count from 1 and the cursor from 0, so GotoXY(1, 1) is the top left cell.
void GotoXY(int col, int row) { SetCursorPos(col - 1, row - 1); }

void SetCursorType(int type) {
  if (type == 0) {
    SetCurrentCursor(0x20, 0);
  } else {
    SetCurrentCursor(6, 7);
  }
}

void TextAttr(std::uint8_t attr) { g_text_attr = attr; }

void ClrScr() {
  ScrClear(0, 0, kCols - 1, kRows - 1, g_text_attr);
  SetCursorPos(0, 0);
}

// Control codes get no special treatment: a newline byte is stored as a glyph like any other and
// moves the cursor one cell.
void PutChar(std::uint8_t ch) {
  put_at_cursor(ch);
  advance_cursor();
}

void PutNumber(long long value) {
  // The longest value, the lowest 64-bit number, takes 20 characters with its sign, so to_chars
  // has room enough.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (const char* p = buf; p < res.ptr; ++p) PutChar(static_cast<std::uint8_t>(*p));
}

// Returns true when buffered_ holds at least one character, and waits for keys only when it is
// empty. False means that the input ended with nothing typed, or that an earlier read failed.
bool KeyboardStream::fill() {
  if (!buffered_.empty()) return true;
  if (failed_) return false;
  // Collect one line, echoing it, until Enter. In a field, the line's last
  // characters are shown in it, the cursor after them, and nothing is
  // drawn past its end.
  std::vector<std::string> line;
  std::vector<std::uint8_t> glyphs;  // the line's characters as shown
  const int field = field_;
  field_ = 0;  // for this line only
  const CursorPos start = GetCursorPos();
  const auto redraw = [&] {
    const std::size_t room = static_cast<std::size_t>(field - 1);
    // One cell is held back for the cursor. With a field of 10 and 12 glyphs, room is 9 and first
    // is 3: glyphs 3 to 11 fill nine cells, the tenth is blank and the cursor stands on it.
    const std::size_t first = glyphs.size() > room ? glyphs.size() - room : 0;
    SetCursorPos(start.col, start.row);
    for (int i = 0; i < field; ++i) {
      const std::size_t k = first + static_cast<std::size_t>(i);
      put_at_cursor(k < glyphs.size() ? glyphs[k] : ' ');
      advance_cursor();
    }
    SetCursorPos(start.col + static_cast<int>(glyphs.size() - first), start.row);
  };
  for (;;) {
    const int k = g_source ? g_source->next_key() : -1;
    if (k < 0) {
      // The input ended: what was typed so far is still delivered.
      if (line.empty()) return false;
      break;
    }
    if (k == kKeyExtended) {
      // An extended key has no place in a typed line: drop its scan code.
      if (g_source->next_key() < 0 && line.empty()) return false;
      continue;
    }
    if (k == kKeyEnter) {
      line.emplace_back("\n");
      break;
    }
    if (k == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        // glyphs is filled only for a field wider than 1, so only then is there an entry to
        // remove; otherwise the one echoed cell is blanked.
        if (field > 1) {
          glyphs.pop_back();
          redraw();
        } else {
          retreat_cursor();
          put_at_cursor(' ');
        }
      }
      continue;
    }
    if (k == kKeyEsc) continue;
    // Enter and Backspace are handled above this limit, so a full line can still be ended or
    // shortened.
    if (line.size() >= kMaxLine) continue;
    // The line keeps the key's text, which may be several bytes, as one element, so a Backspace
    // removes a whole character. The screen gets the key code k instead.
    std::string text = g_source->key_text();
    if (text.empty()) text.assign(1, static_cast<char>(k));
    line.push_back(std::move(text));
    if (field > 1) {
      glyphs.push_back(static_cast<std::uint8_t>(k));
      redraw();
    } else {
      PutChar(static_cast<std::uint8_t>(k));
    }
  }
  for (auto& c : line) buffered_.push_back(std::move(c));
  return true;
}

namespace {

bool is_blank(const std::string& c) {
  return c.size() == 1 && (c[0] == ' ' || c[0] == '\t' || c[0] == '\n' || c[0] == '\r' ||
                           c[0] == '\v' || c[0] == '\f');
}

}  // namespace

// Skips leading blanks, asking for further lines if need be, and leaves the blank after the word
// in buffered_. After "ab" and Enter the "\n" is still there, so a ReadLine up to "\n" would
// return an empty line unless skip_line runs first.
bool KeyboardStream::ReadWord(std::string& word) {
  word.clear();
  if (failed_) return false;
  for (;;) {
    if (!fill()) {
      failed_ = true;
      return false;
    }
    if (!is_blank(buffered_.front())) break;
    buffered_.pop_front();
  }
  for (;;) {
    if (buffered_.empty() && !fill()) break;  // the input ended after the word
    if (is_blank(buffered_.front())) break;
    word += buffered_.front();
    buffered_.pop_front();
  }
  return true;
}

// Takes at most n - 1 characters, counted as typed and not in bytes, and leaves delim in
// buffered_. An n of 0 counts as a failure and sets failed_.
bool KeyboardStream::ReadLine(std::string& line, std::size_t n, char delim) {
  line.clear();
  if (failed_ || n == 0) {
    failed_ = true;
    return false;
  }
  if (!fill()) {
    failed_ = true;
    return false;
  }
  for (std::size_t taken = 0; taken + 1 < n; ++taken) {
    if (buffered_.empty() && !fill()) break;
    if (buffered_.front() == std::string_view(&delim, 1)) break;
    line += buffered_.front();
    buffered_.pop_front();
  }
  return true;
}

// Drops only what is already buffered, up to and including the first "\n"; it does not call fill,
// so it cannot wait for a key.
void KeyboardStream::skip_line() {
  while (!buffered_.empty()) {
    const bool end = buffered_.front() == "\n";
    buffered_.pop_front();
    if (end) return;
  }
}

// Blanks are not skipped: Enter arrives as '\n'.
bool KeyboardStream::ReadChar(char& ch) {
  if (failed_ || !fill()) {
    failed_ = true;
    return false;
  }
  ch = buffered_.front()[0];
  buffered_.pop_front();
  return true;
}

// One stream serves every caller, so the rest of a typed line carries over from one prompt to the
// next.
KeyboardStream& Keyboard() {
  static KeyboardStream stream;
  return stream;
}

}  // namespace tarvolen
