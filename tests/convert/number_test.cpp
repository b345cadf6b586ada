#include "convert/read/number.hpp"
#include "convert/read/number_fast.hpp"
#include "convert/pass/mesh_sink.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>

using namespace tarvolen;

namespace {

// The length comes from the formatter's return value, so the text needs no terminator. The
// formatter has filled buf by the time the string constructor copies from it, because arguments
// are evaluated before the constructor body runs.
std::string fmt(double v) {
  char buf[kCoordMax];
  return std::string(buf, format_coordinate(v, buf));
}
// The route straight from word to text; its reference elsewhere in these tests is
// fmt(coordinate_value(w)), which goes through the double.
std::string fmt_word(std::string_view w) {
  char buf[kCoordMax];
  return std::string(buf, format_coordinate_word(w, buf));
}

}  // namespace

TEST(CoordinateFormat, RoundsToTenDecimalsAndDropsTrailingZeros) {
  // Rounding can carry through the whole number: 0.99999999999 has eleven nines and becomes 1,
  // with the point dropped as well. The sign follows two rules: -0.0 is written "0", but a
  // negative value that rounds to zero, such as -1e-11, keeps its sign as "-0".
  const struct { double v; const char* text; } rows[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {100.0, "100"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.3333333333"},
      {2.0 / 3.0, "0.6666666667"},
      {3.14159265358979, "3.1415926536"},
      {0.99999999999, "1"},
      {-0.00001, "-0.00001"},
      {1.5e-10, "0.0000000001"},
      {6e-11, "0"},
      {-1e-11, "-0"},
  };
  for (const auto& r : rows) EXPECT_EQ(fmt(r.v), r.text) << r.v;
}

TEST(CoordinateFormat, LargeMagnitudesAreWrittenWithoutExponent) {
  EXPECT_EQ(fmt(123456789.0), "123456789");
  EXPECT_EQ(fmt(-1e20), "-100000000000000000000");
  EXPECT_EQ(fmt(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(fmt(-std::numeric_limits<double>::infinity()), "-inf");
}

// Reading stops at the first character that cannot extend the number, and a word with no number at
// its start counts as 0. An exponent needs at least one digit, so "1e+)" is 1 and "7e1e2" ends
// after 7e1, giving 70. Hexadecimal, "inf" and "nan" are not numbers here: "0x10" yields only its
// leading 0.
TEST(CoordinateValue, TakesTheLongestDecimalPrefix) {
  const struct { const char* word; double v; } rows[] = {
      {"0", 0.0},           {"1.5", 1.5},        {"-0.25))", -0.25}, {"0)", 0.0},
      {"1.5e2)", 150.0},    {"1.5E+2", 150.0},   {"2e-1", 0.2},      {"+3.5", 3.5},
      {".5", 0.5},          {"5.", 5.0},         {"-.5x", -0.5},     {"(1", 0.0},
      {"", 0.0},            {"abc", 0.0},        {"-", 0.0},         {".", 0.0},
      {"1e", 1.0},          {"1e+)", 1.0},       {"1.2.3", 1.2},     {"7e1e2", 70.0},
      {"0x10", 0.0},        {"inf", 0.0},        {"nan", 0.0},       {"1,5", 1.0},
  };
  // Compared without tolerance, so the result must be the very double the compiler makes of the
  // literal.
  for (const auto& r : rows) EXPECT_EQ(coordinate_value(r.word), r.v) << r.word;
  // Out of range is not an error: too large becomes infinity, too small becomes 0. The sign of
  // "-0" needs signbit, since -0.0 == 0.0 would pass an equality check either way.
  EXPECT_TRUE(std::isinf(coordinate_value("1e999")));
  EXPECT_EQ(coordinate_value("1e-999"), 0.0);
  EXPECT_TRUE(std::signbit(coordinate_value("-0")));
}

// Like coordinates, an index is the word's leading part, and 0 if there is none. Values outside 64
// bits stick at the nearest limit instead of wrapping: 9223372036854775808 is one past the maximum
// and reads as the maximum.
TEST(IndexValue, ReadsSignedDigitsAndSaturates) {
  const struct { const char* word; std::int64_t v; } rows[] = {
      {"1", 1},
      {"3)", 3},
      {"4))", 4},
      {"+7", 7},
      {"-2", -2},
      {"0", 0},
      {"", 0},
      {"x", 0},
      {"(1", 0},
      {"40000", 40000},
      {"32768", 32768},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
      {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-99999999999999999999999", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& r : rows) EXPECT_EQ(index_value(r.word), r.v) << r.word;
}

// Unlike index_value, this skips over other characters instead of stopping at them: "(12" gives
// "12" here, while index_value("(1") is 0. The result is text, and it is empty when the word has
// no digits.
TEST(CountDigits, KeepsOnlyDigitsInOrder) {
  EXPECT_EQ(count_digits("2)"), "2");
  EXPECT_EQ(count_digits("(12"), "12");
  EXPECT_EQ(count_digits("12)"), "12");
  EXPECT_EQ(count_digits("1,200"), "1200");
  EXPECT_EQ(count_digits("12,"), "12");
  EXPECT_EQ(count_digits(":faces"), "");
  EXPECT_EQ(count_digits("a1b2c3"), "123");
}

TEST(IntegerFormat, WritesDecimalWithSign) {
  // Exactly enough for the longest text, the minimum's sign and 19 digits; no terminator fits.
  char buf[20];
  const struct { std::int64_t v; const char* text; } rows[] = {
      {0, "0"}, {-1, "-1"}, {32767, "32767"}, {32768, "32768"}, {-32768, "-32768"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& r : rows) EXPECT_EQ(std::string(buf, format_integer(r.v, buf)), r.text);
}

TEST(IndexFormat, WordMinusOneMatchesValueMinusOne) {
  const char* words[] = {"1",    "2)",   "10",   "100",  "1000))", "+10", "0",   "00",
                         "010",  "-5",   "",     "x",    "(3",     "9",   "19",  "200)",
                         "9223372036854775807", "99999999999999999999", "1000000000000000000",
                         "100000000000000000",  "-9223372036854775808", "+"};
  const struct { const char* word; const char* text; } spot[] = {
      {"1", "0"}, {"10", "9"}, {"100)", "99"}, {"0", "-1"}, {"x", "-1"}, {"200", "199"}};
  char buf[24], want[24];
  for (const char* w : words) {
    const std::int64_t v = index_value(w);
    const std::size_t n = format_integer(v == std::numeric_limits<std::int64_t>::min() ? v : v - 1, want);
    EXPECT_EQ(std::string(buf, format_index_minus_one(w, buf)), std::string(want, n)) << w;
  }
  for (const auto& s : spot) EXPECT_EQ(std::string(buf, format_index_minus_one(s.word, buf)), s.text);
}

// The running line number's text at every count through a million and
// across the carry into its second 8-byte word (9 digits).
TEST(RunningNumber, TextAtEveryCountThroughEachCarry) {
  DecimalCounter counter;
  char buf[DecimalCounter::kMax];
  std::uint64_t i = 0;
  const auto check_to = [&](std::uint64_t to) {
    for (; i <= to; ++i, counter.increment())
      ASSERT_EQ(std::string(buf, counter.write(buf)), std::to_string(i));
  };
  check_to(1000100);
  // Counted up unchecked to the edges of the words (a few seconds at most).
  for (; i < 99999990; ++i) counter.increment();
  check_to(100000010);
}

// Inside a block, the index is formed in a register: the borrow across
// zeros, a power of ten losing a digit, and the 16-byte limit.
TEST(IndexFormat, PaddedPathCarriesTheBorrow) {
  const struct { const char* word; const char* text; } rows[] = {
      {"1", "0"},       {"10", "9"},        {"20", "19"},         {"1010", "1009"},
      {"100))", "99"},  {"12345)", "12344"}, {"0", "-1"},          {"07", "6"},
      {"1000000000000000", "999999999999999"}, {"9999999999999999", "9999999999999998"},
      {"10000000000000000", "9999999999999999"}, {"4x", "3"},
  };
  char block[64], out[24];
  for (const auto& r : rows) {
    std::memset(block, '0', sizeof block);  // digits after the word must not count
    std::memcpy(block, r.word, std::strlen(r.word));
    // The view ends with the word while the block goes on with zeros. If "1" were read beyond its
    // end it would be 10 or more, and the result could not be "0".
    EXPECT_EQ(std::string(out, format_index_minus_one(std::string_view(block, std::strlen(r.word)), out, true)),
              r.text) << r.word;
  }
}

TEST(CoordinateWordFormat, ShortcutMatchesTrickyValues) {
  // The sign of zero depends on the value, not the spelling: "-0.000" is zero and gives "0", while
  // "-0.00000000001" is a nonzero value rounded away and gives "-0". A large value is written as
  // its short digits filled up with zeros, so 1e99 is a 1 followed by zeros and not the exact
  // expansion of the nearest double.
  const struct { const char* word; const char* text; } rows[] = {
      {"0", "0"},          {"-0", "0"},           {"-0.000", "0"},       {"0.0)", "0"},
      {"1.50", "1.5"},     {"007.250", "7.25"},   {"+1.5", "1.5"},       {".5", "0.5"},
      {"5.", "5"},         {"-.5", "-0.5"},       {"99999.9999999999", "99999.9999999999"},
      {"0.3))", "0.3"},    {"-0.25))", "-0.25"},  {"1.5e2)", "150"},     {"abc", "0"},
      {"(1", "0"},         {"", "0"},             {"-", "0"},            {"1e", "1"},
      {"0.12345678906", "0.1234567891"},          {"-0.00000000001", "-0"},
      {"123456.5", "123456.5"},   {"1.234e-01", "0.1234"},    {"-5.95E+03)", "-5950"},
      {"5.0e-2", "0.05"},         {"2.5E-2", "0.025"},        {"1e5", "100000"},
      {"1e-10", "0.0000000001"},  {"1.5e-10", "0.0000000001"}, {"-0.0e5", "0"},
      {"12345.6e1", "123456"},    {"1e99", "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},                   {"0.00000000006", "0"}, {"0.00000000015", "0.0000000001"},
      {"0.00000000016", "0.0000000002"}, {"-0.00000000025", "-0.0000000002"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(fmt_word(r.word), r.text) << r.word;
    // Ties the table to the route through the double, so that a change to one route alone is
    // caught.
    EXPECT_EQ(fmt_word(r.word), fmt(coordinate_value(r.word))) << r.word;
  }
}

// The length of a word says little about its value. The 100000 sevens overflow to infinity, 400
// leading zeros before 1.25 change nothing, and 5000 nines with e-4990 come to about 10000000000,
// so digits cannot simply be copied out as they are read.
TEST(CoordinateWordFormat, LongDigitRunsStayInTheOutputBuffer) {
  // Words far longer than the output: the text must still fit kCoordMax.
  for (const std::string& w : {std::string(100000, '7'), "-" + std::string(5000, '1') + ".5",
                               "0." + std::string(5000, '3'), std::string(400, '0') + "1.25",
                               std::string(5000, '9') + "e-4990"}) {
    EXPECT_EQ(fmt_word(w), fmt(coordinate_value(w))) << w.substr(0, 20);
    EXPECT_LE(fmt_word(w).size(), kCoordMax);
  }
}

// The branch-free path for words inside a padded block gives the same text.
TEST(CoordinateWordFormat, PaddedPathAgreesOnRandomWords) {
  std::mt19937_64 rng(99);
  const char alphabet[] = "0123456789.-+eE)(x";
  char block[64], a[kCoordMax], b[kCoordMax], c[24], d[24];
  for (int i = 0; i < 400000; ++i) {
    std::string w;
    const int len = 1 + static_cast<int>(rng() % 16);
    const bool numeric = rng() % 3 != 0;
    for (int k = 0; k < len; ++k) {
      if (numeric) {
        const int r = static_cast<int>(rng() % 20);
        // Of 20 draws, 14 give a digit, 2 a point and the rest ')', except that one of them gives
        // '-' in first place. Points may repeat and ')' may come early, so many words end before
        // their last byte.
        w += r < 14 ? static_cast<char>('0' + r % 10) : r < 16 ? '.' : r == 16 && k == 0 ? '-' : ')';
      } else {
        // The array's size includes the terminating zero, which must not be drawn.
        w += alphabet[rng() % (sizeof alphabet - 1)];
      }
    }
    if (numeric && rng() % 3 == 0) {
      // An exponent, well formed or not, in the 16 bytes or past them.
      w.resize(std::min<std::size_t>(w.size(), 1 + rng() % 12));
      w += "eE"[rng() % 2];
      if (rng() % 3 != 0) w += "+-"[rng() % 2];
      // No digits may follow, leaving a bare "e" or "e+" that does not count as an exponent. The
      // longest word is 12 + 1 + 1 + 5 + 2 = 20 bytes, past 16 but well within the block.
      for (int k = static_cast<int>(rng() % 6); k > 0; --k) w += static_cast<char>('0' + rng() % 10);
      if (rng() % 4 == 0) w += "))";
    }
    std::memset(block, static_cast<int>(rng() % 256), sizeof block);  // whatever follows the word
    std::memcpy(block, w.data(), w.size());
    const std::string_view in_block(block, w.size());
    ASSERT_EQ(std::string(a, format_coordinate_word(in_block, a, true)),
              std::string(b, format_coordinate_word(w, b, false))) << w;
    ASSERT_EQ(std::string(c, format_index_minus_one(in_block, c, true)),
              std::string(d, format_index_minus_one(w, d, false))) << w;
#if defined(__SSE2__)
    char e[32], f[32];
    // A return of 0 means the word was not taken, and there is nothing to compare. Which words
    // must be taken is fixed by the PaddedValues test; here only the results of taken ones count.
    if (const std::size_t n = shortest_padded(in_block, e)) {
      ASSERT_EQ(std::string(e, n), std::string(f, format_shortest_word(w, f, false))) << w;
    }
    double value;
    if (coordinate_value_padded(in_block, value)) {
      const double want = coordinate_value(w);
      // Compared as bytes, because == would let 0.0 pass for -0.0.
      ASSERT_EQ(std::memcmp(&value, &want, sizeof value), 0) << w << " " << value << " " << want;
    }
    std::int64_t index;
    if (index_value_padded(in_block, index)) {
      ASSERT_EQ(index, index_value(w)) << w;
    }
#endif
  }
}

#if defined(__SSE2__)
// The values read from a block's bytes: both sides of the point up to
// eight digits, fifteen in all, the sign of zero kept; anything else left
// to the exact rule.
TEST(PaddedValues, TakeExactlyTheCommonWords) {
  // The limits on digits, by example: 12345678.1234567 has 8 + 7 = 15 and is taken,
  // 12345678.12345678 has 16 and is refused, and 1.123456789 is refused for nine decimals. An
  // exponent or a leading plus is refused too, although coordinate_value reads both.
  const struct { const char* word; bool taken; double value; } coords[] = {
      {"1.5", true, 1.5},           {"-0", true, -0.0},          {".5", true, 0.5},
      {"5.", true, 5.0},            {"-457.556)", true, -457.556}, {"0.00000001", true, 1e-8},
      {"12345678.1234567", true, 12345678.1234567}, {"99999999.9999999", true, 99999999.9999999},
      {"123456789", false, 0},      {"1.123456789", false, 0},   {"12345678.12345678", false, 0},
      {"1e5", false, 0},            {"+1", false, 0},            {"1.2.3", false, 0},
      {"-", false, 0},              {".", false, 0},
  };
  char block[64];
  for (const auto& r : coords) {
    std::memset(block, '7', sizeof block);  // digits after the word must not count
    std::memcpy(block, r.word, std::strlen(r.word));
    double v = 42;
    ASSERT_EQ(coordinate_value_padded(std::string_view(block, std::strlen(r.word)), v), r.taken) << r.word;
    if (!r.taken) continue;
    EXPECT_EQ(v, r.value) << r.word;
    EXPECT_EQ(std::signbit(v), std::signbit(r.value)) << r.word;
    EXPECT_EQ(v, coordinate_value(r.word)) << r.word;
  }
  // The shortest text from the block: only a fixed text with an integer
  // part other than 0 and a fraction is taken as it stands.
  const struct { const char* word; const char* text; } shortest[] = {
      {"12.50", "12.5"}, {"-3.25)", "-3.25"}, {"0.00001", ""}, {"0.5", ""},
      {"100", ""},       {"7.0", ""},         {"-0.0", ""},
  };
  for (const auto& r : shortest) {
    std::memset(block, '7', sizeof block);
    std::memcpy(block, r.word, std::strlen(r.word));
    char out[32];
    // An empty expected text stands for a refusal, as a returned length of 0 makes an empty
    // string.
    EXPECT_EQ(std::string(out, shortest_padded(std::string_view(block, std::strlen(r.word)), out)), r.text)
        << r.word;
  }
  // Up to 16 digits are taken, leading zeros included. A refusal does not mean the word is
  // invalid: "-3" is refused here, yet index_value reads signed words.
  const struct { const char* word; bool taken; std::int64_t value; } indices[] = {
      {"1", true, 1},  {"0042", true, 42}, {"12345678", true, 12345678}, {"123456789", true, 123456789},
      {"9999999999999999", true, 9999999999999999}, {"17))", true, 17}, {"-3", false, 0}, {"x", false, 0},
  };
  for (const auto& r : indices) {
    std::memset(block, '7', sizeof block);
    std::memcpy(block, r.word, std::strlen(r.word));
    std::int64_t v = 42;
    ASSERT_EQ(index_value_padded(std::string_view(block, std::strlen(r.word)), v), r.taken) << r.word;
    if (r.taken) {
      EXPECT_EQ(v, r.value) << r.word;
    }
  }
}
#endif

// Up to 12 decimals are drawn, more than the ten that are written, so rounding is exercised as
// well as copying. Integer part, fraction and exponent digits may each be missing, which also
// yields words such as "", "-" and "1e".
TEST(CoordinateWordFormat, ShortcutAgreesWithExactFormatOnRandomWords) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    std::string w;
    if (rng() % 3 == 0) w += '-';
    const int int_digits = static_cast<int>(rng() % 8);
    for (int d = 0; d < int_digits; ++d) w += static_cast<char>('0' + rng() % 10);
    if (rng() % 4 != 0) {
      w += '.';
      const int frac = static_cast<int>(rng() % 13);
      for (int d = 0; d < frac; ++d) w += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 4 == 0) {
      w += (rng() % 2) ? 'e' : 'E';
      if (rng() % 2) w += (rng() % 2) ? '-' : '+';
      const int exp_digits = static_cast<int>(rng() % 3);
      for (int d = 0; d < exp_digits; ++d) w += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 5 == 0) w += "))";
    ASSERT_EQ(fmt_word(w), fmt(coordinate_value(w))) << w;
  }
}

// The mesh formats' values (CoordinateOf) take a shortcut for short
// words: bit for bit the exact rule's value, on words of every shape.
TEST(MeshCoordinate, ShortcutIsTheExactValueBitForBit) {
  const auto same = [](const std::string& text) {
    Word w;
    w.text = text;
    w.length = text.size();
    bool beyond = false;
    const double fast = CoordinateOf(w, beyond);
    double exact = coordinate_value(text);
    // Where coordinate_value overflows to infinity, CoordinateOf is expected to give the largest
    // finite double with the same sign, so "-1e400" must become the lowest double.
    if (!std::isfinite(exact)) exact = std::copysign(std::numeric_limits<double>::max(), exact);
    return std::memcmp(&fast, &exact, sizeof fast) == 0;
  };
  // Chosen around the limits of double arithmetic. 10^22 is the largest power of ten a double
  // holds exactly, so 7e22 and 7e23, like 1e-22 and 1e-23, lie on either side of what one
  // correctly rounded multiplication or division can do. Integers of 15 digits always fit a double
  // exactly, longer ones may not.
  for (const char* w : {"0", "-0", "+0", "-", "+", ".", ".5", "5.", "-.5e1", "1e", "1e+", "1E-", "7e22", "7e23",
                        "1e-22", "1e-23", "123456789012345", "1234567890123456", "12345678901234567890123.5", "0.000000000000000000001",
                        "999999999999999e22", "1.5))", "2.5e-3)", "3e0001", "3e00001", "0.1", "0.3", "1.7976931348623157e308",
                        "4.9e-324", "1e400", "-1e400", "12abc", "e5", "--1"})
    EXPECT_TRUE(same(w)) << w;
  std::mt19937_64 rng(777);
  for (int i = 0; i < 300000; ++i) {
    std::string w;
    if (rng() % 3 == 0) w += (rng() % 2) ? '-' : '+';
    for (int d = static_cast<int>(rng() % 10); d > 0; --d) w += static_cast<char>('0' + rng() % 10);
    if (rng() % 3 != 0) {
      w += '.';
      for (int d = static_cast<int>(rng() % 12); d > 0; --d) w += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 3 == 0) {
      w += (rng() % 2) ? 'e' : 'E';
      if (rng() % 2) w += (rng() % 2) ? '-' : '+';
      // Up to three digits, so exponents reach 999 and both overflow and underflow occur.
      for (int d = static_cast<int>(rng() % 4); d > 0; --d) w += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 5 == 0) w += "))";
    ASSERT_TRUE(same(w)) << w;
  }
}

// Fills b by the exact route and returns the length, so that one call can serve as the length
// argument of a string built from b.
std::size_t n_b(char* b, const std::string& w) { return format_shortest(coordinate_value(w), b); }

// The shortest text of the mesh formats: the shortcut against std::to_chars
// of the value, on words of every shape, and spot checks of its choices.
TEST(ShortestFormat, ShortcutAgreesWithToCharsOfTheValue) {
  // The shorter of fixed and scientific notation wins, and fixed wins a tie: "0.001" is as long as
  // "1e-03" and stays, while "0.0001" is one longer than "1e-04" and gives way. Unlike the
  // ten-decimal format, this one keeps the sign of "-0", and 1e999 is written as the largest
  // finite double.
  const struct { const char* word; const char* text; } spot[] = {
      {"1.50", "1.5"},   {"-0", "-0"},         {"007", "7"},       {".5)", "0.5"},
      {"1200", "1200"},  {"10000000", "1e+07"}, {"0.001", "0.001"}, {"0.0001", "1e-04"},
      {"+3.", "3"},      {"x", "0"},           {"1e999", "1.7976931348623157e+308"},
  };
  char a[32], b[32];
  for (const auto& r : spot) EXPECT_EQ(std::string(a, format_shortest_word(r.word, a)), r.text) << r.word;
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 300000; ++i) {
    std::string w;
    if (rng() % 3 == 0) w += rng() % 2 ? '-' : '+';
    const int int_digits = static_cast<int>(rng() % 19);
    // Zeros are made common, 1/3 + 2/3 * 1/10 = 40% of the digits, because runs of leading and
    // trailing zeros decide what is stripped and which notation is shorter.
    for (int d = 0; d < int_digits; ++d) w += static_cast<char>('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
    if (rng() % 3 != 0) {
      w += '.';
      const int frac = static_cast<int>(rng() % 19);
      for (int d = 0; d < frac; ++d) w += static_cast<char>('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
    }
    // Half of these words get an exponent from -20 to 19, the other half a closing parenthesis.
    if (rng() % 8 == 0) w += (rng() % 2) ? "e" + std::to_string(static_cast<int>(rng() % 40) - 20) : ")";
    ASSERT_EQ(std::string(a, format_shortest_word(w, a)), std::string(b, format_shortest(coordinate_value(w), b)))
        << w;
    // The same from inside a padded block, whatever follows the word.
    char block[64];
    std::memset(block, static_cast<int>(rng() % 256), sizeof block);
    // A word can reach 1 + 18 + 1 + 18 + 4 = 42 bytes; those over 32 are checked by the plain path
    // only.
    if (w.size() <= 32) {
      std::memcpy(block, w.data(), w.size());
      ASSERT_EQ(std::string(a, format_shortest_word(std::string_view(block, w.size()), a, true)),
                std::string(b, n_b(b, w)))
          << w;
    }
  }
}
