// level-detect SONG: finds the master level at which no bar of the song (or of bars
// FIRST-LAST) exceeds 16 bits, and prints it.
#include <cstdio>
#include <string>

#include "audio/wav_export.h"
#include "cli/audio_song.h"
#include "cli/commands.h"

namespace kv::cli {

namespace {

// --quiet and --threads are taken out first, so they may stand anywhere. After that only one SONG
// and an optional --bars pair remain allowed; anything else, including a dangling --bars, gives
// exit code 2.
int RunLevelDetect(const Args& options) {
  Args args = options;
  const bool quiet = TakeFlag(args, "--quiet");
  int threads = 0;
  if (!TakeRenderThreads(args, threads)) return 2;
  std::string song, bars;
  bool bad = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--bars" && i + 1 < args.size())
      bars = args[++i];
    else if (song.empty() && args[i].rfind("--", 0) != 0)
      song = args[i];
    else
      bad = true;
  }
  if (song.empty() || bad) {
    std::fprintf(stderr,
                 "usage: korvella-cli level-detect SONG [--bars FIRST-LAST] [--threads N] "
                 "[--quiet]\n");
    return 2;
  }
  AudioStudio s;
  s.user.SetQuiet(quiet);
  UseRenderThreads(s.studio, threads);
  if (!LoadAudioSong(s.studio, song)) return 1;
  int first = 0, last = 0;
  if (!ChooseBars(s.studio.song, bars, first, last)) return 2;
  // ChooseBars gives zero-based bars, from --bars or from its default. They are stored as the
  // song's selection before LevelDetect is called.
  s.studio.song.firstSelectedBar = first;
  s.studio.song.lastSelectedBar = last;
  if (!LevelDetect(s.studio)) {
    std::fprintf(stderr,
                 "korvella-cli: a bar could not be rendered; the master level is unchanged\n");
    return 1;
  }
  // The level is read back from settings.masterVolume after LevelDetect succeeds.
  std::printf("Master level: %d\n", s.studio.song.settings.masterVolume);
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Finds the master level that keeps the mix from clipping and prints it.\n"
    "  SONG               the song\n"
    "  --bars FIRST-LAST  only these bars (from 1)\n"
    "  --threads N        render on N threads (default: RenderThreads, else one per core)\n"
    "  --quiet            no progress bar";

extern const Command kCommand_level_detect;
const Command kCommand_level_detect = {
    "level-detect", "SONG [--bars FIRST-LAST] [--threads N] [--quiet]", RunLevelDetect, kHelp};

}  // namespace kv::cli
