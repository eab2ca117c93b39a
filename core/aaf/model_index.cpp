#include "aaf/model.h"

#include "aaf/model_tables.h"

namespace velm {

namespace {

ModelIndex BuildIndex() {
  ModelIndex index;
  for (const AafClassModel& cls : kAafClasses) {
    index.classByName[cls.name] = &cls;
    index.classByAuid[AuidFromString(cls.auid)] = &cls;
    for (int i = 0; i < cls.numProps; ++i)
      index.pidByProperty[AuidFromString(cls.props[i].auid)] = cls.props[i].pid;
  }
  for (const AafTypeModel& type : kAafTypes) index.typeByAuid[AuidFromString(type.auid)] = &type;
  for (const AafClassModel& cls : kAafClasses) {
    const AafClassModel* parent = nullptr;
    if (cls.parent) {
      auto it = index.classByAuid.find(AuidFromString(cls.parent));
      if (it != index.classByAuid.end()) parent = it->second;
    }
    index.parentOf.push_back(parent);
  }
  return index;
}

}  // namespace

const ModelIndex& Model() {
  static const ModelIndex index = BuildIndex();  // thread-safe one-time construction
  return index;
}

const AafClassModel* FindClassModel(const char* name) {
  const auto& map = Model().classByName;
  auto it = map.find(name ? std::string_view(name) : std::string_view());
  return it == map.end() ? nullptr : it->second;
}

const AafClassModel* FindClassModel(const Auid& auid) {
  const auto& map = Model().classByAuid;
  auto it = map.find(auid);
  return it == map.end() ? nullptr : it->second;
}

const AafTypeModel* FindTypeModel(const Auid& auid) {
  const auto& map = Model().typeByAuid;
  auto it = map.find(auid);
  return it == map.end() ? nullptr : it->second;
}

const AafClassModel* ParentClass(const AafClassModel* cls) {
  if (!cls || !cls->parent) return nullptr;
  const ModelIndex& model = Model();
  if (cls >= kAafClasses && cls < kAafClasses + kAafClassCount) return model.parentOf[cls - kAafClasses];
  return FindClassModel(AuidFromString(cls->parent));
}

}  // namespace velm
