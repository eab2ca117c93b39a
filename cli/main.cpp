// velmora — command-line converter on the Velmora core.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "util/platform.h"

namespace cli {

void PrintError(const std::string& message) {
  std::fprintf(stderr, "velmora: %s\n", message.c_str());
}

bool WantsHelp(const Args& args) {
  for (const auto& a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

}  // namespace cli

namespace {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const cli::Args&);
};

const Command kCommands[] = {
    {"export", "export a REAPER project (.rpp) to AAF", cli::RunExport},
    {"import", "import an AAF file into a REAPER project (.rpp)", cli::RunImport},
    {"convert", "convert a project XML document to a REAPER project (.rpp)", cli::RunConvert},
    {"info", "show what an AAF file holds", cli::RunInfo},
    {"probe", "show format, rate, channels and length of audio files", cli::RunProbe},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: velmora <command> [options] <files>\n\ncommands:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
  std::fprintf(out, "\nvelmora <command> --help shows the options of a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // What velmora prints is UTF-8: a Windows console shows it so too.
  const velm::platform::Utf8ConsoleOutput utf8Console;
  // UTF-8 whatever the code page: "café" arrives intact on Windows too.
  const std::vector<std::string> argument = velm::platform::Arguments(argc, argv);
  if (argument.size() < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string& first = argument[1];
  if (first == "-h" || first == "--help" || first == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (first == "--version" || first == "-V") {
    std::printf("velmora %s\n", VELMORA_VERSION);
    return 0;
  }
  for (const auto& c : kCommands) {
    if (first != c.name) continue;
    cli::Args args(argument.begin() + 2, argument.end());
    try {
      return c.run(args);
    } catch (const std::exception& e) {
      cli::PrintError(e.what());
      return 1;
    }
  }
  cli::PrintError("unknown command '" + first + "' (velmora --help lists the commands)");
  return 2;
}
