// The subcommands of the velmora command line. Each takes the arguments that
// follow the command name and returns the process exit status:
// 0 success, 1 the job failed, 2 usage error.
#pragma once

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

int RunProbe(const Args& args);
int RunExport(const Args& args);
int RunImport(const Args& args);
int RunInfo(const Args& args);
int RunConvert(const Args& args);

// Prints "velmora: <message>" on standard error.
void PrintError(const std::string& message);

// True when args holds -h or --help.
bool WantsHelp(const Args& args);

}  // namespace cli
