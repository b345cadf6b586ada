#include "convert/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/number.hpp"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolen {
namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kPad = 64;  // zeroed bytes after the data, for whole-chunk scans
constexpr int kBlocks = 3;

// Byte classes: 0 word byte, 1 whitespace, 2 carriage return.
enum : unsigned char { kWordByte = 0, kSpace = 1, kCR = 2 };

struct ClassTable {
  unsigned char c[256] = {};
  constexpr ClassTable() {
    c[9] = c[10] = c[11] = c[12] = c[32] = kSpace;
    c[13] = kCR;
  }
};
constexpr ClassTable kClass;

inline unsigned char cls(char ch) { return kClass.c[static_cast<unsigned char>(ch)]; }

// Writes the positions of the set bits of `bits` (plus `base`) to `out` and
// returns their number. Writes in groups of eight whatever the count, to
// keep the branches predictable: `out` needs 64 entries of room.
inline std::size_t flatten(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
  const auto count = static_cast<std::size_t>(std::popcount(bits));
  for (int j = 0; j < 8; ++j) {
    out[j] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  if (count > 8) {
    for (int j = 8; j < 16; ++j) {
      out[j] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
    for (std::size_t j = 16; j < count; ++j) {
      out[j] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  return count;
}

// A word of one block; `digest` takes the numbers of one too long to keep.
Word make_word(const char* start, std::size_t n, NumberDigest& digest) {
  Word w;
  w.text = std::string_view(start, n);
  w.length = n;
  if (n > kWordKeep) {
    w.term_seen = w.has_terminator();
    digest.reset();
    digest.feed(start, n);
    w.digest = &digest;
    w.text = w.text.substr(0, kWordKeep);
    w.cut = true;
  }
  return w;
}

}  // namespace

// One block of the file with its words.
struct Block {
  explicit Block(std::size_t capacity)
      : cap(capacity),
        buf(new char[capacity + kPad]),
        ws(capacity / 64 + 1),
        starts(capacity / 2 + 64),
        ends(capacity / 2 + 64) {}

  std::size_t cap;
  std::unique_ptr<char[]> buf;
  std::vector<std::uint64_t> ws;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> ends;
  std::size_t end = 0;
  std::size_t nstarts = 0, nends = 0;
  bool fast = false;
  bool last = false;  // no data after this block
  int err = 0;

  // Finds the block's words: a whitespace bitmap, then the word starts
  // (a word byte after whitespace; the block counts as following
  // whitespace, since a word that began in the previous block is read whole
  // from there) and ends. Usable only when each carriage return stands
  // before other whitespace, as in CR LF, so it may count as whitespace.
  void scan() {
    fast = true;
    nstarts = nends = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(buf.get());
    const std::size_t chunks = (end + 63) / 64;
    std::uint64_t carry = 1;
    for (std::size_t i = 0; i < chunks; ++i) {
      std::uint64_t w = 0, cr = 0;
#if defined(__SSE2__)
      const __m128i nine = _mm_set1_epi8(9), four = _mm_set1_epi8(4), space = _mm_set1_epi8(32),
                    ret = _mm_set1_epi8(13);
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 64 + k * 16));
        const __m128i t = _mm_sub_epi8(v, nine);
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(t, four), t);  // 9..13
        const __m128i m = _mm_or_si128(low, _mm_cmpeq_epi8(v, space));
        w |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (k * 16);
        cr |= static_cast<std::uint64_t>(
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ret))))
              << (k * 16);
      }
#else
      for (int j = 0; j < 64; ++j) {
        const unsigned char c = b[i * 64 + j];
        if (c == 32 || (c >= 9 && c <= 13)) w |= std::uint64_t{1} << j;
        if (c == 13) cr |= std::uint64_t{1} << j;
      }
#endif
      if ((i + 1) * 64 > end) {
        const std::uint64_t past = ~std::uint64_t{0} << (end & 63);
        w |= past;  // past the data: whitespace, so a last word gets its end
        cr &= ~past;
      }
      ws[i] = w;
      while (cr != 0) {
        const std::size_t at = i * 64 + static_cast<std::size_t>(std::countr_zero(cr));
        cr &= cr - 1;
        if (at + 1 >= end || cls(buf[at + 1]) != kSpace) {
          fast = false;
          return;
        }
      }
      const std::uint64_t prev = (w << 1) | carry;
      carry = w >> 63;
      const auto base = static_cast<std::uint32_t>(i * 64);
      nstarts += flatten(~w & prev, base, starts.data() + nstarts);
      nends += flatten(w & ~prev, base, ends.data() + nends);
    }
    // A word running to the end of the data has no end in this block.
    if (nends > nstarts) nends = nstarts;
    while (nends > 0 && ends[nends - 1] >= end) --nends;
  }
};

// Reads the file ahead, kBlocks blocks at most, on its own thread.
class Prefetcher {
 public:
  // `size` is the file's size when known: small files get small blocks.
  Prefetcher(int fd, std::uint64_t size) : fd_(fd) {
    std::size_t cap = kBlockSize;
    if (size > 0 && size < kBlockSize) cap = (static_cast<std::size_t>(size) + 4095) & ~std::size_t{4095};
    for (auto& b : blocks_) b = std::make_unique<Block>(cap);
  }
  ~Prefetcher() {
    stop();
    ::close(fd_);
  }

