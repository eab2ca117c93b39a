// Entry point of the REAPER extension: binds the host, registers the AAF
// import handler and the two export actions, and takes them back when the
// host unloads the extension.
#include "commands.h"
#include "host_api.h"
#include "import_hook.h"
#include "reaper_api.h"

REXT_EXPORT int ReaperPluginEntry(void* /*hInstance*/, reaper_plugin_info_t* rec) {
  // A null record means the host is unloading us.
  if (!rec) {
    rext::UnregisterExportCommands(rext::g_commands);
    rext::UnregisterImportHandler();
    rext::Release();
    return 0;
  }
  if (!rext::Init(rec)) return 0;
  if (!rext::RegisterImportHandler()) return 0;
  rext::RegisterExportCommands(rext::g_commands);
  return 1;
}
