#include "commands.h"

#include <cstring>
#include <deque>
#include <utility>

#include "export_command.h"
#include "host_api.h"
#include "menu_api.h"

namespace rext {

// The File menu gets the export with options; the presets and the cancel are
// actions only, for toolbars and shortcuts.
std::vector<ExportCommand> g_commands = {
    {"VELMORA_EXPORT_AAF_OPTIONS", "AAF: Export project to AAF...", "Export project to AAF...",
     [] { ExportProjectAafWithOptions(); }, 0},
    {"VELMORA_EXPORT_AAF", "AAF: Export project to AAF (media referenced)...", "",
     [] { ExportProjectAaf(false); }, 0},
    {"VELMORA_EXPORT_AAF_EMBED", "AAF: Export project to AAF (media embedded)...", "",
     [] { ExportProjectAaf(true); }, 0},
    {"VELMORA_EXPORT_AAF_CONSOLIDATED",
     "AAF: Export project to AAF (converted and consolidated media, embedded)...", "",
     [] { ExportProjectAafConsolidated(); }, 0},
    {"VELMORA_EXPORT_AAF_CANCEL", "AAF: Cancel the running export", "",
     [] { CancelExport(); }, 0},
};

namespace {

// Set once the host accepted at least one action; the hooks act only then.
std::vector<ExportCommand>* g_activeCommands = nullptr;

// The host keeps pointers to the action records for as long as it runs; a
// deque never moves its elements.
std::deque<custom_action_register_t> g_actionRecords;

// Menu items whose text starts with this belong to the same group.
const char kExportItemPrefix[] = "Export project to ";

int InsertionPosition(void* menu) {
  const int count = MenuItemCount(menu);
  if (count <= 0) return count;
  int pos = count;
  bool anchored = false;
  for (int anchor : kFileMenuAnchors) {
    for (int i = 0; i < count && !anchored; ++i) {
      if (MenuItemId(menu, i) == anchor) {
        pos = i + 1;
        anchored = true;
      }
    }
    if (anchored) break;
  }
  if (!anchored) return count;
  // Step over the export entries that already follow the anchor.
  const size_t prefixLength = std::strlen(kExportItemPrefix);
  while (pos < count) {
    bool separator = false;
    std::string text;
    if (!ReadMenuItem(menu, pos, separator, text) || separator ||
        text.compare(0, prefixLength, kExportItemPrefix) != 0)
      break;
    ++pos;
  }
  return pos;
}

}  // namespace

std::vector<std::string> MissingExportFunctions() {
  const std::pair<bool, const char*> needed[] = {
      {EnumProjects != nullptr, "EnumProjects"},
      {GetUserFileName != nullptr, "GetUserFileName"},
      {Main_SaveProjectEx != nullptr, "Main_SaveProjectEx"},
      {GetTrack != nullptr, "GetTrack"},
      {GetMasterTrack != nullptr, "GetMasterTrack"},
      {TrackFX_GetParamIdent != nullptr, "TrackFX_GetParamIdent"},
  };
  std::vector<std::string> missing;
  for (const auto& [bound, name] : needed)
    if (!bound) missing.push_back(name);
  return missing;
}

void RegisterExportCommands(std::vector<ExportCommand>& commands) {
  const std::vector<std::string> missing = MissingExportFunctions();
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    Report("AAF export is not available: this version of REAPER lacks " + names + "\n");
    return;
  }
  bool anyRegistered = false;
  for (ExportCommand& command : commands) {
    g_actionRecords.push_back(
        {0, command.idString.c_str(), command.actionName.c_str(), nullptr});
    command.commandId = Register("custom_action", &g_actionRecords.back());
    anyRegistered = anyRegistered || command.commandId != 0;
  }
  if (!anyRegistered) return;
  g_activeCommands = &commands;
  Register("hookcommand2", reinterpret_cast<void*>(&OnAction));
  Register("hookcustommenu", reinterpret_cast<void*>(&MenuHook));
}

void UnregisterExportCommands(std::vector<ExportCommand>& commands) {
  if (g_activeCommands) {
    Register("-hookcustommenu", reinterpret_cast<void*>(&MenuHook));
    Register("-hookcommand2", reinterpret_cast<void*>(&OnAction));
    g_activeCommands = nullptr;
  }
  size_t record = 0;
  for (ExportCommand& command : commands) {
    if (record < g_actionRecords.size() && command.commandId != 0)
      Register("-custom_action", &g_actionRecords[record]);
    command.commandId = 0;
    ++record;
  }
  g_actionRecords.clear();
}

bool OnAction(void*, int command, int, int, int, void*) {
  if (command == 0 || !g_activeCommands) return false;
  for (ExportCommand& entry : *g_activeCommands) {
    if (entry.commandId == command) {
      entry.run();
      return true;
    }
  }
  return false;
}

void MenuHook(const char* menuName, void* menu, int flag) {
  if (!menuName || std::strcmp(menuName, "Main file") != 0 || !menu || flag != 0 ||
      !g_activeCommands)
    return;
  int pos = InsertionPosition(menu);
  for (const ExportCommand& command : *g_activeCommands) {
    if (command.commandId == 0 || command.menuLabel.empty()) continue;
    InsertMenuText(menu, pos, command.commandId, command.menuLabel.c_str());
    ++pos;
  }
}

}  // namespace rext
