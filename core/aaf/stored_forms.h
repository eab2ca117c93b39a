// Stored forms of a property value: the code each entry of an object's
// "properties" stream carries beside its local identification. The writer
// stores values in these forms and the reader tells them apart by them.
#pragma once

#include <cstdint>

namespace velm {

constexpr uint16_t kFormData = 0x82;
constexpr uint16_t kFormDataStream = 0x42;
constexpr uint16_t kFormStrongRef = 0x22;
constexpr uint16_t kFormStrongRefVector = 0x32;
constexpr uint16_t kFormStrongRefSet = 0x3A;
constexpr uint16_t kFormWeakRef = 0x02;
constexpr uint16_t kFormWeakRefVector = 0x12;

}  // namespace velm
