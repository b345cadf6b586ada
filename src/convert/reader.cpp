#include "convert/reader.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvolen {
namespace {

constexpr std::size_t kBufSize = 1 << 20;

// Byte classes: 0 word byte, 1 whitespace, 2 carriage return, 3 end of data.
enum : unsigned char { kWordByte = 0, kSpace = 1, kCR = 2, kEnd = 3 };

struct ClassTable {
  unsigned char c[256] = {};
  constexpr ClassTable() {
    c[9] = c[10] = c[11] = c[12] = c[32] = kSpace;
    c[13] = kCR;
    c[26] = kEnd;
  }
};
constexpr ClassTable kClass;

inline unsigned char cls(char ch) { return kClass.c[static_cast<unsigned char>(ch)]; }

}  // namespace

std::unique_ptr<WordReader> WordReader::open_file(const std::string& path, int& err) {
  err = 0;
  if (path.find('\0') != std::string::npos) {
    err = ENOENT;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<WordReader> r(new WordReader());
  r->fd_ = fd;
  r->size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  r->cap_ = kBufSize;
  r->buf_.reset(new char[kBufSize]);
  // A file that opens but cannot be read is as good as one that does not open.
  if (!r->refill() && r->read_errno_ != 0) {
    err = r->read_errno_;
    return nullptr;
  }
  return r;
}

std::unique_ptr<WordReader> WordReader::over_memory(std::string_view data) {
  std::unique_ptr<WordReader> r(new WordReader());
  r->from_memory_ = true;
  r->memory_ = data;
  r->size_ = data.size();
  r->rewind();
  return r;
}

WordReader::~WordReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool WordReader::refill() {
  if (data_end_) return false;
  if (from_memory_) {
    // The whole memory block is handed out at once by rewind().
    data_end_ = true;
    return false;
  }
  ssize_t n;
  do {
    n = ::read(fd_, buf_.get(), cap_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) read_errno_ = errno;
    data_end_ = true;
    pos_ = end_ = 0;
    return false;
  }
  consumed_ += static_cast<std::uint64_t>(n);
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  if (hook_) hook_(hook_ctx_, consumed_);
  return true;
}

void WordReader::rewind() {
  eof_ = fail_ = data_end_ = false;
  if (from_memory_) {
    // Memory is read in place: the view is the buffer.
    pos_ = 0;
    end_ = memory_.size();
    consumed_ += memory_.size();
    return;
  }
  pos_ = end_ = 0;
  if (::lseek(fd_, 0, SEEK_SET) < 0) {
    // Not seekable (a pipe): the second pass sees no data.
    data_end_ = true;
    return;
  }
  refill();
}

Word WordReader::read() {
  if (eof_) return {};
  const char* b = from_memory_ ? memory_.data() : buf_.get();
  // Skip whitespace; carriage returns are removed, so they are skipped too.
  for (;;) {
    while (pos_ < end_) {
      const unsigned char k = cls(b[pos_]);
      if (k == kSpace || k == kCR) {
        ++pos_;
        continue;
      }
      break;
    }
    if (pos_ < end_) {
      if (cls(b[pos_]) == kEnd) {
        data_end_ = true;
        pos_ = end_;
        eof_ = fail_ = true;
        return {};
      }
      break;
    }
    if (!refill()) {
      eof_ = fail_ = true;
      return {};
    }
  }
  const std::size_t start = pos_;
  std::size_t i = pos_;
  while (i < end_ && cls(b[i]) == kWordByte) ++i;
  if (i < end_) {
    const unsigned char k = cls(b[i]);
    // A CR followed by whitespace ends the word as the whitespace would.
    if (k == kSpace || (k == kCR && i + 1 < end_ && cls(b[i + 1]) == kSpace)) {
      pos_ = i;
      Word w;
      w.text = std::string_view(b + start, i - start);
      w.length = w.text.size();
      if (w.length > kWordKeep) {
        w.term_seen = w.text.find("))") != std::string_view::npos;
        w.text = w.text.substr(0, kWordKeep);
        w.cut = true;
      }
      return w;
    }
  }
  return slow_word(start);
}

// A word that meets a carriage return inside, byte 26, or the end of the
// buffer: copied byte by byte, keeping at most kWordKeep bytes.
Word WordReader::slow_word(std::size_t start) {
  const char* b = from_memory_ ? memory_.data() : buf_.get();
  spill_.clear();
  std::uint64_t length = 0;
  bool term = false;
  char prev = 0;
  pos_ = start;
  for (;;) {
    if (pos_ == end_) {
      if (!refill()) {
        eof_ = true;
        break;
      }
      b = buf_.get();
    }
    const char ch = b[pos_];
    const unsigned char k = cls(ch);
    if (k == kSpace) break;
    if (k == kEnd) {
      data_end_ = true;
      pos_ = end_;
      eof_ = true;
      break;
    }
    ++pos_;
    if (k == kCR) continue;
    if (prev == ')' && ch == ')') term = true;
    prev = ch;
    if (spill_.size() < kWordKeep) spill_.push_back(ch);
    ++length;
  }
  Word w;
  w.text = spill_;
  w.length = length;
  w.cut = length > spill_.size();
  w.term_seen = term;
  return w;
}

void WordReader::search(std::string_view keyword) {
  while (!eof_) {
    if (read() == keyword) return;
  }
}

}  // namespace tarvolen
