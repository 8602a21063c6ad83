#pragma once
// What the commands that render a song share: a studio with the configuration (from
// $KORVELLA_CONFIG or the default place; a missing file reads as defaults) and sample
// measuring, the song loaded, and the bars to work on.
#include <cstdio>
#include <string>

#include "audio/sample_state.h"
#include "cli/cli_common.h"
#include "platform/console_user.h"
#include "song/config.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv::cli {

struct AudioStudio {
  explicit AudioStudio(int answer = kAnswerSuppressed) : user(answer) {
    InstallConfig(studio);
    InstallSampleHooks(studio);
    NewSong(studio, 1);
  }
  ConsoleUser user;
  Studio studio{user};
};

// Loads the song; false (reported) when it could not be loaded.
inline bool LoadAudioSong(Studio& studio, const std::string& path) {
  if (LoadCommandSong(studio, path)) return true;
  std::fprintf(stderr, "korvella-cli: cannot load %s\n", path.c_str());
  return false;
}

// "FIRST-LAST" (1-based) or, when empty, every bar up to the last one used; false (reported)
// when malformed or outside the song.
inline bool ChooseBars(const Song& song, const std::string& text, int& first, int& last) {
  if (text.empty()) {
    first = 0;
    last = UsedBarCount(song) - 1;
    if (last < 0) {
      std::fprintf(stderr,
                   "korvella-cli: every bar of the song is empty; choose bars with --bars\n");
      return false;
    }
    return true;
  }
  if (!ParseBarRange(text, first, last) || last >= song.barCount()) {
    std::fprintf(stderr, "korvella-cli: bars must be FIRST-LAST within 1-%d\n", song.barCount());
    return false;
  }
  return true;
}

}  // namespace kv::cli
