// The host functions the plug-in calls, bound by name when the host starts the
// plug-in. A function the host does not provide stays null.
#pragma once

#include <string>

#include "reaper_api.h"

namespace rext {

// The host's registration call, kept from the entry record: the host may
// free the record itself once the entry returns.
extern int (*RegisterWithHost)(const char* name, void* info);
// The host's main window, owner of the plug-in's own dialogs; may be null.
extern void* MainWindow;

extern void* (*EnumProjects)(int idx, char* projfnOut, int projfnOut_sz);
extern bool (*GetUserFileName)(int mode, const char* title, const char* initialFile,
                               const char* filter, char* bufOut, int bufOut_sz);
extern void (*Main_SaveProjectEx)(void* proj, const char* path, int options);
extern void (*ShowConsoleMsg)(const char* msg);
extern int (*ShowMessageBox)(const char* msg, const char* title, int type);
extern void* (*PCM_Source_CreateFromFile)(const char* path);
extern double (*GetMediaSourceLength)(void* source, bool* lengthIsQNOut);
extern int (*GetMediaSourceSampleRate)(void* source);
extern int (*GetMediaSourceNumChannels)(void* source);
extern void (*PCM_Source_Destroy)(void* source);
// Only checked for presence: an older host without them cannot run the export.
extern void* GetTrack;
extern void* GetMasterTrack;
extern void* TrackFX_GetParamIdent;
// Adding converted tracks, markers and tempo to the open project.
extern bool (*GetUserFileNameForRead)(char* filenameNeed4096, const char* title,
                                      const char* defext);
extern int (*CountTracks)(void* proj);
extern void (*InsertTrackAtIndex)(int idx, bool wantDefaults);
extern void* (*GetTrackAt)(void* proj, int trackidx);  // the host's GetTrack
extern bool (*SetTrackStateChunk)(void* track, const char* str, bool isundoOptional);
extern void (*Undo_BeginBlock2)(void* proj);
extern void (*Undo_EndBlock2)(void* proj, const char* descchange, int extraflags);
extern double (*GetProjectTimeOffset)(void* proj, bool rndframe);
extern int (*AddProjectMarker2)(void* proj, bool isrgn, double pos, double rgnend,
                                const char* name, int wantidx, int color);
extern int (*CountTempoTimeSigMarkers)(void* proj);
extern bool (*SetTempoTimeSigMarker)(void* proj, int ptidx, double timepos, int measurepos,
                                     double beatpos, double bpm, int timesig_num,
                                     int timesig_denom, bool lineartempo);
extern void (*UpdateArrange)();
// Taking an import back, selecting its tracks and colouring its markers.
extern void (*DeleteTrack)(void* track);
extern bool (*DeleteProjectMarker)(void* proj, int markrgnindexnumber, bool isrgn);
extern bool (*DeleteTempoTimeSigMarker)(void* proj, int markerindex);
extern void (*SetTrackSelected)(void* track, bool selected);
extern bool (*IsTrackSelected)(void* track);
extern int (*ColorToNative)(int r, int g, int b);
// The export options dialog and the choices kept between sessions.
extern bool (*GetUserInputs)(const char* title, int num_inputs, const char* captions_csv,
                             char* retvals_csv, int retvals_csv_sz);
extern const char* (*GetExtState)(const char* section, const char* key);
extern void (*SetExtState)(const char* section, const char* key, const char* value,
                           bool persist);
extern void (*GetSet_LoopTimeRange2)(void* proj, bool isSet, bool isLoop, double* startOut,
                                     double* endOut, bool allowautoseek);

// Checks the entry record and binds every host function. False when the
// record has the wrong version or lacks Register or GetFunc.
bool Init(reaper_plugin_info_t* rec);

// Registers (name) or takes back ("-" + name) info with the host; 0 when the
// host is not bound.
int Register(const char* name, void* info);

// Forgets the host once everything registered with it is taken back.
void Release();

// Writes text on the host console; nothing when the host has no console.
void Report(const std::string& text);

}  // namespace rext
