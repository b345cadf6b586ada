// The Symbolics input: a stream of words.
//
// The file is read as text: every carriage return is removed before words are
// formed and a byte 26 ends the data. A word is a maximal run of bytes other
// than 9-13 and 32. Memory stays bounded whatever the input: a word longer
// than kWordKeep bytes keeps its first kWordKeep bytes, its full length and
// whether it contains "))" anywhere.
//
// The numbers of a word that is cut are still taken from all of its bytes
// (Word::digest).
//
// Stage 2 of the reading: the input comes in blocks from the read-ahead
// (prefetch.hpp), each with the index of its words found by the block
// scanner (block_scan.hpp), and the reader hands the words out one by one,
// byte by byte where a block has no index. The reader itself is used from
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "convert/base/file_id.hpp"

namespace tarvolen {

inline constexpr std::size_t kWordKeep = 64 * 1024;

class NumberDigest;

struct Word {
  std::string_view text;    // the word, or its first kWordKeep bytes
  std::uint64_t length = 0; // length as read
  bool cut = false;         // text is shorter than the word
  bool term_seen = false;   // "))" somewhere in the word (valid when cut)
  bool padded = false;      // 16 bytes from text.data() on may be read
  // When cut: the word's numbers, from all of its bytes (valid as text is).
  const NumberDigest* digest = nullptr;

  bool operator==(std::string_view keyword) const {
    return !cut && text == keyword;
  }
  // Inlined where the lists are read: a call per entry costs their loops.
  [[gnu::always_inline]] bool has_terminator() const {
    if (cut) return term_seen;
    if (padded && text.size() <= 16) {
      // Two 8-byte loads: the top bit of each byte that is ')' set, then
      // two such bytes side by side (across the halves too).
      std::uint64_t lo, hi;
      std::memcpy(&lo, text.data(), 8);
      std::memcpy(&hi, text.data() + 8, 8);
      const std::uint64_t keep_lo = text.size() >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (text.size() * 8)) - 1;
      const std::uint64_t keep_hi = text.size() <= 8    ? 0
                                    : text.size() >= 16 ? ~std::uint64_t{0}
                                                        : (std::uint64_t{1} << ((text.size() - 8) * 8)) - 1;
      const std::uint64_t a = parens(lo) & keep_lo, b = parens(hi) & keep_hi;
      return ((a & (a >> 8)) | (b & (b >> 8)) | ((a >> 56) & b)) != 0;
    }
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i] == ')' && text[i - 1] == ')') return true;
    return false;
  }

 private:
  // 0x80 in each byte of `x` that is ')', 0 in the others.
  static std::uint64_t parens(std::uint64_t x) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    x ^= 0x2929292929292929ULL;  // ')' bytes become 0
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  }
};

struct Block;
class Prefetcher;

// A WordReader::on_progress() hook that tells `to->working(done, total)`:
// for anything with a working() of that shape (the run's events, --info's
// receiver). It must outlive the reads.
template <class To>
struct WorkingHook {
  To* to;
  std::uint64_t total;
  static void tell(void* ctx, std::uint64_t done) {
    const auto* h = static_cast<WorkingHook*>(ctx);
    h->to->working(done, h->total);
  }
};

// Reads words from a byte source. The view in a returned Word stays valid
// only until the next read or rewind.
class WordReader {
 public:
  // A reader over a regular file; the reader owns and closes it. Null with
  // `err` set when the file cannot be opened or read: EISDIR for a
  // directory, ESPIPE for anything else that is not a regular file.
  static std::unique_ptr<WordReader> open_file(const std::string& path, int& err);
  // A reader over bytes held in memory (tests, fuzzing), cut into blocks
  // of `block_size` bytes (0: the size files are read in) and read through
  // the same stages; `data` must outlive it.
  static std::unique_ptr<WordReader> over_memory(std::string_view data, std::size_t block_size = 0);

  ~WordReader();
  WordReader(const WordReader&) = delete;
  WordReader& operator=(const WordReader&) = delete;

