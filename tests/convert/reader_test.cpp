#include "convert/read/reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "convert/read/block_scan.hpp"
#include "convert/read/line_counter.hpp"
#include "support/reference_words.hpp"
#include "support/temp_dir.hpp"

using namespace tarvolen;
using testing_support::TempDir;

namespace {

struct Step {
  std::string word;
  bool eof;
  bool fail;
};

std::vector<Step> read_all(WordReader& r, int n) {
  std::vector<Step> out;
  for (int i = 0; i < n; ++i) {
    const Word w = r.read();
    out.push_back({std::string(w.text), r.eof(), r.failed()});
  }
  return out;
}

bool operator==(const Step& a, const Step& b) {
  return a.word == b.word && a.eof == b.eof && a.fail == b.fail;
}
void PrintTo(const Step& s, std::ostream* os) {
  *os << "{\"" << s.word << "\" eof=" << s.eof << " fail=" << s.fail << "}";
}

}  // namespace

TEST(WordRead, EndOfFileStatesAsTheDataEnds) {
  const struct {
    const char* name;
    std::string data;
    std::vector<Step> steps;
  } cases[] = {
      {"word then whitespace: the whitespace stays unread",
       "abc \n", {{"abc", false, false}, {"", true, true}, {"", true, true}}},
      {"word as the very last bytes", "abc def",
       {{"abc", false, false}, {"def", true, false}, {"", true, false}}},
      {"empty data", "", {{"", true, true}, {"", true, true}}},
      {"only whitespace", " \t\n\v\f ", {{"", true, true}}},
      {"only carriage returns", "\r\r\r", {{"", true, true}}},
      {"byte 26 ends the data", "ab\x1a" "cd ef", {{"ab", true, false}, {"", true, false}}},
      {"byte 26 at the start", "\x1a" "abc", {{"", true, true}}},
      {"byte 26 after whitespace", "ab \x1a cd", {{"ab", false, false}, {"", true, true}}},
      {"carriage return removed inside a word", "ab\rcd ef",
       {{"abcd", false, false}, {"ef", true, false}}},
      {"CR LF line ends", "ab\r\ncd\r\n", {{"ab", false, false}, {"cd", false, false}, {"", true, true}}},
      {"CR at the end of the data", "ab\r", {{"ab", true, false}}},
      {"all whitespace bytes separate", "a\tb\nc\vd\fe f",
       {{"a", false, false}, {"b", false, false}, {"c", false, false}, {"d", false, false},
        {"e", false, false}, {"f", true, false}}},
      {"NUL and high bytes are word bytes", std::string("a\0b \xff\x80", 6),
       {{std::string("a\0b", 3), false, false}, {"\xff\x80", true, false}}},
  };
  for (const auto& c : cases) {
    auto r = WordReader::over_memory(c.data);
    EXPECT_EQ(read_all(*r, static_cast<int>(c.steps.size())), c.steps) << c.name;
  }
}

TEST(WordRead, RewindReadsAgainFromTheFirstByte) {
  auto r = WordReader::over_memory("one two");
  read_all(*r, 3);
  ASSERT_TRUE(r->eof());
  r->rewind();
  EXPECT_FALSE(r->eof());
  EXPECT_FALSE(r->failed());
  EXPECT_EQ(std::string(r->read().text), "one");
}

TEST(WordRead, SearchStopsAtKeywordOrEndOfFile) {
  auto r = WordReader::over_memory("a :NAME :name x :body");
  r->search(":name");
  EXPECT_FALSE(r->eof());
  EXPECT_EQ(std::string(r->read().text), "x");
  r->search(":body");  // found as the last word: at end of file all the same
  EXPECT_TRUE(r->eof());
  r->rewind();
  r->search(":nothing");
  EXPECT_TRUE(r->eof());
}

TEST(WordRead, LongWordsKeepLengthTerminatorAndFirstBytes) {
  std::string big(kWordKeep + 100, '7');
  big[kWordKeep + 50] = ')';
  big[kWordKeep + 51] = ')';
  const std::string data = big + " next";
  auto r = WordReader::over_memory(data);
  const Word w = r->read();
  EXPECT_TRUE(w.cut);
  EXPECT_EQ(w.length, big.size());
  EXPECT_EQ(w.text.size(), kWordKeep);
  EXPECT_TRUE(w.has_terminator());
  EXPECT_FALSE(w == std::string_view(big));
  EXPECT_EQ(std::string(r->read().text), "next");
}

