#include "commands.h"

namespace cli {

int RunProbe(const Args&) {
  PrintError("probe: not available in this build yet");
  return 1;
}

}  // namespace cli
