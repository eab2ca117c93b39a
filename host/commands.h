// The two export actions: their table, registration with the host, dispatch
// of the host's action calls and their entries in the File menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rext {

struct ExportCommand {
  std::string idString;    // persistent action identifier
  std::string actionName;  // name in the host's action list
  std::string menuLabel;   // text of the File-menu entry
  std::function<void()> run;
  int32_t commandId = 0;   // assigned by the host; 0 until registered or if refused
};

extern std::vector<ExportCommand> g_commands;

// Host command ids after which the File-menu entries go, tried in order.
constexpr int kFileMenuAnchors[] = {40849, 40015};

// True when every host function the export needs is bound.
bool CanExport();

// Registers each command as an action and, when the host accepted at least
// one, installs the action and menu hooks.
void RegisterExportCommands(std::vector<ExportCommand>& commands);

bool OnAction(void* section, int command, int val, int valhw, int relmode, void* hwnd);
void MenuHook(const char* menuName, void* menu, int flag);

}  // namespace rext
