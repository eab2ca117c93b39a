// Every property of our exports is stored in the form the applications'
// own files use for it (read from the corpus of real files), collections
// have the same index layout, and each file's meta-dictionary describes what
// is stored.
#include <map>
#include <set>

#include "aaf_view.h"
#include "fixture_projects.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm_test {
namespace {

using Obj = velm::AafReader::Object;

// (class, property): the local id for the model's properties, the name for
// properties a file defines itself (their ids differ from file to file).
using PropertyKey = std::pair<std::string, std::string>;

struct StoredForms {
  std::map<PropertyKey, std::set<uint16_t>> forms;
  // Key property id and key size of set indexes.
  std::map<PropertyKey, std::set<std::pair<uint16_t, int>>> setKeys;
  std::map<PropertyKey, std::string> where;  // a file that has it, for messages
};

// Names of the properties a file defines, by local id.
std::map<uint16_t, std::string> DynamicNames(const AafView& v) {
  std::map<uint16_t, std::string> names;
  for (Obj cls : v.Refs(v.reader.metaDictionary, "MetaDictionary", "ClassDefinitions"))
    for (Obj prop : v.Refs(cls, "ClassDefinition", "Properties")) {
      const int64_t pid = v.Int(prop, "PropertyDefinition", "LocalIdentification", 0);
      if (pid >= 0x8000) names[uint16_t(pid)] = v.String(prop, "MetaDefinition", "Name");
    }
  return names;
}

std::u16string NameOf(const velm::AafReader::Prop& p) {
  std::u16string name;
  for (size_t i = 0; i + 1 < p.data.size(); i += 2) {
    char16_t unit = char16_t(p.data[i] | (p.data[i + 1] << 8));
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

// Every object of the file: every storage holding a "properties" stream.
void Collect(const std::string& path, StoredForms& out) {
  AafView v;
  if (!v.Open(path)) return;
  const std::map<uint16_t, std::string> dynamic = DynamicNames(v);
  velm::CfbReader& cfb = v.reader.Cfb();
  for (size_t i = 0; i < cfb.EntryCount(); ++i) {
    if (cfb.Type(int(i)) != 1) continue;
    Obj obj = v.reader.Load(int(i));
    if (!obj) continue;
    const std::string cls = v.reader.ClassName(obj);
    for (const auto& [pid, prop] : obj->props) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", pid);
      auto name = dynamic.find(pid);
      const PropertyKey key{cls, pid >= 0x8000 && name != dynamic.end() ? name->second : hex};
      out.forms[key].insert(prop.storedForm);
      out.where.emplace(key, velm::FileName(path));
      if (prop.storedForm != velm::kFormStrongRefSet) continue;
      std::vector<uint8_t> index;
      const int entry = cfb.Child(int(i), NameOf(prop) + u" index");
      if (entry >= 0 && cfb.ReadStream(entry, index) && index.size() >= 15)
        out.setKeys[key].insert({uint16_t(index[12] | (index[13] << 8)), index[14]});
    }
  }
}

std::string CorpusDir() {
#ifdef VELM_CORPUS_DIR
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (velm::ListDirectory(std::string(VELM_CORPUS_DIR) + "/aaf", names, isFolder))
    return std::string(VELM_CORPUS_DIR) + "/aaf";
#endif
  return std::string();
}

TEST(StoredForms, ExportsStoreEveryPropertyAsTheApplicationsDo) {
  const std::string corpus = CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  ScratchFolder dir;
  StoredForms ours, theirs;
  for (const std::string& path : ExportFixtureProjects(dir)) Collect(path, ours);
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  ASSERT_TRUE(velm::ListDirectory(corpus, names, isFolder));
  for (size_t i = 0; i < names.size(); ++i)
    if (!isFolder[i] && names[i].size() > 4 && names[i].substr(names[i].size() - 4) == ".aaf")
      Collect(corpus + "/" + names[i], theirs);

  // The fixtures use every kind of object the export writes.
  for (const char* cls : {"OperationGroup", "VaryingValue", "ConstantValue", "Transition",
                          "Selector", "DescriptiveMarker", "Timecode", "PCMDescriptor",
                          "WAVEDescriptor", "AIFCDescriptor", "EssenceData", "TaggedValue"}) {
    bool seen = false;
    for (const auto& entry : ours.forms) seen = seen || entry.first.first == cls;
    EXPECT_TRUE(seen) << cls;
  }
  int compared = 0;
  for (const auto& [key, forms] : ours.forms) {
    auto corpusForms = theirs.forms.find(key);
    if (corpusForms == theirs.forms.end()) continue;
    ++compared;
    EXPECT_EQ(forms, corpusForms->second)
        << key.first << "::" << key.second << " in " << ours.where[key] << " and "
        << theirs.where[key];
    auto keys = ours.setKeys.find(key);
    auto corpusKeys = theirs.setKeys.find(key);
    if (keys != ours.setKeys.end() && corpusKeys != theirs.setKeys.end())
      EXPECT_EQ(keys->second, corpusKeys->second) << key.first << "::" << key.second << " set index";
  }
  EXPECT_GE(compared, 150);  // most of what we write is in the applications' files too
}

// The stored form a property of the given type takes.
uint16_t FormOfType(const AafView& v, const std::map<velm::Auid, Obj>& types,
                    const velm::Auid& typeId) {
  auto type = types.find(typeId);
  if (type == types.end()) return 0;
  const std::string kind = v.Class(type->second);
  auto elementKind = [&](const char* cls) {
    velm::Auid element{};
    v.reader.WeakRefKey(type->second, v.Pid(cls, "ElementType"), element);
    auto found = types.find(element);
    return found == types.end() ? std::string() : v.Class(found->second);
  };
  if (kind == "TypeDefinitionStrongObjectReference") return 0x22;
  if (kind == "TypeDefinitionWeakObjectReference") return 0x02;
  if (kind == "TypeDefinitionStream") return 0x42;
  if (kind == "TypeDefinitionSet") {
    const std::string element = elementKind("TypeDefinitionSet");
    if (element == "TypeDefinitionStrongObjectReference") return 0x3A;
    if (element == "TypeDefinitionWeakObjectReference") return 0x1A;
  }
  if (kind == "TypeDefinitionVariableArray") {
    const std::string element = elementKind("TypeDefinitionVariableArray");
    if (element == "TypeDefinitionStrongObjectReference") return 0x32;
    if (element == "TypeDefinitionWeakObjectReference") return 0x12;
  }
  return 0x82;
}

TEST(StoredForms, MetaDictionaryDescribesWhatIsStored) {
  ScratchFolder dir;
  const velm::Auid parameters = velm::AuidFromString("06010104-060a-0000-060e-2b3401010102");
  for (const std::string& path : ExportFixtureProjects(dir)) {
    AafView v;
    ASSERT_TRUE(v.Open(path));
    std::map<velm::Auid, Obj> types;
    for (Obj type : v.Refs(v.reader.metaDictionary, "MetaDictionary", "TypeDefinitions"))
      types[v.reader.AuidValue(type, v.Pid("MetaDefinition", "Identification"))] = type;
    std::map<uint16_t, uint16_t> expected;
    for (Obj cls : v.Refs(v.reader.metaDictionary, "MetaDictionary", "ClassDefinitions"))
      for (Obj prop : v.Refs(cls, "ClassDefinition", "Properties")) {
        const uint16_t pid = uint16_t(v.Int(prop, "PropertyDefinition", "LocalIdentification", 0));
        const velm::Auid type = v.reader.AuidValue(prop, v.Pid("PropertyDefinition", "Type"));
        uint16_t form = FormOfType(v, types, type);
        // The one deliberate difference: parameters keep the published vector
        // type, which the applications' interfaces need, and are stored as a set.
        if (v.reader.AuidValue(prop, v.Pid("MetaDefinition", "Identification")) == parameters) {
          EXPECT_EQ(form, 0x32);
          form = 0x3A;
        }
        expected[pid] = form;
      }
    velm::CfbReader& cfb = v.reader.Cfb();
    int checked = 0;
    for (size_t i = 0; i < cfb.EntryCount(); ++i) {
      Obj obj = cfb.Type(int(i)) == 1 ? v.reader.Load(int(i)) : nullptr;
      if (!obj) continue;
      for (const auto& [pid, prop] : obj->props) {
        // The meta-dictionary's own references to definitions are stored as keys.
        if (pid <= 0x0020) continue;
        EXPECT_EQ(prop.storedForm, expected[pid])
            << velm::FileName(path) << " " << v.reader.ClassName(obj) << " pid " << pid;
        ++checked;
      }
    }
    EXPECT_GT(checked, 300) << path;
  }
}

}  // namespace
}  // namespace velm_test
