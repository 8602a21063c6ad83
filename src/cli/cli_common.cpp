/*
 * Helpers the subcommands share. The Take* functions remove the arguments they consume from Args
 * in place, so the arguments left over are what a command parses next.
 */
#include "cli/cli_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "song/config.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv::cli {

CliStudio::CliStudio() {
  NewSong(studio, 1);
}

std::string Summary(const Command& command) {
  if (!command.help) return {};
  const char* end = std::strchr(command.help, '\n');
  // Only the first line of the help text is returned.
  return end ? std::string(command.help, end) : std::string(command.help);
}

bool TakeRenderThreads(Args& args, int& threads) {
  threads = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--threads") continue;
    char* end = nullptr;
    const std::string text = i + 1 < args.size() ? args[i + 1] : "";
    const long n = std::strtol(text.c_str(), &end, 10);
    // Checking `*end` rejects trailing text such as "4x".
    if (text.empty() || *end != 0 || n < 1 || n > kMaxRenderThreads) {
      std::fprintf(stderr, "korvella-cli: --threads takes a number from 1 to %d\n",
                   kMaxRenderThreads);
      return false;
    }
    threads = static_cast<int>(n);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i + 2));
    // Steps back so the element now at `i` is examined next. At index 0 the unsigned value wraps,
    // and the loop's increment returns it to 0. When "--threads" is given more than once, the last
    // value wins.
    --i;
  }
  return true;
}

void UseRenderThreads(Studio& studio, int threads) {
  if (threads > 0) ConfigOf(studio).options.renderThreads = threads;
}

bool TakeFlag(Args& args, const std::string& flag) {
  bool found = false;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == flag) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
    } else {
      ++i;
    }
  }
  return found;
}

bool LoadCommandSong(Studio& studio, const std::string& path) {
  if (LoadSong(studio, path) == 1) return true;
  // Only an empty file leaves the song named after it.
  if (studio.song.path == path) std::fprintf(stderr, "korvella-cli: %s is empty\n", path.c_str());
  return false;
}

bool ParseBarRange(const std::string& text, int& first, int& last) {
  int a = 0, b = 0;
  char tail = 0;
  // The extra %c makes input with trailing text, such as "3-5x", return 3 and fail. Example: "2-5"
  // gives bars 1 to 4.
  if (std::sscanf(text.c_str(), "%d-%d%c", &a, &b, &tail) != 2 || a < 1 || b < a) return false;
  first = a - 1;
  last = b - 1;
  return true;
}

std::string JsonEscape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace kv::cli
