// Entry point of the REAPER extension: binds the host, registers the AAF
// import handler and the two export actions.
#include "commands.h"
#include "host_api.h"
#include "import_hook.h"
#include "reaper_api.h"

REXT_EXPORT int ReaperPluginEntry(void* /*hInstance*/, reaper_plugin_info_t* rec) {
  // A null record means the host is unloading us; nothing is ever released.
  if (!rec) return 0;
  if (!rext::Init(rec)) return 0;
  if (!rec->Register("projectimport", &rext::g_import)) return 0;
  rext::RegisterExportCommands(rext::g_commands);
  return 1;
}
