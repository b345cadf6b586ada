// A stretch of an input file read where it lies in the page cache: mapped
// read-only instead of copied.
//
// A mapped file that shrinks (another program truncates it while it is
// read) would end the process with SIGBUS at the first byte past its new
// end. Here such a read gives zero bytes instead, and the range tells where
// it happened (faulted_before()): the bytes from there on are not the
// file's, and the reading must end in an error. Any other SIGBUS keeps its
// old handling.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolen {

class MappedRange {
 public:
  MappedRange() = default;
  ~MappedRange() { unmap(); }
  MappedRange(const MappedRange&) = delete;
  MappedRange& operator=(const MappedRange&) = delete;

  // Maps `length` bytes of the file open at `fd` from `offset` (a multiple
  // of the page size), its pages read in as they are first read (the
  // kernel told they will be read in order). False when it cannot (no
  // mapping, or too many ranges mapped at once): read the bytes another way.
  bool map(int fd, std::uint64_t offset, std::size_t length);
  // Gives the mapping back; nothing happens when there is none.
  void unmap();

  const char* data() const { return data_; }
  // A read of the range went past the file's end, since it was mapped, at
  // or before `end` (a place in the range): the bytes before `end` may not
  // all be the file's.
  bool faulted_before(const char* end) const;

 private:
  const char* data_ = nullptr;
  std::size_t length_ = 0;
  int slot_ = -1;
};

}  // namespace tarvolen
