// The parts both compound file writers lay out the same way: the FAT and
// DIFAT sectors appended to a table, the 4096-byte file header and the DIFAT
// sectors that list FAT sectors past the header's 109.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velm {
namespace cfb {

constexpr uint32_t kWriterSectorSize = 4096;  // version 4
constexpr uint32_t kMiniStreamCutoff = 4096;

// Where the allocation tables went.
struct AllocationTables {
  uint64_t fatSectors = 0;
  uint64_t difatSectors = 0;
  uint32_t firstFatSector = 0;
  uint32_t firstDifatSector = 0;
};

// Appends the FAT's own sectors and the DIFAT's to fat (they describe
// themselves too, so their count is a fixed point) and pads it to whole
// sectors with free entries.
AllocationTables AppendAllocationTables(std::vector<uint32_t>& fat);

// The rest of the header: the directory and the mini FAT.
struct HeaderPlaces {
  uint64_t dirSectors = 0;
  uint32_t firstDirSector = 0;
  uint64_t miniFatSectors = 0;
  uint32_t firstMiniFatSector = 0;
};

// Fills block (kWriterSectorSize bytes) with the file header.
void FillFileHeader(uint8_t* block, const std::array<uint8_t, 16>& clsid,
                    const AllocationTables& tables, const HeaderPlaces& places);

// Fills block with DIFAT sector j (from 0).
void FillDifatSector(uint8_t* block, uint64_t j, const AllocationTables& tables);

}  // namespace cfb
}  // namespace velm
