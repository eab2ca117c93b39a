#include "commands.h"

namespace cli {

int RunImport(const Args&) {
  PrintError("import: not available in this build yet");
  return 1;
}

}  // namespace cli
