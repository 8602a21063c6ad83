#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace {

void PrintUsage() {
  std::fprintf(stderr, "usage: korvella-cli COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : kv::cli::Commands()) std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintUsage();
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : kv::cli::Commands())
    if (!std::strcmp(argv[1], c.name)) return c.run(kv::cli::Args(argv + 2, argv + argc));
  std::fprintf(stderr, "korvella-cli: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return 2;
}
