/*
 * Dispatches korvella-cli: with no argument it prints the usage to stderr and exits 2, and a first
 * argument of --help, -h or --version is answered at once. Otherwise the first argument must match
 * a name in Commands(), and the remaining arguments go to that command's run function, whose
 * return value becomes the exit status. A --help or -h anywhere among a command's arguments prints
 * that command's help instead of running it. An unknown name prints the usage to stderr and gives
 * 2.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace {

bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: korvella-cli COMMAND [ARGS]\n"
               "       korvella-cli COMMAND --help\n"
               "       korvella-cli --version\n\n"
               "Inspects, converts, exports and plays Korvella songs without a display.\n\n"
               "commands:\n");
  for (const auto& c : kv::cli::Commands())
    std::fprintf(out, "  %-13s %s\n", c.name, kv::cli::Summary(c).c_str());
  std::fprintf(out,
               "\nExit status: 0 done, 1 failed (the message is printed as TITLE: TEXT), 2 usage "
               "error.\n");
}

void PrintCommandHelp(const kv::cli::Command& c) {
  // A command with no help text prints an empty help section after its usage line.
  std::printf("usage: korvella-cli %s %s\n\n%s\n", c.name, c.usage, c.help ? c.help : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (IsHelp(first)) {
    PrintUsage(stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("korvella-cli %s\n", KORVELLA_VERSION);
    return 0;
  }
  // The program name and the command name are both left out, so each command sees only its own
  // arguments.
  const kv::cli::Args args(argv + 2, argv + argc);
  for (const auto& c : kv::cli::Commands()) {
    if (first != c.name) continue;
    // Any --help or -h counts, even one that stands where another option's value would go.
    for (const std::string& a : args)
      if (IsHelp(a)) {
        PrintCommandHelp(c);
        return 0;
      }
    return c.run(args);
  }
  std::fprintf(stderr, "korvella-cli: unknown command '%s'\n", first.c_str());
  PrintUsage(stderr);
  return 2;
}
