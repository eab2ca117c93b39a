#include "commands.h"

namespace cli {

int RunExport(const Args&) {
  PrintError("export: not available in this build yet");
  return 1;
}

}  // namespace cli