  // Starts reading from the first byte; with `scan`, blocks come with
  // their words found.
  void start(bool scan) {
    stop();
    scan_ = scan;
    ready_.clear();
    free_.clear();
    for (auto& b : blocks_) free_.push_back(b.get());
    stopping_ = false;
    done_ = false;
    if (::lseek(fd_, 0, SEEK_SET) < 0 && started_once_) {
      done_ = true;  // not seekable (a pipe): the second pass sees no data
      return;
    }
    started_once_ = true;
    thread_ = std::thread([this] { run(); });
  }

  // The next block, or null when the data has ended. Gives back `used`.
  Block* next(Block* used) {
    std::unique_lock<std::mutex> lock(mu_);
    if (used) {
      free_.push_back(used);
      cv_.notify_all();
    }
    cv_.wait(lock, [this] { return !ready_.empty() || done_; });
    if (ready_.empty()) return nullptr;
    Block* b = ready_.front();
    ready_.pop_front();
    return b;
  }

 private:
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void run() {
    for (;;) {
      Block* b;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !free_.empty() || stopping_; });
        if (stopping_) return;
        b = free_.front();
        free_.pop_front();
      }
      ssize_t n;
      do {
        n = ::read(fd_, b->buf.get(), b->cap);
      } while (n < 0 && errno == EINTR);
      b->err = n < 0 ? errno : 0;
      b->end = n > 0 ? static_cast<std::size_t>(n) : 0;
      b->last = n <= 0;
      // A byte 26 ends the data: nothing from it on is ever looked at.
      if (const void* eod = std::memchr(b->buf.get(), 26, b->end)) {
        b->end = static_cast<std::size_t>(static_cast<const char*>(eod) - b->buf.get());
        b->last = true;
      }
      std::memset(b->buf.get() + b->end, 0, kPad);
      if (scan_) {
        b->scan();
      } else {
        b->fast = false;
      }
      std::lock_guard<std::mutex> lock(mu_);
      ready_.push_back(b);
      if (b->last) done_ = true;
      cv_.notify_all();
      if (b->last) return;
    }
  }

  int fd_;
  std::unique_ptr<Block> blocks_[kBlocks];
  std::deque<Block*> free_, ready_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  bool stopping_ = false;
  bool done_ = false;
  bool started_once_ = false;
  bool scan_ = false;
};

WordReader::WordReader() : digest_(std::make_unique<NumberDigest>()) {}
WordReader::~WordReader() = default;

std::unique_ptr<WordReader> WordReader::open_file(const std::string& path, int& err) {
  err = 0;
  if (path.find('\0') != std::string::npos) {
    err = ENOENT;
    return nullptr;
  }
  // Without O_NONBLOCK the open of a named pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    return nullptr;
  }
  // The conversion reads its input twice: only a regular file will do
  // (a pipe or a device could not be read again, or never end).
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A file that opens but cannot be read is as good as one that does not open.
  char probe;
  if (::pread(fd, &probe, 1, 0) < 0) {
    err = errno;
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<WordReader> r(new WordReader());
  r->size_ = static_cast<std::uint64_t>(st.st_size);
  r->id_ = {st.st_dev, st.st_ino};
  r->pre_ = std::make_unique<Prefetcher>(fd, r->size_);
  // The first pass looks only for keywords, which needs no word finding.
  r->pre_->start(false);
  return r;
}

std::unique_ptr<WordReader> WordReader::over_memory(std::string_view data) {
  std::unique_ptr<WordReader> r(new WordReader());
  r->from_memory_ = true;
  // A byte 26 ends the data: nothing from it on is ever looked at.
  r->memory_ = data.substr(0, data.find('\x1a'));
  r->size_ = data.size();
  r->rewind();
  return r;
}

bool WordReader::refill() {
  if (data_end_) return false;
  if (from_memory_) {
    data_end_ = true;  // memory is handed out whole by rewind()
    return false;
  }
  block_ = pre_->next(block_);
  pos_ = 0;
  if (block_ == nullptr) {
    data_end_ = true;
    end_ = 0;
    return false;
  }
  if (block_->err) read_errno_ = block_->err;
  b_ = block_->buf.get();
  end_ = block_->end;
  fast_ = block_->fast;
  starts_ = block_->starts.data();
  ends_ = block_->ends.data();
  nstarts_ = block_->nstarts;
  nends_ = block_->nends;
  tok_ = 0;
  resync_ = false;
  consumed_ += end_;
  if (block_->last) data_end_ = true;
  if (hook_) hook_(hook_ctx_, consumed_);
  return end_ > 0;
}

void WordReader::rewind() {
  eof_ = fail_ = data_end_ = false;
  pos_ = end_ = 0;
  fast_ = false;
  if (from_memory_) {
    b_ = memory_.data();
    end_ = memory_.size();
    consumed_ += memory_.size();
    return;
  }
  block_ = nullptr;
  pre_->start(true);
}

