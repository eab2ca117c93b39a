#include "host_api.h"

namespace rext {

int (*RegisterWithHost)(const char*, void*) = nullptr;
void* MainWindow = nullptr;

void* (*EnumProjects)(int, char*, int) = nullptr;
bool (*GetUserFileName)(int, const char*, const char*, const char*, char*, int) = nullptr;
void (*Main_SaveProjectEx)(void*, const char*, int) = nullptr;
void (*ShowConsoleMsg)(const char*) = nullptr;
int (*ShowMessageBox)(const char*, const char*, int) = nullptr;
void* (*PCM_Source_CreateFromFile)(const char*) = nullptr;
double (*GetMediaSourceLength)(void*, bool*) = nullptr;
int (*GetMediaSourceSampleRate)(void*) = nullptr;
int (*GetMediaSourceNumChannels)(void*) = nullptr;
void (*PCM_Source_Destroy)(void*) = nullptr;
void* GetTrack = nullptr;
void* GetMasterTrack = nullptr;
void* TrackFX_GetParamIdent = nullptr;
bool (*GetUserFileNameForRead)(char*, const char*, const char*) = nullptr;
int (*CountTracks)(void*) = nullptr;
void (*InsertTrackAtIndex)(int, bool) = nullptr;
void* (*GetTrackAt)(void*, int) = nullptr;
bool (*SetTrackStateChunk)(void*, const char*, bool) = nullptr;
void (*Undo_BeginBlock2)(void*) = nullptr;
void (*Undo_EndBlock2)(void*, const char*, int) = nullptr;
double (*GetProjectTimeOffset)(void*, bool) = nullptr;
int (*AddProjectMarker2)(void*, bool, double, double, const char*, int, int) = nullptr;
int (*CountTempoTimeSigMarkers)(void*) = nullptr;
bool (*SetTempoTimeSigMarker)(void*, int, double, int, double, double, int, int, bool) = nullptr;
void (*UpdateArrange)() = nullptr;
void (*DeleteTrack)(void*) = nullptr;
bool (*DeleteProjectMarker)(void*, int, bool) = nullptr;
bool (*DeleteTempoTimeSigMarker)(void*, int) = nullptr;
void (*SetTrackSelected)(void*, bool) = nullptr;
bool (*IsTrackSelected)(void*) = nullptr;
int (*ColorToNative)(int, int, int) = nullptr;
bool (*GetUserInputs)(const char*, int, const char*, char*, int) = nullptr;
const char* (*GetExtState)(const char*, const char*) = nullptr;
void (*SetExtState)(const char*, const char*, const char*, bool) = nullptr;
void (*GetSet_LoopTimeRange2)(void*, bool, bool, double*, double*, bool) = nullptr;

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
  MainWindow = rec->hwnd_main;
  Bind(EnumProjects, rec, "EnumProjects");
  Bind(GetUserFileName, rec, "GetUserFileName");
  Bind(Main_SaveProjectEx, rec, "Main_SaveProjectEx");
  Bind(ShowConsoleMsg, rec, "ShowConsoleMsg");
  Bind(ShowMessageBox, rec, "ShowMessageBox");
  Bind(PCM_Source_CreateFromFile, rec, "PCM_Source_CreateFromFile");
  Bind(GetMediaSourceLength, rec, "GetMediaSourceLength");
  Bind(GetMediaSourceSampleRate, rec, "GetMediaSourceSampleRate");
  Bind(GetMediaSourceNumChannels, rec, "GetMediaSourceNumChannels");
  Bind(PCM_Source_Destroy, rec, "PCM_Source_Destroy");
  GetTrack = rec->GetFunc("GetTrack");
  GetMasterTrack = rec->GetFunc("GetMasterTrack");
  TrackFX_GetParamIdent = rec->GetFunc("TrackFX_GetParamIdent");
  Bind(GetUserFileNameForRead, rec, "GetUserFileNameForRead");
  Bind(CountTracks, rec, "CountTracks");
  Bind(InsertTrackAtIndex, rec, "InsertTrackAtIndex");
  Bind(GetTrackAt, rec, "GetTrack");
  Bind(SetTrackStateChunk, rec, "SetTrackStateChunk");
  Bind(Undo_BeginBlock2, rec, "Undo_BeginBlock2");
  Bind(Undo_EndBlock2, rec, "Undo_EndBlock2");
  Bind(GetProjectTimeOffset, rec, "GetProjectTimeOffset");
  Bind(AddProjectMarker2, rec, "AddProjectMarker2");
  Bind(CountTempoTimeSigMarkers, rec, "CountTempoTimeSigMarkers");
  Bind(SetTempoTimeSigMarker, rec, "SetTempoTimeSigMarker");
  Bind(UpdateArrange, rec, "UpdateArrange");
  Bind(DeleteTrack, rec, "DeleteTrack");
  Bind(DeleteProjectMarker, rec, "DeleteProjectMarker");
  Bind(DeleteTempoTimeSigMarker, rec, "DeleteTempoTimeSigMarker");
  Bind(SetTrackSelected, rec, "SetTrackSelected");
  Bind(IsTrackSelected, rec, "IsTrackSelected");
  Bind(ColorToNative, rec, "ColorToNative");
  Bind(GetUserInputs, rec, "GetUserInputs");
  Bind(GetExtState, rec, "GetExtState");
  Bind(SetExtState, rec, "SetExtState");
  Bind(GetSet_LoopTimeRange2, rec, "GetSet_LoopTimeRange2");
  return true;
}

int Register(const char* name, void* info) {
  return RegisterWithHost ? RegisterWithHost(name, info) : 0;
}

void Release() {
  RegisterWithHost = nullptr;
  MainWindow = nullptr;
}

void Report(const std::string& text) {
  if (ShowConsoleMsg) ShowConsoleMsg(text.c_str());
}

}  // namespace rext
