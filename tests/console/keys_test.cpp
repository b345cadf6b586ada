#include "console/keys.hpp"

#include <gtest/gtest.h>

#include "console/glyphs.hpp"
#include "support/screen_text.hpp"
#include "video/cp437.hpp"

using namespace tarvolen;
using testing_support::Cp437Utf8;

namespace {

// Without expire a lone Esc would stay undecided, since it may also begin a sequence or an Alt
// key.
std::vector<int> decode(const std::string& bytes, bool utf8 = true) {
  std::vector<int> out;
  KeyDecoder d([&](int c) { out.push_back(c); }, utf8);
  d.feed(bytes);
  d.expire();
  return out;
}

}  // namespace

TEST(KeyDecoder, TerminalSequencesBecomePcCodes) {
  // Some literals are split, as in "\x1b" "a", because a hex escape would take the following 'a'
  // or digit as part of itself. An unknown sequence is swallowed whole and gives 0, 0, so the 'x'
  // after it is still read as a key of its own. A UTF-8 lead byte without its continuation is
  // dropped, but the letter after it is kept.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"letters and digits", "a1Z", {'a', '1', 'Z'}},
      {"Enter as CR", "\r", {13}},
      {"Enter as LF", "\n", {13}},
      {"Backspace as DEL", "\x7f", {8}},
      {"Backspace as BS", "\b", {8}},
      {"Tab", "\t", {9}},
      {"lone Esc", "\x1b", {27}},
      {"Esc twice", "\x1b\x1b", {27, 27}},
      {"Up Down Right Left (CSI)", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"arrows in application mode (SS3)", "\x1bOA\x1bOD", {0, 72, 0, 75}},
      {"Home End", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", {0, 71, 0, 79, 0, 71, 0, 79, 0, 71}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1-F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1 F5 F10 F11 F12", "\x1b[11~\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
       {0, 59, 0, 63, 0, 68, 0, 133, 0, 134}},
      {"Linux console F1 F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      {"modified arrow keeps the key", "\x1b[1;5A", {0, 72}},
      {"Alt+N", "\x1bn", {0, 49}},
      {"Alt+Q Alt+A Alt+Z Alt+M", "\x1bq\x1b" "a\x1bz\x1bm", {0, 16, 0, 30, 0, 44, 0, 50}},
      {"Alt+1 Alt+0", "\x1b" "1\x1b" "0", {0, 120, 0, 129}},
      {"unknown sequence is still a key", "\x1b[99~x", {0, 0, 'x'}},
      {"Shift+Tab", "\x1b[Z", {0, 15}},
      {"UTF-8 e-acute", "\xc3\xa9", {130}},
      {"UTF-8 box drawing", "\xe2\x95\x94", {201}},
      {"UTF-8 without a code page 437 code", "\xe2\x82\xac" "a", {kNoGlyph, 'a'}},
      {"broken UTF-8", "\xc3" "a", {'a'}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, BytesArrivingOneByOneDecodeAlike) {
  std::vector<int> out;
  KeyDecoder d([&](int c) { out.push_back(c); });
  // No expire here: the last sequence must complete on its own final byte, which leaves nothing
  // pending.
  for (char b : std::string("\x1b[24~\xc3\xa9\x1bOA")) d.feed(&b, 1);
  EXPECT_EQ(out, (std::vector<int>{0, 134, 130, 0, 72}));
  EXPECT_FALSE(d.pending());
}

// With utf8 false a single byte is a whole character: 0xE9 is e-acute, code 130 on the PC.
TEST(KeyDecoder, Latin1InANonUtf8Locale) {
  EXPECT_EQ(decode("\xe9", false), std::vector<int>{130});
  EXPECT_EQ(decode("\xa4", false), std::vector<int>{kNoGlyph});  // currency sign
}

TEST(KeyDecoder, EachCharacterKeepsTheBytesTheTerminalSent) {
  std::vector<std::string> texts;
  // text() is read inside the callback, while it belongs to the code being delivered. The arrow
  // calls back twice, for 0 and 72, with an empty text each time; the euro sign keeps its three
  // bytes though it has no PC code.
  KeyDecoder d([&](int) { texts.push_back(d.text()); });
  d.feed(std::string("n\xc3\xa9\xe2\x82\xac\x1b[A\r"));
  EXPECT_EQ(texts, (std::vector<std::string>{"n", "\xc3\xa9", "\xe2\x82\xac", "", "", "\r"}));
  std::vector<std::string> latin1;
  KeyDecoder l([&](int) { latin1.push_back(l.text()); }, false);
  l.feed(std::string("\xe9"));
  EXPECT_EQ(latin1, std::vector<std::string>{"\xe9"});
}

TEST(CodePage437, SpotChecks) {
  const struct { int code; const char* utf8; } rows[] = {
      {0, " "}, {1, "☺"}, {3, "♥"}, {10, "◙"}, {27, "←"}, {32, " "}, {65, "A"}, {126, "~"},
      {127, "⌂"}, {128, "Ç"}, {130, "é"}, {176, "░"}, {177, "▒"}, {178, "▓"}, {179, "│"},
      {180, "┤"}, {185, "╣"}, {186, "║"}, {187, "╗"}, {188, "╝"}, {191, "┐"}, {192, "└"},
      {195, "├"}, {196, "─"}, {200, "╚"}, {201, "╔"}, {204, "╠"}, {205, "═"}, {217, "┘"},
      {218, "┌"}, {219, "█"}, {220, "▄"}, {221, "▌"}, {222, "▐"}, {223, "▀"}, {225, "ß"},
      {254, "■"}, {255, "\u00a0"},
  };
  for (const auto& r : rows) EXPECT_EQ(Cp437Utf8(static_cast<std::uint8_t>(r.code)), r.utf8) << r.code;
  // Every code shows as a printable character, never a control byte.
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(kCp437[i], 0x20u) << i;
    // 0x7F to 0x9F are DEL and the C1 controls.
    EXPECT_FALSE(kCp437[i] >= 0x7F && kCp437[i] < 0xA0) << i;
    // The way back is checked from 32 up only: codes 0 and 32 both show as a blank, and a blank
    // can map back to just one of them.
    if (i >= 32) {
      EXPECT_EQ(UnicodeToCp437(kCp437[i]), i) << i;
    }
  }
}

// Red and blue swap places, bits 0 and 2, while green and the bright bit stay: 1 becomes 4, 6
// becomes 3 and 9 becomes 12.
TEST(Colours, PcColoursMapToTerminalColours) {
  const int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcColorToAnsi(pc), want[pc]) << pc;
}

TEST(Glyphs, AsciiStandInsArePrintable) {
  for (int i = 0; i < 256; ++i) {
    const char c = Cp437Ascii(static_cast<std::uint8_t>(i));
    if (c != 0) {
      EXPECT_GE(static_cast<unsigned char>(c), 32) << i;
      EXPECT_LT(static_cast<unsigned char>(c), 127) << i;
    } else {
      EXPECT_TRUE(i >= 179 && i <= 218) << i;
    }
  }
  EXPECT_EQ(Cp437Ascii('A'), 'A');
  EXPECT_EQ(Cp437Ascii(130), 'e');
}
