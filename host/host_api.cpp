#include "host_api.h"

namespace rext {

int (*RegisterWithHost)(const char*, void*) = nullptr;

void* (*EnumProjects)(int, char*, int) = nullptr;
bool (*GetUserFileName)(int, const char*, const char*, const char*, char*, int) = nullptr;
void (*Main_SaveProjectEx)(void*, const char*, int) = nullptr;
void (*ShowConsoleMsg)(const char*) = nullptr;
void* (*PCM_Source_CreateFromFile)(const char*) = nullptr;
double (*GetMediaSourceLength)(void*, bool*) = nullptr;
int (*GetMediaSourceSampleRate)(void*) = nullptr;
int (*GetMediaSourceNumChannels)(void*) = nullptr;
void (*PCM_Source_Destroy)(void*) = nullptr;
void* GetTrack = nullptr;
void* GetMasterTrack = nullptr;
void* TrackFX_GetParamIdent = nullptr;

namespace {

template <typename Fn>
void Bind(Fn& fn, reaper_plugin_info_t* rec, const char* name) {
  fn = reinterpret_cast<Fn>(rec->GetFunc(name));
}

}  // namespace

bool Init(reaper_plugin_info_t* rec) {
  if (!rec || rec->caller_version != kPluginVersion || !rec->Register || !rec->GetFunc)
    return false;
  RegisterWithHost = rec->Register;
  Bind(EnumProjects, rec, "EnumProjects");
  Bind(GetUserFileName, rec, "GetUserFileName");
  Bind(Main_SaveProjectEx, rec, "Main_SaveProjectEx");
  Bind(ShowConsoleMsg, rec, "ShowConsoleMsg");
  Bind(PCM_Source_CreateFromFile, rec, "PCM_Source_CreateFromFile");
  Bind(GetMediaSourceLength, rec, "GetMediaSourceLength");
  Bind(GetMediaSourceSampleRate, rec, "GetMediaSourceSampleRate");
  Bind(GetMediaSourceNumChannels, rec, "GetMediaSourceNumChannels");
  Bind(PCM_Source_Destroy, rec, "PCM_Source_Destroy");
  GetTrack = rec->GetFunc("GetTrack");
  GetMasterTrack = rec->GetFunc("GetMasterTrack");
  TrackFX_GetParamIdent = rec->GetFunc("TrackFX_GetParamIdent");
  return true;
}

int Register(const char* name, void* info) {
  return RegisterWithHost ? RegisterWithHost(name, info) : 0;
}

void Release() { RegisterWithHost = nullptr; }

void Report(const std::string& text) {
  if (ShowConsoleMsg) ShowConsoleMsg(text.c_str());
}

}  // namespace rext
