// Random MobIDs (SMPTE UMIDs) and version-4 AUIDs for one export.
#pragma once

#include <cstdint>
#include <random>

#include "export/export_records.h"

namespace velm {

class ExportIds {
 public:
  // Seeded from the system's random device and the current time.
  ExportIds();
  explicit ExportIds(uint64_t seed) : rng_(seed) {}

  MobId NewMobId();
  Auid NewAuid();

 private:
  std::mt19937_64 rng_;
};

}  // namespace velm
