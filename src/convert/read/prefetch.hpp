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
  static constexpr int kBlocks = 3;
  // A mapped block, and a page after it for the padded reads.
  static constexpr std::size_t kMapLength = kBlockSize + 4096;
  static_assert(kMapLength - kBlockSize >= kBlockPad, "a mapped block keeps its padding readable");

  void stop();
  void run();
  // Fills `b` from the source, then marks the end of the data and scans.
  void fill_from_file(Block* b);
  void fill_from_memory(Block* b);
  void finish(Block* b);
  MappedRange& map_of(const Block* b);
  // Gives back the mapping `b` views, if any.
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
  MappedRange maps_[kBlocks];  // what each block views of the file, if anything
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