TEST(WordRead, FileReaderAgreesWithMemoryAcrossBufferEdges) {
  // Words that straddle the 256 KiB blocks of a file, with CRs and a long word.
  std::string data;
  for (int i = 0; data.size() < (3u << 20); ++i) {
    data += "w" + std::to_string(i);
    data += (i % 7 == 0) ? "\r\n" : (i % 11 == 0 ? "\r" : " ");
    if (i == 50000) data += std::string(200000, 'L') + ")) ";
  }
  TempDir dir;
  testing_support::write_file(dir / "in.sym", data);
  int err = 0;
  auto f = WordReader::open_file(dir / "in.sym", err);
  ASSERT_TRUE(f);
  auto m = WordReader::over_memory(data);
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t n = 0;
    while (!m->eof()) {
      const Word a = m->read();
      const Word b = f->read();
      ASSERT_EQ(a.text, b.text) << n;
      ASSERT_EQ(a.length, b.length) << n;
      ASSERT_EQ(a.has_terminator(), b.has_terminator()) << n;
      ASSERT_EQ(m->eof(), f->eof()) << n;
      ++n;
    }
    EXPECT_TRUE(f->eof());
    m->rewind();
    f->rewind();
  }
}

// A file truncated by another program while it is read: the blocks are
// read where they lie in the page cache, so the bytes past the new end are
// gone under the reader (on any of its threads). The data must end in a
// read error, never in a crash (SIGBUS) nor in a normal end. Repeated at
// different moments: before the read-ahead has mapped the next blocks,
// while it scans them, and after.
TEST(WordRead, AFileThatShrinksWhileReadEndsInAReadError) {
  std::string data;
  for (int i = 0; data.size() < (3u << 20); ++i) data += "w" + std::to_string(i) + (i % 5 ? " " : "\n");
  TempDir dir;
  const std::string path = dir / "in.sym";
  const std::size_t cuts[] = {0, 1000, 300000, 1200000};
  for (int round = 0; round < 40; ++round) {
    testing_support::write_file(path, data);
    int err = 0;
    auto r = WordReader::open_file(path, err);
    ASSERT_TRUE(r);
    if (round % 2) r->rewind();  // the conversion's pass, blocks scanned
    for (int k = 0; k < (round / 4) * 9000; ++k) r->read();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cuts[round % 4])), 0);
    while (!r->eof()) r->read();
    EXPECT_EQ(r->read_error(), EIO) << "round " << round;
  }
}

// The file shrinks while the reader is inside a block the read-ahead
// scanned before, and after the read-ahead has read everything (the next
// block mapped, the tail copied): the rest of that block reads as zeros,
// and when it is given back the data ends in an error, not in a normal end
// with the copied tail.
TEST(WordRead, AFileThatShrinksUnderTheBlockBeingReadEndsInAReadError) {
  std::string data;
  for (int i = 0; data.size() < 3 * (256u << 10) + 10000; ++i) data += "w" + std::to_string(i) + (i % 5 ? " " : "\n");
  TempDir dir;
  const std::string path = dir / "in.sym";
  for (int round = 0; round < 6; ++round) {
    testing_support::write_file(path, data);
    int err = 0;
    auto r = WordReader::open_file(path, err);
    ASSERT_TRUE(r);
    r->rewind();
    while (r->offset() < 300000) r->read();  // inside the second block
    // The read-ahead has every block it may hold scanned by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    while (!r->eof()) r->read();
    EXPECT_EQ(r->read_error(), EIO) << "round " << round;
  }
}

// Reading past the end of a mapping that is not an input's still ends the
// program, as it would without the reader: killed by SIGBUS, or, in a
// sanitizer build, by the sanitizer's own report (its handler was first).
TEST(WordReadDeathTest, OtherBusErrorsStillEndTheProgram) {
  TempDir dir;
  const std::string path = dir / "in.sym";
  testing_support::write_file(path, std::string(1u << 20, 'x'));
  int err = 0;
  auto r = WordReader::open_file(path, err);  // the reader's handler is in place
  ASSERT_TRUE(r);
  r->read();
  EXPECT_EXIT(
      {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const void* m = ::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, fd, 0);
        if (::ftruncate(::open(path.c_str(), O_WRONLY), 0) != 0) std::_Exit(3);
        std::_Exit(static_cast<const volatile char*>(m)[4096]);  // 0 had the read gone on
      },
      [](int status) {
        return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS
                                   : WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3;
      },
      "");
}

