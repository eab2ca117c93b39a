#include "fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include <dlfcn.h>

namespace fakehost {

FakeHost* g_host = nullptr;

namespace {

// SWELL's MENUITEMINFO layout.
struct SwellMenuItemInfo {
  unsigned cbSize, fMask, fType, fState, wID;
  void* hSubMenu;
  void* hbmpChecked;
  void* hbmpUnchecked;
  uintptr_t dwItemData;
  char* dwTypeData;
  int cch;
  void* hbmpItem;
};
constexpr unsigned kMftSeparator = 0x800;

int g_currentProject = 0;  // its address is the project handle

void* EnumProjects(int idx, char* buf, int size) {
  if (idx != -1) return nullptr;
  if (buf && size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", g_host->projectPath.c_str());
  return &g_currentProject;
}

bool GetUserFileName(int mode, const char* title, const char* initialFile, const char* filter,
                     char* buf, int size) {
  g_host->dialogCalls.push_back(std::to_string(mode) + "|" + title + "|" + initialFile + "|" +
                                filter);
  if (g_host->cancelDialog) return false;
  std::snprintf(buf, static_cast<size_t>(size), "%s", g_host->chosenPath.c_str());
  return true;
}

std::string DescribeFile(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return "missing";
  std::string kind = S_ISREG(st.st_mode) ? "regular" : S_ISLNK(st.st_mode) ? "link" : "other";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 0777));
  return kind + " " + mode + " " + std::to_string(st.st_size);
}

void Main_SaveProjectEx(void* proj, const char* path, int options) {
  g_host->savedCopies.push_back(path);
  g_host->copyStateAtSave.push_back(DescribeFile(path));
  if (g_host->onSave) g_host->onSave();
  if (proj != &g_currentProject || options != 0 || !g_host->saveCopy) return;
  // Like REAPER with backups on: the file being replaced becomes "-bak".
  std::rename(path, (std::string(path) + "-bak").c_str());
  std::ofstream(path, std::ios::binary) << g_host->projectText;
}

void ShowConsoleMsg(const char* msg) { g_host->console += msg; }

int ShowMessageBox(const char* msg, const char* title, int type) {
  g_host->messageBoxes.push_back(std::string(title) + "|" + msg + "|" + std::to_string(type));
  const size_t asked = g_host->messageBoxes.size();
  return asked <= g_host->messageBoxAnswers.size() ? g_host->messageBoxAnswers[asked - 1] : 2;
}

void* PCM_Source_CreateFromFile(const char* path) {
  if (g_host->onCreateSource) g_host->onCreateSource(path);
  auto found = g_host->media.find(path);
  if (found == g_host->media.end()) return nullptr;
  ++g_host->openSources;
  return &found->second;
}

double GetMediaSourceLength(void* source, bool* inQuarterNotes) {
  auto* media = static_cast<FakeMedia*>(source);
  if (inQuarterNotes) *inQuarterNotes = media->lengthInQuarterNotes;
  return media->length;
}

int GetMediaSourceSampleRate(void* source) { return static_cast<FakeMedia*>(source)->sampleRate; }
int GetMediaSourceNumChannels(void* source) { return static_cast<FakeMedia*>(source)->channels; }
void PCM_Source_Destroy(void*) { --g_host->openSources; }
void Unused() {}

int Register(const char* name, void* info) {
  g_host->registrations.push_back({name, info});
  const std::string key = name;
  if (key == "projectimport") return g_host->refuseImport ? 0 : 1;
  if (key == "custom_action") {
    const auto* action = static_cast<const ActionRecord*>(info);
    g_host->actions.push_back(*action);
    if (g_host->refusedActions.count(action->idStr)) return 0;
    g_host->assignedIds[action->idStr] = g_host->nextCommandId;
    return g_host->nextCommandId++;
  }
  return 1;
}

void* GetFunc(const char* name) {
  auto found = g_host->functions.find(name);
  return found == g_host->functions.end() ? nullptr : found->second;
}

Menu& AsMenu(void* menu) { return *static_cast<Menu*>(menu); }

int GetMenuItemCount(void* menu) { return static_cast<int>(AsMenu(menu).size()); }

int GetMenuItemID(void* menu, int pos) {
  const Menu& items = AsMenu(menu);
  return pos >= 0 && pos < static_cast<int>(items.size()) ? items[pos].id : -1;
}

// Returns a one-byte BOOL in a full register, as SWELL may: only the low byte
// is the answer, the bits above it are left over.
int GetMenuItemInfo(void* menu, int pos, signed char byPos, SwellMenuItemInfo* info) {
  const Menu& items = AsMenu(menu);
  if (!byPos || pos < 0 || pos >= static_cast<int>(items.size())) return 0x100;
  const MenuItem& item = items[pos];
  info->fType = item.separator ? kMftSeparator : 0;
  if (info->dwTypeData && info->cch > 0)
    std::snprintf(info->dwTypeData, static_cast<size_t>(info->cch), "%s", item.text.c_str());
  // A failed read may still have touched the record: only the result tells.
  return item.failRead ? 0x100 : 0x201;
}

void InsertMenuItem(void* menu, int pos, signed char byPos, SwellMenuItemInfo* info) {
  Menu& items = AsMenu(menu);
  if (!byPos || pos < 0 || pos > static_cast<int>(items.size())) return;
  MenuItem item;
  item.id = static_cast<int>(info->wID);
  item.separator = (info->fType & kMftSeparator) != 0;
  item.text = info->dwTypeData ? info->dwTypeData : "";
  items.insert(items.begin() + pos, item);
}

template <typename Fn>
void* Address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace

void RecordingContext::AddLine(const char* fmt, ...) {
  if (onLine) onLine();
  formats.insert(fmt);
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string line(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::vsnprintf(&line[0], line.size() + 1, fmt, args);
  va_end(args);
  lines.push_back(line);
}

FakeHost::FakeHost() {
  functions = {
      {"EnumProjects", Address(EnumProjects)},
      {"GetUserFileName", Address(GetUserFileName)},
      {"Main_SaveProjectEx", Address(Main_SaveProjectEx)},
      {"ShowConsoleMsg", Address(ShowConsoleMsg)},
      {"ShowMessageBox", Address(ShowMessageBox)},
      {"PCM_Source_CreateFromFile", Address(PCM_Source_CreateFromFile)},
      {"GetMediaSourceLength", Address(GetMediaSourceLength)},
      {"GetMediaSourceSampleRate", Address(GetMediaSourceSampleRate)},
      {"GetMediaSourceNumChannels", Address(GetMediaSourceNumChannels)},
      {"PCM_Source_Destroy", Address(PCM_Source_Destroy)},
      {"GetTrack", Address(Unused)},
      {"GetMasterTrack", Address(Unused)},
      {"TrackFX_GetParamIdent", Address(Unused)},
  };
  swellFunctions = {
      {"GetMenuItemCount", Address(GetMenuItemCount)},
      {"GetMenuItemID", Address(GetMenuItemID)},
      {"GetMenuItemInfo", Address(GetMenuItemInfo)},
      {"InsertMenuItem", Address(InsertMenuItem)},
  };
}

PluginInfo FakeHost::info() { return PluginInfo{version, nullptr, Register, GetFunc}; }

const Registration* FakeHost::Find(const std::string& name) const {
  for (const Registration& r : registrations)
    if (r.name == name) return &r;
  return nullptr;
}

int FakeHost::Count(const std::string& name) const {
  int n = 0;
  for (const Registration& r : registrations) n += r.name == name;
  return n;
}

ImportRecord* FakeHost::ImportHandler() const {
  const Registration* r = Find("projectimport");
  return r ? static_cast<ImportRecord*>(r->info) : nullptr;
}

CommandHook FakeHost::ActionHook() const {
  const Registration* r = Find("hookcommand2");
  return r ? reinterpret_cast<CommandHook>(r->info) : nullptr;
}

MenuHookProc FakeHost::MenuHook() const {
  const Registration* r = Find("hookcustommenu");
  return r ? reinterpret_cast<MenuHookProc>(r->info) : nullptr;
}

int FakeHost::CommandId(const std::string& idStr) const {
  auto found = assignedIds.find(idStr);
  return found == assignedIds.end() ? 0 : found->second;
}

void* SwellGetFunc(const char* name) {
  auto found = g_host->swellFunctions.find(name);
  return found == g_host->swellFunctions.end() ? nullptr : found->second;
}

LoadedPlugin::LoadedPlugin(const std::string& folder) {
  static int counter = 0;
  copy_ = folder + "/reaper_velmora-" + std::to_string(++counter) + ".so";
  {
    std::ifstream in(VELM_PLUGIN_PATH, std::ios::binary);
    std::ofstream out(copy_, std::ios::binary);
    out << in.rdbuf();
  }
  handle_ = ::dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    error = ::dlerror();
    return;
  }
  entry = reinterpret_cast<decltype(entry)>(::dlsym(handle_, "ReaperPluginEntry"));
  swellMain = reinterpret_cast<decltype(swellMain)>(::dlsym(handle_, "SWELL_dllMain"));
}

LoadedPlugin::~LoadedPlugin() {
  if (handle_) ::dlclose(handle_);
  std::remove(copy_.c_str());
}

}  // namespace fakehost
