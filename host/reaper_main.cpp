// Entry point of the REAPER extension: binds the host, registers the AAF and
// DAWproject import handlers, the export actions and the import into the
// open project, and takes them back when the host unloads the extension.
#include "commands.h"
#include "dawproject_hook.h"
#include "export_command.h"
#include "host_api.h"
#include "import_hook.h"
#include "import_into_project.h"
#include "menu_api.h"
#include "reaper_api.h"

REXT_EXPORT int ReaperPluginEntry(void* /*hInstance*/, reaper_plugin_info_t* rec) {
  // A null record means the host is unloading us.
  if (!rec) {
    // A running export is cancelled and waited for before anything goes.
    rext::StopExport();
    rext::UnregisterImportIntoProject();
    rext::UnregisterExportCommands(rext::g_commands);
    rext::UnregisterDawProjectHandler();
    rext::UnregisterImportHandler();
    rext::Release();
    return 0;
  }
  if (!rext::Init(rec)) return 0;
#ifdef __APPLE__
  if (const rext::SwellGetter getter = rext::SwellGetterFromApplication())
    rext::BindSwellMenuCalls(getter);
#endif
  if (!rext::RegisterImportHandler()) return 0;
  rext::RegisterDawProjectHandler();
  rext::RegisterExportCommands(rext::g_commands);
  rext::RegisterImportIntoProject();
  return 1;
}
