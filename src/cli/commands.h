#pragma once
// The subcommands of korvella-cli. Each takes its own arguments (after the subcommand name)
// and returns the process exit code: 0 on success, 1 on failure (the message already printed).
#include <string>
#include <vector>

namespace kv::cli {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Args& args);
};

// Every command, in the order `korvella-cli --help` lists them.
const std::vector<Command>& Commands();

}  // namespace kv::cli
