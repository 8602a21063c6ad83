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
  // What `korvella-cli --help` and `korvella-cli NAME --help` say: a first line describing the
  // command, then one line or two per option ("  --bars FIRST-LAST  ...").
  const char* help = nullptr;
};

// Every command, in the order `korvella-cli --help` lists them.
const std::vector<Command>& Commands();

// The first line of a command's help, empty when it has none.
std::string Summary(const Command& command);

}  // namespace kv::cli
