#include "commands.h"

namespace cli {

int RunConvert(const Args&) {
  PrintError("convert: not available in this build yet");
  return 1;
}

}  // namespace cli
