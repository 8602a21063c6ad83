#pragma once
// The three ways the studio is started: with a song path (or nothing), with "*" and a loop
// editor file for a loop editor instance, or with "-" and a song for an invisible preview
// instance. The last two end in a space and the starting instance's id as 8 hex digits.
#include <cstdint>
#include <string>

namespace kv {

struct StartArgs {
  std::string path;  // the song or loop editor file, empty for none
  bool isLoopEditor = false;
  bool isPreview = false;
  uint32_t parentId = 0;  // the starting instance's id; 0 for a normal start
};

// Parses the command line as one string (the program's arguments joined by spaces). A "*" or
// "-" form without its " XXXXXXXX" suffix is taken as a plain path.
StartArgs ParseCommandLine(const std::string& line);

// The arguments that start an instance of the given form: {"*" + path, "%08x"}.
std::string InstanceSuffix(uint32_t id);

}  // namespace kv