  // Reads the next word. At end of file: the empty word, nothing read.
  Word read() {
    // The common case inline: the next word of the block's table.
    if (fast_ && !resync_ && tok_ < nends_ && !eof_) {
      const std::size_t start = starts_[tok_];
      const std::size_t stop = ends_[tok_++];
      pos_ = stop;
      if (stop - start <= kWordKeep) {
        Word w;
        w.text = std::string_view(b_ + start, stop - start);
        w.length = stop - start;
        w.padded = true;  // the block has padding after its data
        return w;
      }
      return long_word(start, stop);
    }
    return read_slow();
  }
  // Reads the next four words at once when they all lie in the current
  // block's table (the common case inside a list), into w[0..3]; their
  // views stay valid together until the next read. False, nothing read,
  // otherwise: then read them one by one.
  bool read4(Word (&w)[4]) {
    if (!fast_ || resync_ || tok_ + 4 > nends_ || eof_) return false;
    const std::uint32_t* const s = starts_ + tok_;
    const std::uint32_t* const e = ends_ + tok_;
    const std::uint32_t n0 = e[0] - s[0], n1 = e[1] - s[1], n2 = e[2] - s[2], n3 = e[3] - s[3];
    if ((n0 | n1 | n2 | n3) > kWordKeep) return false;  // a long word among them
    w[0].text = std::string_view(b_ + s[0], n0);
    w[1].text = std::string_view(b_ + s[1], n1);
    w[2].text = std::string_view(b_ + s[2], n2);
    w[3].text = std::string_view(b_ + s[3], n3);
    for (Word& x : w) {
      x.length = x.text.size();
      x.padded = true;  // the block has padding after its data
    }
    pos_ = e[3];
    tok_ += 4;
    return true;
  }
  // Reads words until one equals `keyword` or the input is at end of file.
  void search(std::string_view keyword);
  // The next word that begins with ':' (every keyword does), passing over
  // the words before it; at end of file what read() gives there.
  Word read_colon_word();
  // True once a read has reached the end of the data.
  bool eof() const { return eof_; }
  // True once a read found no word because the data ended.
  bool failed() const { return fail_; }
  // Back to the first byte, states cleared. The first pass over a file is
  // made for keyword searches, the passes after a rewind for reading all
  // words; both read every word correctly.
  void rewind();
  // The file read (a reader over a file only).
  bool file_id(FileId& id) const {
    id = id_;
    return has_id_;
  }
  // The byte of the source just after the last word read (or searched
  // for): where messages about the input point.
  std::uint64_t offset() const { return base_ + pos_; }
  // Size of the source in bytes when known, else 0.
  std::uint64_t size() const { return size_; }
  // Called after each block taken from the file with the bytes taken so
  // far (both passes), for progress reports.
  void on_progress(void (*hook)(void* ctx, std::uint64_t consumed), void* ctx) {
    hook_ = hook;
    hook_ctx_ = ctx;
  }
  // errno of a read error, 0 when none happened.
  int read_error() const { return read_errno_; }
  // True when a byte 26 ended the data before the end of the source (once
  // a read has reached it): `at` is its offset; the source's bytes after
  // it are never read.
  bool end_mark(std::uint64_t& at) const {
    at = end_mark_;
    return has_end_mark_;
  }

 private:
  WordReader();
  bool refill();
  Word read_slow();
  Word long_word(std::size_t start, std::size_t stop);
  Word read_fast();
  Word read_bytewise();
  Word slow_word(std::size_t start);

  std::unique_ptr<Prefetcher> pre_;
  Block* block_ = nullptr;  // the block being read (file mode)

  // The current bytes [0, end_) and the position in them.
  const char* b_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool data_end_ = false;  // source exhausted or byte 26 met
  bool eof_ = false;
  bool fail_ = false;
  std::string spill_;
  std::unique_ptr<NumberDigest> digest_;

  // The block's words, when fast_: word k runs from starts_[k] to ends_[k]
  // (nends_ is one short when the last word runs on past the block). tok_
  // is the next word to hand out, found anew from pos_ when resync_.
  bool fast_ = false;
  const std::uint32_t* starts_ = nullptr;
  const std::uint32_t* ends_ = nullptr;
  std::size_t nstarts_ = 0, nends_ = 0, tok_ = 0;
  bool resync_ = false;

  std::uint64_t consumed_ = 0;
  std::uint64_t base_ = 0;        // offset of the current bytes in the source
  std::uint64_t pass_bytes_ = 0;  // bytes taken in this pass
  std::uint64_t size_ = 0;
  FileId id_;
  bool has_id_ = false;
  int read_errno_ = 0;
  bool has_end_mark_ = false;
  std::uint64_t end_mark_ = 0;
  void (*hook_)(void*, std::uint64_t) = nullptr;
  void* hook_ctx_ = nullptr;
};

}  // namespace tarvolen
