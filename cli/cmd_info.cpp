#include "commands.h"

namespace cli {

int RunInfo(const Args&) {
  PrintError("info: not available in this build yet");
  return 1;
}

}  // namespace cli