Word WordReader::read_slow() {
  if (eof_) return {};
  return fast_ ? read_fast() : read_bytewise();
}

Word WordReader::long_word(std::size_t start, std::size_t stop) {
  return make_word(b_ + start, stop - start, *digest_);
}

// Words found by the helper thread.
Word WordReader::read_fast() {
  for (;;) {
    if (resync_) {
      tok_ = static_cast<std::size_t>(
          std::lower_bound(starts_, starts_ + nstarts_, static_cast<std::uint32_t>(pos_)) - starts_);
      resync_ = false;
    }
    if (tok_ >= nstarts_) {
      pos_ = end_;
      if (!refill()) {
        // A block ending in whitespace may be followed by an empty one.
        if (!data_end_) continue;
        eof_ = fail_ = true;
        return {};
      }
      if (!fast_) return read_bytewise();
      continue;
    }
    const std::size_t start = starts_[tok_];
    if (tok_ >= nends_) return slow_word(start);
    const std::size_t stop = ends_[tok_++];
    pos_ = stop;
    return make_word(b_ + start, stop - start, *digest_);
  }
}

// Words found byte by byte, carriage returns removed on the way.
Word WordReader::read_bytewise() {
  for (;;) {
    while (pos_ < end_ && cls(b_[pos_]) != kWordByte) ++pos_;
    if (pos_ < end_) break;
    if (!refill()) {
      if (!data_end_) continue;
      eof_ = fail_ = true;
      return {};
    }
    if (fast_) return read_fast();
  }
  const std::size_t start = pos_;
  std::size_t i = pos_;
  while (i < end_ && cls(b_[i]) == kWordByte) ++i;
  if (i < end_) {
    const unsigned char k = cls(b_[i]);
    // A CR followed by whitespace ends the word as the whitespace would.
    if (k == kSpace || (k == kCR && i + 1 < end_ && cls(b_[i + 1]) == kSpace)) {
      pos_ = i;
      resync_ = true;
      return make_word(b_ + start, i - start, *digest_);
    }
  }
  return slow_word(start);
}

// A word that meets a carriage return inside or the end of the block:
// copied byte by byte, keeping at most kWordKeep bytes.
Word WordReader::slow_word(std::size_t start) {
  spill_.clear();
  std::uint64_t length = 0;
  bool term = false;
  char prev = 0;
  pos_ = start;
  for (;;) {
    if (pos_ == end_) {
      if (!refill()) {
        if (!data_end_) continue;
        eof_ = true;
        break;
      }
    }
    const char ch = b_[pos_];
    const unsigned char k = cls(ch);
    if (k == kSpace) break;
    ++pos_;
    if (k == kCR) continue;
    if (prev == ')' && ch == ')') term = true;
    prev = ch;
    if (length < kWordKeep) {
      spill_.push_back(ch);
    } else {
      // Too long to keep: its numbers are taken as it streams past.
      if (length == kWordKeep) {
        digest_->reset();
        digest_->feed(spill_.data(), spill_.size());
      }
      digest_->feed(&ch, 1);
    }
    ++length;
  }
  resync_ = true;  // pos_ moved past the word, maybe into a new block
  Word w;
  w.text = spill_;
  w.length = length;
  w.cut = length > spill_.size();
  w.term_seen = term;
  if (w.cut) w.digest = digest_.get();
  return w;
}

Word WordReader::read_colon_word() {
  // Byte by byte around each ':' that memchr finds. pos_ stands on
  // whitespace (or on the carriage return before it), or at the start of a
  // block that follows whitespace.
  for (;;) {
    if (eof_) return {};
    resync_ = true;
    const void* hit = pos_ < end_ ? std::memchr(b_ + pos_, ':', end_ - pos_) : nullptr;
    if (hit == nullptr) {
      // No keyword in the rest of the block. Its last word may go on in the
      // next one, so it is read as a word.
      std::size_t i = end_;
      while (i > pos_ && cls(b_[i - 1]) != kSpace) --i;
      if (i > pos_) pos_ = i - 1;
      const Word w = read_bytewise();
      if (eof_ || (!w.text.empty() && w.text[0] == ':')) return w;
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - b_);
    std::size_t j = at;
    while (j > pos_ && cls(b_[j - 1]) == kCR) --j;  // carriage returns are not there
    if (j == pos_ || cls(b_[j - 1]) == kSpace) {
      pos_ = at;
      return read_bytewise();
    }
    // A ':' inside a word: pass over that word.
    std::size_t stop = at;
    while (stop < end_ && cls(b_[stop]) != kSpace) ++stop;
    if (stop < end_) {
      pos_ = stop;
      continue;
    }
    // It runs to the end of the block: read it whole from its start.
    std::size_t first = at;
    while (first > pos_ && cls(b_[first - 1]) != kSpace) --first;
    if (first > pos_) pos_ = first - 1;
    const Word w = read_bytewise();
    if (eof_) return w;
  }
}

void WordReader::search(std::string_view keyword) {
  while (!eof_) {
    if (read_colon_word() == keyword) return;
  }
}

}  // namespace tarvolen
