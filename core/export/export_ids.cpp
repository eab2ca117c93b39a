/*
 * Draws 64-bit values from the object's one generator and lays them out as ids, so with a fixed
 * seed the results depend on the order of calls.
 */
#include "export/export_ids.h"

#include <ctime>

namespace velm {

namespace {

void StoreLittleEndian(uint64_t value, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t Seed() {
  std::random_device device;
  uint32_t drawn = device();
  return static_cast<uint64_t>(drawn ^ static_cast<uint32_t>(std::time(nullptr)));
}

}  // namespace

ExportIds::ExportIds() : rng_(Seed()) {}

MobId ExportIds::NewMobId() {
  static const uint8_t kLabel[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                     0x01, 0x01, 0x01, 0x01, 0x0F, 0x00};
  MobId id{};
  for (int i = 0; i < 12; ++i) id[i] = kLabel[i];
  id[12] = 0x13;
  StoreLittleEndian(rng_(), &id[16]);
  StoreLittleEndian(rng_(), &id[24]);
  return id;
}

Auid ExportIds::NewAuid() {
  uint64_t first = rng_();
  uint64_t second = rng_();
  // Stored low byte first, the top four bits of first land in byte 7 as version 4, and the top two
  // bits of second's low byte land in byte 8 as the variant.
  first = (first & 0x0FFFFFFFFFFFFFFFull) | 0x4000000000000000ull;
  second = (second & ~0xC0ull) | 0x80ull;
  Auid id{};
  StoreLittleEndian(first, &id[0]);
  StoreLittleEndian(second, &id[8]);
  return id;
}

}  // namespace velm
