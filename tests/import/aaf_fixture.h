// Builds small AAF files for import tests through AafWriter: header,
// identification, content storage and helpers for mobs, slots and segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aaf/aaf_writer.h"
#include "aaf/auid.h"

namespace testsupport {

constexpr const char* kSound = "01030202-0200-0000-060e-2b3404010101";
constexpr const char* kPicture = "01030202-0100-0000-060e-2b3404010101";
constexpr const char* kTimecodeDef = "01030201-0100-0000-060e-2b3404010101";
constexpr const char* kTopLevel = "0d010102-0101-0700-060e-2b3404010101";
constexpr const char* kSubClip = "0d010102-0101-0500-060e-2b3404010101";
constexpr const char* kAmplitude = "e4962321-2267-11d3-8a4c-0050040ef7d2";

class AafFixture {
 public:
  explicit AafFixture(const std::string& company = "Test Co", const std::string& product = "Tester");

  velm::AafWriter w;
  int header = -1, content = -1, dictionary = -1;

  velm::MobId NewMobId();
  // A mob of the class, registered in the content storage.
  int Mob(const char* cls, const velm::MobId& id, const std::string& name = "");
  int Composition(const velm::MobId& id, const std::string& name = "", const char* usage = nullptr);
  // A TimelineMobSlot holding segment.
  int Slot(int mob, int slotId, velm::AafRational rate, int segment, const char* name = nullptr,
           int physicalTrack = 0);
  int SourceClip(int64_t length, const velm::MobId& source, int slotId, int64_t start = 0,
                 const char* def = kSound);
  int Sequence(const std::vector<int>& components, int64_t length, const char* def = kSound);
  int Filler(int64_t length, const char* def = kSound);
  int Transition(int64_t length);
  int Timecode(int64_t start, int64_t length = 1);
  // An operation group over inputs with an optional constant amplitude.
  int OperationGroup(const char* operation, const std::vector<int>& inputs, int64_t length,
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
