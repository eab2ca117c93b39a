#include "aaf/model.h"

#include "aaf/model_tables.h"

namespace velm {

namespace {

void AddText(ModelIndex& index, const char* text) {
  if (!text || index.auidByText.count(text)) return;
  const Auid auid = AuidFromString(text);
  index.auidByText.emplace(text, auid);
  auto type = index.typeByAuid.find(auid);
  if (type != index.typeByAuid.end()) index.typeByText.emplace(text, type->second);
  auto cls = index.classByAuid.find(auid);
  if (cls != index.classByAuid.end()) index.classByText.emplace(text, cls->second);
}

void IndexTexts(ModelIndex& index) {
  for (const AafClassModel& cls : kAafClasses) {
    AddText(index, cls.auid);
    AddText(index, cls.parent);
    for (int i = 0; i < cls.numProps; ++i) {
      AddText(index, cls.props[i].auid);
      AddText(index, cls.props[i].type);
    }
  }
  for (const AafTypeModel& type : kAafTypes) {
    AddText(index, type.auid);
    AddText(index, type.ref);
    const bool namesAreAuids = type.kind == kAafWeakObjectReference;
    const bool valuesAreAuids = type.kind == kAafRecord || type.kind == kAafExtendibleEnumeration;
    for (int i = 0; i < type.count; ++i) {
      if (namesAreAuids && type.names) AddText(index, type.names[i]);
      if (valuesAreAuids && type.values.auids) AddText(index, type.values.auids[i]);
    }
  }
}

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
  IndexTexts(index);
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

Auid ModelAuid(const char* auidText) {
  const auto& map = Model().auidByText;
  auto it = map.find(auidText);
  return it == map.end() ? AuidFromString(auidText) : it->second;
}

const AafTypeModel* FindTypeModelByText(const char* auidText) {
  if (!auidText) return nullptr;
  const auto& map = Model().typeByText;
  auto it = map.find(auidText);
  return it == map.end() ? FindTypeModel(AuidFromString(auidText)) : it->second;
}

const AafClassModel* FindClassModelByText(const char* auidText) {
  if (!auidText) return nullptr;
  const auto& map = Model().classByText;
  auto it = map.find(auidText);
  return it == map.end() ? FindClassModel(AuidFromString(auidText)) : it->second;
}

const AafClassModel* ParentClass(const AafClassModel* cls) {
  if (!cls || !cls->parent) return nullptr;
  const ModelIndex& model = Model();
  if (cls >= kAafClasses && cls < kAafClasses + kAafClassCount) return model.parentOf[cls - kAafClasses];
  return FindClassModel(AuidFromString(cls->parent));
}

}  // namespace velm
