#include "mxf/klv.h"

namespace velm {
namespace mxf {
namespace {

const uint8_t kPartitionPack[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                  0x0D, 0x01, 0x02, 0x01, 0x01};
const uint8_t kPrimerPack[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                               0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01};
const uint8_t kLocalSet[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01};
const uint8_t kFill[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                         0x03, 0x01, 0x02, 0x10, 0x01};
const uint8_t kEssenceElement[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                   0x0D, 0x01, 0x03, 0x01};
const uint8_t kEncryptedTriplet[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x07,
                                     0x0D, 0x01, 0x03, 0x01, 0x02, 0x7E, 0x01};

}  // namespace

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint64_t Be64(const uint8_t* p) { return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4); }

bool KeyMatches(const Ul& key, const uint8_t* pattern, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (i != 7 && key[i] != pattern[i]) return false;
  }
  return true;
}

bool IsPartitionPack(const Ul& key) {
  return KeyMatches(key, kPartitionPack, sizeof kPartitionPack) && key[13] >= 0x02 &&
         key[13] <= 0x04;
}
bool IsHeaderPartitionPack(const Ul& key) { return IsPartitionPack(key) && key[13] == 0x02; }
bool IsPrimerPack(const Ul& key) { return KeyMatches(key, kPrimerPack, sizeof kPrimerPack); }
bool IsLocalSet(const Ul& key) { return KeyMatches(key, kLocalSet, sizeof kLocalSet); }
bool IsFill(const Ul& key) { return KeyMatches(key, kFill, sizeof kFill); }
bool IsEssenceElement(const Ul& key) {
  return KeyMatches(key, kEssenceElement, sizeof kEssenceElement);
}
bool IsEncryptedTriplet(const Ul& key) {
  return KeyMatches(key, kEncryptedTriplet, sizeof kEncryptedTriplet);
}

bool DecodeBerLength(const uint8_t* p, size_t avail, uint64_t& length, size_t& used) {
  if (avail < 1) return false;
  if (p[0] < 0x80) {
    length = p[0];
    used = 1;
    return true;
  }
  const size_t n = p[0] & 0x7F;
  if (n == 0 || n > 8 || avail < 1 + n) return false;  // 0x80: indefinite, not allowed
  length = 0;
  for (size_t i = 0; i < n; ++i) length = length << 8 | p[1 + i];
  used = 1 + n;
  return true;
}

bool ReadKlv(MxfFile& file, uint64_t offset, Klv& klv) {
  uint8_t head[25];
  const size_t got = file.ReadAt(offset, head, sizeof head);
  if (got < 17 || head[0] != 0x06 || head[1] != 0x0E || head[2] != 0x2B || head[3] != 0x34) {
    return false;
  }
  size_t used = 0;
  if (!DecodeBerLength(head + 16, got - 16, klv.length, used)) return false;
  for (size_t i = 0; i < 16; ++i) klv.key[i] = head[i];
  klv.offset = offset;
  klv.valueOffset = offset + 16 + used;
  return true;
}

}  // namespace mxf
}  // namespace velm
