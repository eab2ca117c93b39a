// Reading an exported AAF file back in tests: objects by class and property
// name through the AAF reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/model.h"

namespace velm_test {

class AafView {
 public:
  using Obj = velm::AafReader::Object;

  bool Open(const std::string& path) {
    std::string error;
    bool ok = reader.Open(path, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  // Local id of a property of the model class or one of its ancestors, or of
  // an extension property the file defines.
  uint16_t Pid(const char* cls, const char* prop) const {
    for (const velm::AafClassModel* c = velm::FindClassModel(cls); c; c = velm::ParentClass(c))
      for (int i = 0; i < c->numProps; ++i)
        if (std::string(c->props[i].name) == prop) return c->props[i].pid;
    return reader.PidByName(prop);
  }

  Obj Ref(Obj o, const char* cls, const char* prop) const { return reader.Ref(o, Pid(cls, prop)); }
  std::vector<Obj> Refs(Obj o, const char* cls, const char* prop) const {
    return reader.Refs(o, Pid(cls, prop));
  }
  int64_t Int(Obj o, const char* cls, const char* prop, int64_t def = -999) const {
    return reader.Int(o, Pid(cls, prop), def);
  }
  bool Has(Obj o, const char* cls, const char* prop) const {
    return reader.Find(o, Pid(cls, prop)) != nullptr;
  }
  std::string String(Obj o, const char* cls, const char* prop) const {
    return reader.String(o, Pid(cls, prop));
  }
  double Number(Obj o, const char* cls, const char* prop) const {
    double v = -999;
    reader.IndirectNumber(o, Pid(cls, prop), v);
    return v;
  }
  std::string Class(Obj o) const { return reader.ClassName(o); }
  // Name of the definition a weak reference points at.
  std::string DefName(Obj o, const char* cls, const char* prop) const {
    velm::Auid key{};
    if (!reader.WeakRefKey(o, Pid(cls, prop), key)) return "";
    return reader.DefinitionName(key);
  }

  Obj Content() const { return Ref(reader.header, "Header", "Content"); }
  std::vector<Obj> Mobs() const { return Refs(Content(), "ContentStorage", "Mobs"); }
  std::vector<Obj> MobsOf(const char* cls) const {
    std::vector<Obj> out;
    for (Obj m : Mobs())
      if (Class(m) == cls) out.push_back(m);
    return out;
  }
  Obj Composition() const {
    auto c = MobsOf("CompositionMob");
    return c.size() == 1 ? c[0] : nullptr;
  }
  std::vector<Obj> Slots(Obj mob) const { return Refs(mob, "Mob", "Slots"); }
  Obj Segment(Obj slot) const { return Ref(slot, "MobSlot", "Segment"); }
  std::vector<Obj> Components(Obj sequence) const {
    return Refs(sequence, "Sequence", "Components");
  }
  std::vector<std::string> Classes(const std::vector<Obj>& objs) const {
    std::vector<std::string> out;
    for (Obj o : objs) out.push_back(Class(o));
    return out;
  }
  // The track slot of the composition with this name.
  Obj Slot(const std::string& name) const {
    for (Obj s : Slots(Composition()))
      if (String(s, "MobSlot", "SlotName") == name) return s;
    return nullptr;
  }
  // The sequence under the slot's pan and gain groups.
  Obj Sequence(Obj slot) const {
    Obj o = Segment(slot);
    while (o && Class(o) == "OperationGroup") {
      auto inputs = Refs(o, "OperationGroup", "InputSegments");
      o = inputs.empty() ? nullptr : inputs[0];
    }
    return o;
  }

  velm::AafReader reader;
};

}  // namespace velm_test
