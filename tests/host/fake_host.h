// A stand-in for REAPER written from the extension interface's binary layout
// (independently of the plug-in's own declarations, so that a mismatch shows):
// it loads a private copy of the built plug-in, answers its function look-ups,
// records its registrations and menu edits, and plays the host's part in
// exports and imports.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/shared_library.h"

// The host's project state context. It keeps the host's class name, in the
// global namespace, because its run-time type is part of what the plug-in sees.
class ProjectStateContext {
 public:
  virtual ~ProjectStateContext() {}
  virtual void AddLine(const char* fmt, ...) = 0;
  virtual int GetLine(char* buf, int buflen) = 0;
  virtual long long GetOutputSize() = 0;
  virtual int GetTempFlag() = 0;
  virtual void SetTempFlag(int flag) = 0;
};

namespace fakehost {

struct PluginInfo {
  int caller_version;
  void* hwnd_main;
  int (*Register)(const char* name, void* infostruct);
  void* (*GetFunc)(const char* name);
};

struct ActionRecord {
  int uniqueSectionId;
  const char* idStr;
  const char* name;
  void* extra;
};

struct ImportRecord {
  bool (*WantProjectFile)(const char* fn);
  const char* (*EnumFileExtensions)(int i, const char** descptr);
  int (*LoadProject)(const char* fn, ProjectStateContext* genstate);
};

using CommandHook = bool (*)(void* section, int command, int val, int valhw, int relmode,
                             void* hwnd);
using MenuHookProc = void (*)(const char* menuidstr, void* menu, int flag);

// One File-menu item. A read of an item with failRead set fails the way SWELL
// may: a zero low byte with garbage above it.
struct MenuItem {
  int id = 0;
  bool separator = false;
  std::string text;
  bool failRead = false;
};
using Menu = std::vector<MenuItem>;

// Whether the host's menus are SWELL's, reached through the table it hands
// SWELL_dllMain (Linux, macOS); false on Windows, where they are user32's
// and the plug-in calls user32 itself.
bool MenusThroughSwell();

// A menu as the host hands it to the menu hook: SWELL's (the items behind
// the SWELL calls below) or a real user32 popup menu (Windows), made from
// items and read back through the same calls the host's own code would use.
class HostMenu {
 public:
  explicit HostMenu(const Menu& items);
  ~HostMenu();
  HostMenu(const HostMenu&) = delete;
  HostMenu& operator=(const HostMenu&) = delete;

  void* handle();
  Menu Items() const;

 private:
  [[maybe_unused]] Menu items_;             // SWELL
  [[maybe_unused]] void* native_ = nullptr;  // user32
};

// Collects the lines the plug-in streams into a project being loaded.
class RecordingContext : public ProjectStateContext {
 public:
  void AddLine(const char* fmt, ...) override;
  int GetLine(char*, int) override { return -1; }
  long long GetOutputSize() override { return 0; }
  int GetTempFlag() override { return 0; }
  void SetTempFlag(int) override {}

  std::vector<std::string> lines;
  std::set<std::string> formats;  // every format text AddLine received
  std::function<void()> onLine;   // runs before each line is taken
};

struct Registration {
  std::string name;
  void* info;
};

// A media file the host's decoders know.
struct FakeMedia {
  double length = 0;
  bool lengthInQuarterNotes = false;
  int sampleRate = 0;
  int channels = 0;
};

class FakeHost {
 public:
  // Binds every host function the plug-in may ask for.
  FakeHost();

  // Host state the plug-in reads.
  int version = 0x20E;
  std::map<std::string, void*> functions;  // what GetFunc answers
  std::map<std::string, void*> swellFunctions;
  std::set<std::string> refusedActions;    // idStr values Register turns down
  bool refuseImport = false;
  std::string projectPath;                 // empty: never saved
  bool cancelDialog = false;
  std::string chosenPath;                  // what the save dialog returns
  std::string projectText;                 // what Main_SaveProjectEx writes
  bool saveCopy = true;
  std::map<std::string, FakeMedia> media;  // by path
  std::function<void(const std::string&)> onCreateSource;  // may throw
  std::function<void()> onSave;                             // may throw
  // Answers of ShowMessageBox in order (6 yes, 7 no, 2 cancel); when they
  // run out the box is cancelled.
  std::vector<int> messageBoxAnswers;
  // Answers of GetUserInputs, in order; nullopt cancels. When they run out
  // the dialog is cancelled.
  std::vector<std::optional<std::string>> inputAnswers;
  // Files GetUserFileNameForRead returns, in order; nullopt cancels. When
  // they run out the dialog is cancelled.
  std::vector<std::optional<std::string>> readAnswers;
  std::map<std::string, std::string> extState;  // "section/key" -> value, persisted ones only

  // What the plug-in did.
  std::vector<Registration> registrations;
  std::vector<ActionRecord> actions;       // copies of registered actions
  std::string console;                     // without the progress lines
  std::vector<std::string> progressLines;
  std::vector<std::string> dialogCalls;    // title|default|filter per call
  std::vector<std::string> readCalls;      // title|initial|defext per GetUserFileNameForRead
  std::vector<std::string> messageBoxes;   // title|text|type per ShowMessageBox
  std::vector<std::string> inputCalls;     // title|captions|defaults per GetUserInputs
  std::vector<std::string> savedCopies;    // paths Main_SaveProjectEx got
  std::vector<std::string> copyStateAtSave;  // "regular 0" (kind and size) and the like
  std::vector<int> copyModeAtSave;           // 0600 and the like; -1 on Windows
  int openSources = 0;
  std::vector<void (*)()> timers;          // registered "timer" callbacks
  // A modal dialog runs the host's message loop, and with it the timers:
  // each dialog runs them once while it is open.
  int timerRunsInDialogs = 0;
  int callsOffMainThread = 0;              // host calls from any other thread
  std::thread::id mainThread = std::this_thread::get_id();

  // Runs the timers as the host does, about 30 times a second, until none is
  // registered any more; false when one still is after timeoutSeconds.
  bool RunTimersUntilIdle(double timeoutSeconds = 60);

  PluginInfo info();
  const Registration* Find(const std::string& name) const;
  int Count(const std::string& name) const;
  ImportRecord* ImportHandler() const;
  CommandHook ActionHook() const;
  MenuHookProc MenuHook() const;
  // The id the host assigned to the action with this idStr, 0 if none.
  int CommandId(const std::string& idStr) const;

  int nextCommandId = 52345;
  std::map<std::string, int> assignedIds;  // idStr -> command id given
};

// The host the C callbacks talk to; set by the test fixture.
extern FakeHost* g_host;

// A private copy of the built plug-in, loaded as the host loads it (dlopen,
// LoadLibraryW): each copy has its own registration state, as after a fresh
// start of the host.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const std::string& folder);
  ~LoadedPlugin();
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // The entry point, and SWELL's where the host has SWELL.
  bool ok() const { return library_ && library_->ok() && entry && (swellMain || !MenusThroughSwell()); }
  std::string error;
  int (*entry)(void* instance, PluginInfo* rec) = nullptr;
  int (*swellMain)(void* instance, unsigned callMode, void* getFunc) = nullptr;
  // What the host hands the entry points as the plug-in's instance: its
  // module handle.
  void* instance() const { return library_ ? library_->handle() : nullptr; }

 private:
  std::string copy_;
  std::unique_ptr<testsupport::SharedLibrary> library_;
};

// SWELL's function table as the host hands it to SWELL_dllMain.
void* SwellGetFunc(const char* name);
// The SWELL menu calls, by name (none on Windows).
std::map<std::string, void*> SwellMenuFunctions();

}  // namespace fakehost
