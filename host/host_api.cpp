#include "host_api.h"

namespace rext {

reaper_plugin_info_t* g_rec = nullptr;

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
void Bind(Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(g_rec->GetFunc(name));
}

}  // namespace

bool Init(reaper_plugin_info_t* rec) {
  if (!rec || rec->caller_version != kPluginVersion || !rec->Register || !rec->GetFunc)
    return false;
  g_rec = rec;
  Bind(EnumProjects, "EnumProjects");
  Bind(GetUserFileName, "GetUserFileName");
  Bind(Main_SaveProjectEx, "Main_SaveProjectEx");
  Bind(ShowConsoleMsg, "ShowConsoleMsg");
  Bind(PCM_Source_CreateFromFile, "PCM_Source_CreateFromFile");
  Bind(GetMediaSourceLength, "GetMediaSourceLength");
  Bind(GetMediaSourceSampleRate, "GetMediaSourceSampleRate");
  Bind(GetMediaSourceNumChannels, "GetMediaSourceNumChannels");
  Bind(PCM_Source_Destroy, "PCM_Source_Destroy");
  GetTrack = rec->GetFunc("GetTrack");
  GetMasterTrack = rec->GetFunc("GetMasterTrack");
  TrackFX_GetParamIdent = rec->GetFunc("TrackFX_GetParamIdent");
  return true;
}

void Report(const std::string& text) {
  if (ShowConsoleMsg) ShowConsoleMsg(text.c_str());
}

}  // namespace rext
