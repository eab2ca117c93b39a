// SMPTE UMIDs as MXF stores them and as AAF files store MobIDs. Both are 32
// bytes: a 12-byte label, a length byte, a 3-byte instance number and a
// 16-byte material number. AAF keeps the material number as a GUID whose
// first three fields are little-endian (and, when the material number is a
// SMPTE label, with its two halves swapped), MXF as plain bytes.
#pragma once

#include <vector>

#include "mxf/mxf_header.h"

namespace velm {
namespace mxf {

// The byte layouts in which an MXF file may carry the package UID of an AAF
// MobID given as its stored bytes: as stored, with the GUID fields in network
// order, and with label halves swapped back.
std::vector<Umid> UmidsForMobId(const Umid& storedMobId);

}  // namespace mxf
}  // namespace velm
