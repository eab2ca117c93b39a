// Builds small AAF files for import tests through AafWriter: header,
// identification, content storage and helpers for mobs, slots and segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/auid.h"
#include "aaf/definitions.h"

namespace testsupport {

class AafFixture {
 public:
  explicit AafFixture(const std::string& company = "Test Co", const std::string& product = "Tester");

  velm::AafWriter w;
  int header = -1, content = -1, dictionary = -1;

  velm::MobId NewMobId();
  // A mob of the class, registered in the content storage.
  int Mob(velm::AafClassId cls, const velm::MobId& id, const std::string& name = "");
  // A null usage code is left unset.
  int Composition(const velm::MobId& id, const std::string& name = "",
                  const velm::Auid& usage = velm::Auid{});
  // A TimelineMobSlot holding segment.
  int Slot(int mob, int slotId, velm::AafRational rate, int segment, const char* name = nullptr,
           int physicalTrack = 0);
  int SourceClip(int64_t length, const velm::MobId& source, int slotId, int64_t start = 0,
                 const velm::Auid& def = velm::aaf::kDataDefSound);
  int Sequence(const std::vector<int>& components, int64_t length,
               const velm::Auid& def = velm::aaf::kDataDefSound);
  int Filler(int64_t length, const velm::Auid& def = velm::aaf::kDataDefSound);
  int Transition(int64_t length);
  int Timecode(int64_t start, int64_t length = 1);
  // An operation group over inputs with an optional constant amplitude.
  int OperationGroup(const velm::Auid& operation, const std::vector<int>& inputs, int64_t length,
                     double amplitude = -1);
  // Master mob -> file source mob with a WAVE descriptor (channels, 48 kHz,
  // frames long) located at url. Returns the master mob's id.
  velm::MobId MasterWithFile(const std::string& url, int channels, int64_t frames,
                             const std::string& name = "take", velm::MobId* sourceId = nullptr);

  bool Write(const std::string& path, std::string& error);

 private:
  uint8_t nextId_ = 1;
};

}  // namespace testsupport
