// The export actions: their table, registration with the host, dispatch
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
  std::string menuLabel;   // text of the File-menu entry; empty for none
  std::function<void()> run;
  int32_t commandId = 0;   // assigned by the host; 0 until registered or if refused
};

extern std::vector<ExportCommand> g_commands;

// Host command ids after which the File-menu entries go, tried in order.
constexpr int kFileMenuAnchors[] = {40849, 40015};

// The host functions the export needs that the host did not provide, in a
// fixed order; empty when the export can run.
std::vector<std::string> MissingExportFunctions();

// Registers each command as an action and, when the host accepted at least
// one, installs the action and menu hooks. When the host lacks a function the
// export needs, says which on the console and registers nothing.
void RegisterExportCommands(std::vector<ExportCommand>& commands);

// Takes back the hooks and every action the host accepted.
void UnregisterExportCommands(std::vector<ExportCommand>& commands);

bool OnAction(void* section, int command, int val, int valhw, int relmode, void* hwnd);
void MenuHook(const char* menuName, void* menu, int flag);

}  // namespace rext