TEST(WordRead, InputsThatCannotBeReadDoNotOpen) {
  TempDir dir;
  int err = 0;
  EXPECT_FALSE(WordReader::open_file(dir / "missing.sym", err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(WordReader::open_file(dir.path().string(), err));
  EXPECT_EQ(err, EISDIR);
}

static std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The fast reader, its block index and its byte-by-byte path, against the
// plain word rule: every block size, both passes, every variant of the
// scan that this CPU runs.
TEST(WordRead, AgreesWithTheReferenceAtEveryBlockSize) {
  const std::string long_word = std::string(kWordKeep + 3, 'q') + "))";
  const std::string inputs[] = {
      "a bb ccc\n",
      "  lead\t\v\ftrail",
      "cr\r\nlf\rin\rside \r\r x",
      "ab\x1a" "after",
      "in\rword" + std::string(100, ' ') + "\x1a" "after",  // a byte 26 after a CR the fast path cannot take
      "ab \x1a" "\rx" + std::string(300, 'y'),  // a CR only after the end of the data
      std::string("nul\0byte \xff\x80 hi", 14),
      "(1 0.5 -2e3 4)) (2 1 2 3))) :name \"X\"",
      "w " + long_word + " z",
      "\r" + long_word + "\r\n",
      std::string(200, ' ') + "x" + std::string(130, '\n') + "y",
      Repeat("1 ", 100) + Repeat("12 ", 60),  // 32 and 21 words in a chunk of 64 bytes
  };
  for (const ScanKernel kernel : {ScanKernel::Baseline, ScanKernel::Popcnt, ScanKernel::Avx2, ScanKernel::Avx512}) {
    if (!HasScanKernel(kernel)) continue;
    UseScanKernel(kernel);
    for (const std::string& data : inputs) {
      const auto want = testing_support::ReferenceWords(data);
      for (std::size_t block : {1, 2, 3, 7, 16, 63, 64, 65, 1000, 0}) {
        auto r = WordReader::over_memory(data, block);
        for (int pass = 0; pass < 2; ++pass, r->rewind()) {
          std::size_t n = 0;
          while (!r->eof()) {
            const Word w = r->read();
            if (w.length == 0) continue;
            ASSERT_LT(n, want.size()) << data.substr(0, 40) << " block " << block;
            EXPECT_TRUE(testing_support::SameWord(want[n], w.text, w.length, w.has_terminator(), kWordKeep))
                << data.substr(0, 40) << " block " << block << " pass " << pass << " word " << n;
            ++n;
          }
          EXPECT_EQ(n, want.size()) << data.substr(0, 40) << " block " << block << " kernel " << int(kernel);
        }
      }
    }
  }
  UseScanKernel(ScanKernel::Best);
}

// Line numbers for messages: the count of line ends before a place, the
// same as a byte-by-byte count across every lane sum (255 lines of 16 bytes)
// and every read of the file (64 KiB), asked in order and backwards.
TEST(LineNumbers, AgreeWithAPlainCountEverywhere) {
  std::string data;
  std::uint32_t seed = 7;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    // Runs of line ends (a lane passes 255) among lines of every length.
    data += (i / 8000) % 3 == 1 ? '\n' : (seed >> 16) % 9 == 0 ? '\n' : 'x';
  }
  const auto plain = [&](std::size_t from, std::size_t to) {
    return static_cast<std::int64_t>(std::count(data.begin() + static_cast<std::ptrdiff_t>(from),
                                                data.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  };
  for (std::size_t from : {0, 1, 15, 16, 17}) {
    for (std::size_t n : {0, 1, 15, 16, 17, 4079, 4080, 4081, 8192, 70000, 199983}) {
      ASSERT_EQ(CountNewlines(data.data() + from, n), plain(from, from + n)) << from << " " << n;
    }
  }
  TempDir dir;
  testing_support::write_file(dir / "in.sym", data);
  LineCounter lines(dir / "in.sym");
  for (std::uint64_t at : {0, 10, 65535, 65536, 65537, 131072, 199999, 200000, 5000, 0}) {
    EXPECT_EQ(lines.line_at(at), 1 + plain(0, at)) << at;
  }
}
