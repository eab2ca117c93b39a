#include "cfb/cfb_tables.h"

#include <cstring>

#include "cfb/cfb_format.h"

namespace velm {
namespace cfb {

namespace {

constexpr uint32_t kEntriesPerSector = kWriterSectorSize / 4;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDifatEntriesPerSector = kEntriesPerSector - 1;  // the last links on

}  // namespace

AllocationTables AppendAllocationTables(std::vector<uint32_t>& fat) {
  AllocationTables t;
  const uint64_t used = fat.size();
  for (;;) {
    const uint64_t f = (used + t.fatSectors + t.difatSectors + kEntriesPerSector - 1) / kEntriesPerSector;
    const uint64_t d = f > kHeaderDifatEntries
                           ? (f - kHeaderDifatEntries + kDifatEntriesPerSector - 1) / kDifatEntriesPerSector
                           : 0;
    if (f == t.fatSectors && d == t.difatSectors) break;
    t.fatSectors = f;
    t.difatSectors = d;
  }
  t.firstFatSector = static_cast<uint32_t>(fat.size());
  fat.insert(fat.end(), t.fatSectors, kFatSect);
  t.firstDifatSector = static_cast<uint32_t>(fat.size());
  fat.insert(fat.end(), t.difatSectors, kDifSect);
  fat.resize(t.fatSectors * kEntriesPerSector, kFreeSect);
  return t;
}

void FillFileHeader(uint8_t* block, const std::array<uint8_t, 16>& clsid,
                    const AllocationTables& t, const HeaderPlaces& p) {
  std::memset(block, 0, kWriterSectorSize);
  std::memcpy(block, kSignature, 8);
  std::memcpy(block + 0x08, clsid.data(), 16);
  PutU16(&block[0x18], 0x003E);
  PutU16(&block[0x1A], 0x0004);
  PutU16(&block[0x1C], 0xFFFE);
  PutU16(&block[0x1E], 0x000C);
  PutU16(&block[0x20], 0x0006);
  PutU32(&block[0x28], static_cast<uint32_t>(p.dirSectors));
  PutU32(&block[0x2C], static_cast<uint32_t>(t.fatSectors));
  PutU32(&block[0x30], p.firstDirSector);
  PutU32(&block[0x38], kMiniStreamCutoff);
  PutU32(&block[0x3C], p.firstMiniFatSector);
  PutU32(&block[0x40], static_cast<uint32_t>(p.miniFatSectors));
  PutU32(&block[0x44], t.difatSectors ? t.firstDifatSector : kEndOfChain);
  PutU32(&block[0x48], static_cast<uint32_t>(t.difatSectors));
  for (uint32_t k = 0; k < kHeaderDifatEntries; ++k)
    PutU32(&block[0x4C + 4 * k], k < t.fatSectors ? t.firstFatSector + k : kFreeSect);
}

void FillDifatSector(uint8_t* block, uint64_t j, const AllocationTables& t) {
  std::memset(block, 0, kWriterSectorSize);
  for (uint64_t i = 0; i < kDifatEntriesPerSector; ++i) {
    const uint64_t k = kHeaderDifatEntries + kDifatEntriesPerSector * j + i;
    PutU32(&block[4 * i], k < t.fatSectors ? static_cast<uint32_t>(t.firstFatSector + k) : kFreeSect);
  }
  PutU32(&block[4 * kDifatEntriesPerSector],
         j + 1 < t.difatSectors ? static_cast<uint32_t>(t.firstDifatSector + j + 1) : kEndOfChain);
}

}  // namespace cfb
}  // namespace velm
