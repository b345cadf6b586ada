// The read-ahead: blocks of input, read from a file on a helper thread
// (kBlocks in flight at most) or cut from bytes in memory, each scanned for
// its words when asked.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "convert/read/block_scan.hpp"
#include "convert/read/mapped_input.hpp"

namespace tarvolen {

class Prefetcher {
 public:
  // Reads the file open at `fd`, which it owns and closes. `size` is the
  // file's size when known: small files get small blocks.
  Prefetcher(int fd, std::uint64_t size);
  // Cuts `data` (which must outlive the prefetcher) into blocks of
  // `block_size` bytes (at most kBlockSize), in the caller's thread.
  Prefetcher(std::string_view data, std::size_t block_size);
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Starts again from the first byte; with `scan`, blocks come with their
  // words found.
  void start(bool scan);
  // The next block, or null when the data has ended. Gives back `used`,
  // whose bytes may be overwritten from then on.
  Block* next(Block* used);

 private:
  static constexpr int kBlocks = 4;
  // Blocks given back before the helper is woken to fill them.
  static constexpr std::size_t kWakeAfter = 2;
  // A mapped block, and a page after it for the padded reads.
  static constexpr std::size_t kMapLength = kBlockSize + 4096;
  static_assert(kMapLength - kBlockSize >= kBlockPad, "a mapped block keeps its padding readable");
  // Blocks are views into windows of the file mapped kWindow bytes at a
  // time (and a page more): unmapping makes the kernel flush the other
  // cores' address caches, which a guest pays dearly for, so it is done
  // once a window, not once a block. Two windows cover the blocks in
  // flight. Their pages stay mapped until the window goes (up to twice
  // kWindow of the page cache counted in the process's resident size): 2
  // MiB flushes 8 times less than a block at a time for 4 MiB more.
  static constexpr std::size_t kWindow = 8 * kBlockSize;
  struct Window {
    MappedRange map;
    std::uint64_t offset = 0;  // of the file, where the window begins
    std::size_t length = 0;
    int blocks = 0;            // the blocks viewing it now
  };

  void stop();
  void run();
  // Fills `b` from the source, then marks the end of the data and scans.
  void fill_from_file(Block* b);
  void fill_from_memory(Block* b);
  void finish(Block* b);
  int index_of(const Block* b) const;
  // A window that holds the block at offset_, mapped if need be; null
  // when none can be.
  Window* window_for_next_block();
  // Gives back the window `b` views, if any (unmapped once no block views it).
  void unmap(Block* b);
  // True when `b` was mapped and read past the file's end: then it is made
  // a failed read that ends the data.
  bool lost(Block* b);

  int fd_ = -1;
  std::uint64_t size_ = 0;    // the file's size when it was opened
  std::uint64_t offset_ = 0;  // where the next block is read
  std::string_view memory_;
  bool from_memory_ = false;
  std::size_t memory_pos_ = 0;
  bool memory_done_ = false;
  int memory_turn_ = 0;

  std::unique_ptr<Block> blocks_[kBlocks];
  Window windows_[2];
  Window* viewed_[kBlocks] = {};  // the window each block views, if any
  std::deque<Block*> free_, ready_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
  bool stopping_ = false;
  bool done_ = false;
  bool started_once_ = false;
  bool scan_ = false;
};

}  // namespace tarvolen
