// The block scan compiled for AVX-512 (BW and VBMI2: a chunk classified in
// one load, its word positions packed by one compress), BMI and POPCNT
// (this unit's own compiler flags); Block::scan() takes it where the CPU
// has them.
#include "convert/read/block_scan_kernel.hpp"

namespace tarvolen {

void ScanWithAvx512(Block& blk, std::uint64_t* ws, std::uint32_t* starts, std::uint32_t* ends) {
  ScanBlock(blk, ws, starts, ends);
}

}  // namespace tarvolen
