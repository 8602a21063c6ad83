#pragma once
// Helpers the subcommands share: a studio with a console user, JSON output, argument parsing.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "platform/console_user.h"
#include "song/studio.h"

namespace kv::cli {

// A studio whose messages go to stderr as "TITLE: TEXT", with a fresh new song.
struct CliStudio {
  CliStudio();
  ConsoleUser user;
  Studio studio{user};
  // Number of messages shown so far: a command failed when a load added one.
  int messages = 0;
};

// Loads the song; false when it cannot be loaded, with the reason on stderr: the load reports
// its own failures, and an empty file (which the studio opens as a new song) is reported here.
bool LoadCommandSong(Studio& studio, const std::string& path);

// Parses "FIRST-LAST" (1-based, inclusive) into 0-based bars; false when malformed.
bool ParseBarRange(const std::string& text, int& first, int& last);

// Removes every `flag` from args; true when there was one.
bool TakeFlag(Args& args, const std::string& flag);

// Removes "--threads N" from args into `threads` (0 when absent); false (reported) when N is not
// 1..kMaxRenderThreads.
bool TakeRenderThreads(Args& args, int& threads);
// Makes the studio render on `threads` threads for this run (0: as the configuration says).
void UseRenderThreads(Studio& studio, int threads);

// Escapes a string for a JSON string literal (without the quotes).
std::string JsonEscape(const std::string& text);

}  // namespace kv::cli
