#include "convert/read/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/read/block_scan.hpp"
#include "convert/read/number_digest.hpp"
#include "convert/read/prefetch.hpp"

namespace tarvolen {
namespace {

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
  r->has_id_ = true;
  r->pre_ = std::make_unique<Prefetcher>(fd, r->size_);
  // The first pass looks only for keywords, which needs no word finding.
  r->pre_->start(false);
  return r;
}

std::unique_ptr<WordReader> WordReader::over_memory(std::string_view data, std::size_t block_size) {
  std::unique_ptr<WordReader> r(new WordReader());
  r->size_ = data.size();
  r->pre_ = std::make_unique<Prefetcher>(data, block_size == 0 ? kBlockSize : block_size);
  r->pre_->start(false);  // as a file's first pass
  return r;
}

bool WordReader::refill() {
  if (data_end_) return false;
  block_ = pre_->next(block_);
  pos_ = 0;
  base_ = pass_bytes_;
  if (block_ == nullptr) {
    data_end_ = true;
    end_ = 0;
    return false;
  }
  if (block_->err) read_errno_ = block_->err;
  b_ = block_->data;
  end_ = block_->end;
  fast_ = block_->fast;
  starts_ = block_->starts.data();
  ends_ = block_->ends.data();
  nstarts_ = block_->nstarts;
  nends_ = block_->nends;
  tok_ = 0;
  resync_ = false;
  consumed_ += end_;
  pass_bytes_ += end_;
  if (block_->last) {
    data_end_ = true;
    if (block_->err == 0 && base_ + end_ < size_) {
      has_end_mark_ = true;
      end_mark_ = base_ + end_;
    }
  }
  if (hook_) hook_(hook_ctx_, consumed_);
  return end_ > 0;
}

void WordReader::rewind() {
  eof_ = fail_ = data_end_ = false;
  pos_ = end_ = 0;
  base_ = pass_bytes_ = 0;
  fast_ = false;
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
