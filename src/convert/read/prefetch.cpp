#include "convert/read/prefetch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/base/signals.hpp"

namespace tarvolen {

Prefetcher::Prefetcher(int fd, std::uint64_t size) : fd_(fd), size_(size) {
  std::size_t cap = kBlockSize;
  if (size > 0 && size < kBlockSize) cap = (static_cast<std::size_t>(size) + 4095) & ~std::size_t{4095};
  for (auto& b : blocks_) b = std::make_unique<Block>(cap);
}

Prefetcher::Prefetcher(std::string_view data, std::size_t block_size)
    : memory_(data), from_memory_(true) {
  const std::size_t cap = block_size == 0 ? 1 : block_size < kBlockSize ? block_size : kBlockSize;
  for (auto& b : blocks_) b = std::make_unique<Block>(cap);
}

Prefetcher::~Prefetcher() {
  stop();
  for (auto& b : blocks_) unmap(b.get());
  if (fd_ >= 0) ::close(fd_);
}

void Prefetcher::start(bool scan) {
  stop();
  scan_ = scan;
  ready_.clear();
  free_.clear();
  for (auto& b : blocks_) free_.push_back(b.get());
  stopping_ = false;
  done_ = false;
  if (from_memory_) {
    memory_pos_ = 0;
    memory_done_ = false;
    return;
  }
  offset_ = 0;
  if (::lseek(fd_, 0, SEEK_SET) < 0 && started_once_) {
    done_ = true;  // not seekable (a pipe): the second pass sees no data
    return;
  }
  started_once_ = true;
  thread_ = StartHelper([this] { run(); });
}

Block* Prefetcher::next(Block* used) {
  if (from_memory_) {
    if (memory_done_) return nullptr;
    // Blocks take turns, so the one given back is not the one filled.
    Block* b = blocks_[memory_turn_].get();
    memory_turn_ = (memory_turn_ + 1) % kBlocks;
    fill_from_memory(b);
    return b;
  }
  std::unique_lock<std::mutex> lock(mu_);
  if (used) {
    // The block was read through: when its file shrank meanwhile, the data
    // ends here in an error.
    if (lost(used)) {
      done_ = true;
      return used;
    }
    free_.push_back(used);
    // The helper is woken for two free blocks at once, not for each (a
    // wake-up is the dearest part of a hand-over), and at once when the
    // caller is about to wait for it.
    if (free_.size() >= kWakeAfter || ready_.empty()) cv_.notify_all();
  }
  cv_.wait(lock, [this] { return !ready_.empty() || done_; });
  if (ready_.empty()) return nullptr;
  Block* b = ready_.front();
  ready_.pop_front();
  return b;
}

void Prefetcher::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// A byte 26 ends the data: nothing from it on is ever looked at (the scan
// finds it on its way).
void Prefetcher::finish(Block* b) {
  if (b->data == b->buf.get()) b->pad();
  if (scan_) {
    b->scan();
    return;
  }
  if (const void* eod = std::memchr(b->data, 26, b->end)) {
    b->end = static_cast<std::size_t>(static_cast<const char*>(eod) - b->data);
    b->last = true;
  }
  b->fast = false;
}

void Prefetcher::fill_from_memory(Block* b) {
  const std::size_t n = std::min(b->cap, memory_.size() - memory_pos_);
  std::memcpy(b->buf.get(), memory_.data() + memory_pos_, n);
  memory_pos_ += n;
  b->err = 0;
  b->end = n;
  b->last = memory_pos_ == memory_.size();
  finish(b);
  if (b->last) memory_done_ = true;
}

int Prefetcher::index_of(const Block* b) const {
  int i = 0;
  while (blocks_[i].get() != b) ++i;
  return i;
}

void Prefetcher::unmap(Block* b) {
  Window*& w = viewed_[index_of(b)];
  if (w != nullptr && --w->blocks == 0) w->map.unmap();
  w = nullptr;
  b->data = b->buf.get();
}

Prefetcher::Window* Prefetcher::window_for_next_block() {
  for (Window& w : windows_)
    if (w.map.data() != nullptr && offset_ >= w.offset && offset_ + kMapLength <= w.offset + w.length) return &w;
  for (Window& w : windows_) {
    if (w.blocks > 0) continue;
    // The window's last block keeps a page after it, as every block does;
    // and nothing past the file's end is mapped.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow + 4096, size_ - offset_));
    if (!w.map.map(fd_, offset_, length)) return nullptr;
    w.offset = offset_;
    w.length = length;
    return &w;
  }
  return nullptr;
}

// A block whose mapping was read past the file's end (the file shrank):
// its bytes were not the file's. It becomes a failed read that ends the data.
bool Prefetcher::lost(Block* b) {
  const Window* w = viewed_[index_of(b)];
  if (w == nullptr || !w->map.faulted_before(b->data + b->end)) return false;
  // The window stays until the block is filled again or the read-ahead
  // ends (the helper's to give back: it may be mapping the other one now).
  b->data = b->buf.get();
  b->err = EIO;
  b->end = 0;
  b->last = true;
  b->fast = false;
  return true;
}

void Prefetcher::fill_from_file(Block* b) {
  unmap(b);
  // A whole block with a page to spare before the end of the file is read
  // where it lies in the page cache: mapped, not copied.
  Window* w = nullptr;
  if (b->cap == kBlockSize && offset_ + kMapLength <= size_ && (w = window_for_next_block()) != nullptr) {
    viewed_[index_of(b)] = w;
    ++w->blocks;
    b->data = w->map.data() + (offset_ - w->offset);
    b->err = 0;
    b->end = kBlockSize;
    b->last = false;
    offset_ += kBlockSize;
    finish(b);
    lost(b);  // the scan read every byte
    return;
  }
  ssize_t n;
  do {
    n = ::pread(fd_, b->buf.get(), b->cap, static_cast<off_t>(offset_));
  } while (n < 0 && errno == EINTR);
  if (n > 0) offset_ += static_cast<std::uint64_t>(n);
  b->err = n < 0 ? errno : 0;
  b->end = n > 0 ? static_cast<std::size_t>(n) : 0;
  b->last = n <= 0;
  finish(b);
}

void Prefetcher::run() {
  for (;;) {
    Block* b;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return !free_.empty() || stopping_; });
      if (stopping_) return;
      b = free_.front();
      free_.pop_front();
    }
    fill_from_file(b);
    std::lock_guard<std::mutex> lock(mu_);
    ready_.push_back(b);
    if (b->last) done_ = true;
    cv_.notify_all();
    if (b->last) return;
  }
}

}  // namespace tarvolen
