// The parts of the REAPER extension interface this plug-in uses, declared from
// the published binary layout: the entry record, the registration records,
// the project state context and the host functions looked up by name.
#pragma once

#ifdef _WIN32
#define REXT_EXPORT extern "C" __declspec(dllexport)
#else
#define REXT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace rext {

// Version of the entry record this plug-in was written against.
constexpr int kPluginVersion = 0x20E;

}  // namespace rext

struct reaper_plugin_info_t {
  int caller_version;
  void* hwnd_main;
  int (*Register)(const char* name, void* infostruct);
  void* (*GetFunc)(const char* name);
};

// Record registered under "custom_action"; the host keeps the pointer.
struct custom_action_register_t {
  int uniqueSectionId;
  const char* idStr;
  const char* name;
  void* extra;
};

// Receives the lines of a project the host is loading. The host owns it; the
// order of the virtual functions is part of the binary interface.
class ProjectStateContext {
 public:
  virtual ~ProjectStateContext() {}
  virtual void AddLine(const char* fmt, ...) = 0;
  virtual int GetLine(char* buf, int buflen) = 0;
  virtual long long GetOutputSize() = 0;
  virtual int GetTempFlag() = 0;
  virtual void SetTempFlag(int flag) = 0;
};

// Record registered under "projectimport".
struct project_import_register_t {
  bool (*WantProjectFile)(const char* fn);
  const char* (*EnumFileExtensions)(int i, const char** descptr);
  int (*LoadProject)(const char* fn, ProjectStateContext* genstate);
};

// Callback registered under "hookcommand2".
using HookCommand2Proc = bool (*)(void* section, int command, int val, int valhw,
                                  int relmode, void* hwnd);
// Callback registered under "hookcustommenu".
using HookCustomMenuProc = void (*)(const char* menuidstr, void* menu, int flag);
