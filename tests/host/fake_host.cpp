#include "fake_host.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

#include "support/file_access.h"
#include "util/files.h"

namespace fakehost {

FakeHost* g_host = nullptr;

namespace {

int g_currentProject = 0;  // its address is the project handle

// REAPER's functions may only be called from its main thread.
void OnHostThread() {
  if (std::this_thread::get_id() != g_host->mainThread) ++g_host->callsOffMainThread;
}

void* EnumProjects(int idx, char* buf, int size) {
  OnHostThread();
  if (idx != -1) return nullptr;
  if (buf && size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", g_host->projectPath.c_str());
  return &g_currentProject;
}

// What a modal dialog does while it is open: the host's message loop goes on
// and calls the timers.
void RunTimersOnce() {
  const std::vector<void (*)()> now = g_host->timers;
  if (!now.empty()) ++g_host->timerRunsInDialogs;
  for (void (*timer)() : now) timer();
}

bool GetUserFileName(int mode, const char* title, const char* initialFile, const char* filter,
                     char* buf, int size) {
  OnHostThread();
  RunTimersOnce();
  g_host->dialogCalls.push_back(std::to_string(mode) + "|" + title + "|" + initialFile + "|" +
                                filter);
  if (g_host->cancelDialog) return false;
  std::snprintf(buf, static_cast<size_t>(size), "%s", g_host->chosenPath.c_str());
  return true;
}

std::string DescribeFile(const char* path) {
  const std::string kind = testsupport::KindOf(path);
  if (kind == "missing") return kind;
  return kind + " " + std::to_string(velm::FileSize(path));
}

void Main_SaveProjectEx(void* proj, const char* path, int options) {
  OnHostThread();
  g_host->savedCopies.push_back(path);
  g_host->copyStateAtSave.push_back(DescribeFile(path));
  g_host->copyModeAtSave.push_back(testsupport::PermissionBits(path));
  if (g_host->onSave) g_host->onSave();
  if (proj != &g_currentProject || options != 0 || !g_host->saveCopy) return;
  // Like REAPER with backups on: the file being replaced becomes "-bak".
  // Paths are UTF-8, as REAPER's are on every system.
  velm::RenameFile(path, std::string(path) + "-bak");
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  if (f) std::fwrite(g_host->projectText.data(), 1, g_host->projectText.size(), f.get());
}

// Progress lines ("AAF export: 40% (Embedding media)") depend on timing; they
// are kept apart so that tests can compare the rest exactly.
void ShowConsoleMsg(const char* msg) {
  OnHostThread();
  static const std::regex progress("^[A-Za-z ]+: [0-9]+% \\(.*\\)\n$");
  if (std::regex_match(msg, progress))
    g_host->progressLines.push_back(msg);
  else
    g_host->console += msg;
}

bool GetUserFileNameForRead(char* buf, const char* title, const char* defext) {
  OnHostThread();
  // The buffer holds the initial file or folder; the host needs 4096 bytes.
  g_host->readCalls.push_back(std::string(title) + "|" + buf + "|" + defext);
  RunTimersOnce();
  const size_t answered = g_host->readCalls.size() - 1;
  if (answered >= g_host->readAnswers.size() || !g_host->readAnswers[answered]) return false;
  std::snprintf(buf, 4096, "%s", g_host->readAnswers[answered]->c_str());
  return true;
}

int ShowMessageBox(const char* msg, const char* title, int type) {
  OnHostThread();
  RunTimersOnce();
  g_host->messageBoxes.push_back(std::string(title) + "|" + msg + "|" + std::to_string(type));
  const size_t asked = g_host->messageBoxes.size();
  return asked <= g_host->messageBoxAnswers.size() ? g_host->messageBoxAnswers[asked - 1] : 2;
}

void* PCM_Source_CreateFromFile(const char* path) {
  OnHostThread();
  if (g_host->onCreateSource) g_host->onCreateSource(path);
  auto found = g_host->media.find(path);
  if (found == g_host->media.end()) return nullptr;
  ++g_host->openSources;
  return &found->second;
}

double GetMediaSourceLength(void* source, bool* inQuarterNotes) {
  OnHostThread();
  auto* media = static_cast<FakeMedia*>(source);
  if (inQuarterNotes) *inQuarterNotes = media->lengthInQuarterNotes;
  return media->length;
}

int GetMediaSourceSampleRate(void* source) { return static_cast<FakeMedia*>(source)->sampleRate; }
int GetMediaSourceNumChannels(void* source) { return static_cast<FakeMedia*>(source)->channels; }
void PCM_Source_Destroy(void*) { --g_host->openSources; }
void Unused() {}

bool GetUserInputs(const char* title, int count, const char* captions, char* values, int size) {
  OnHostThread();
  RunTimersOnce();
  g_host->inputCalls.push_back(std::string(title) + "|" + std::to_string(count) + "|" +
                               captions + "|" + values);
  const size_t answered = g_host->inputCalls.size() - 1;
  if (answered >= g_host->inputAnswers.size() || !g_host->inputAnswers[answered]) return false;
  std::snprintf(values, static_cast<size_t>(size), "%s", g_host->inputAnswers[answered]->c_str());
  return true;
}

const char* GetExtState(const char* section, const char* key) {
  OnHostThread();
  auto found = g_host->extState.find(std::string(section) + "/" + key);
  return found == g_host->extState.end() ? "" : found->second.c_str();
}

void SetExtState(const char* section, const char* key, const char* value, bool persist) {
  OnHostThread();
  // Only what persists matters across sessions; a value with a newline would
  // break the host's ini file.
  if (persist && !std::strchr(value, '\n')) g_host->extState[std::string(section) + "/" + key] = value;
}

int Register(const char* name, void* info) {
  OnHostThread();
  g_host->registrations.push_back({name, info});
  const std::string key = name;
  if (key == "projectimport") return g_host->refuseImport ? 0 : 1;
  if (key == "timer") {
    g_host->timers.push_back(reinterpret_cast<void (*)()>(info));
    return 1;
  }
  if (key == "-timer") {
    auto& t = g_host->timers;
    t.erase(std::remove(t.begin(), t.end(), reinterpret_cast<void (*)()>(info)), t.end());
    return 1;
  }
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
      {"GetUserFileNameForRead", Address(GetUserFileNameForRead)},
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
      {"GetUserInputs", Address(GetUserInputs)},
      {"GetExtState", Address(GetExtState)},
      {"SetExtState", Address(SetExtState)},
  };
  swellFunctions = SwellMenuFunctions();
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

bool FakeHost::RunTimersUntilIdle(double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000));
  while (!timers.empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // A timer may unregister itself (or others) while running.
    const std::vector<void (*)()> now = timers;
    for (void (*timer)() : now) timer();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void* SwellGetFunc(const char* name) {
  auto found = g_host->swellFunctions.find(name);
  return found == g_host->swellFunctions.end() ? nullptr : found->second;
}

LoadedPlugin::LoadedPlugin(const std::string& folder) {
  static int counter = 0;
  const std::string built = VELM_PLUGIN_PATH;
  copy_ = folder + "/reaper_velmora-" + std::to_string(++counter) + built.substr(built.rfind('.'));
  {
    std::ifstream in(built, std::ios::binary);
    std::ofstream out(copy_, std::ios::binary);
    out << in.rdbuf();
  }
  library_ = std::make_unique<testsupport::SharedLibrary>(copy_);
  if (!library_->ok()) {
    error = library_->error();
    return;
  }
  entry = reinterpret_cast<decltype(entry)>(library_->Symbol("ReaperPluginEntry"));
  swellMain = reinterpret_cast<decltype(swellMain)>(library_->Symbol("SWELL_dllMain"));
  if (!entry) error = copy_ + " has no ReaperPluginEntry";
}

LoadedPlugin::~LoadedPlugin() {
  // As the host does at exit: the plug-in stops what it runs before it goes.
  if (entry) entry(instance(), nullptr);
  library_.reset();
  velm::RemoveFile(copy_);
}

}  // namespace fakehost
