// KLV coding of MXF: a 16-byte SMPTE universal label, a BER length and the
// value. Keys are compared by the bytes that identify them; byte 7 (the
// registry version) differs between writers and is ignored.
#pragma once

#include <array>
#include <cstdint>

#include "mxf/mxf_file.h"

namespace velm {
namespace mxf {

using Ul = std::array<uint8_t, 16>;

struct Klv {
  Ul key{};
  uint64_t offset = 0;       // of the key
  uint64_t valueOffset = 0;
  uint64_t length = 0;       // as declared; may run past the end of the file
};

// Reads the key and length at offset. False when they do not fit in the file,
// the key is not a SMPTE label or the length is not a valid BER length.
bool ReadKlv(MxfFile& file, uint64_t offset, Klv& klv);

// Decodes a BER length from p (at most avail bytes); sets used. False when it
// is malformed or longer than 8 bytes.
bool DecodeBerLength(const uint8_t* p, size_t avail, uint64_t& length, size_t& used);

// True when key matches pattern on bytes [0, n), skipping byte 7.
bool KeyMatches(const Ul& key, const uint8_t* pattern, size_t n);

bool IsPartitionPack(const Ul& key);        // header, body or footer
bool IsHeaderPartitionPack(const Ul& key);
bool IsPrimerPack(const Ul& key);
bool IsLocalSet(const Ul& key);             // a header metadata set
bool IsFill(const Ul& key);
bool IsEssenceElement(const Ul& key);       // generic container element
bool IsEncryptedTriplet(const Ul& key);

uint16_t Be16(const uint8_t* p);
uint32_t Be32(const uint8_t* p);
uint64_t Be64(const uint8_t* p);

}  // namespace mxf
}  // namespace velm
