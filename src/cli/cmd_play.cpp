// play SONG: plays the song (or bars FIRST-LAST, looping with --loop) through the configured
// output or output N of `korvella-cli devices` (the null output when there is no sound card),
// showing the bar and beat, until the end or Ctrl+C.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/audio_devices.h"
#include "audio/mixer.h"
#include "cli/audio_song.h"
#include "cli/commands.h"

namespace kv::cli {

namespace {

// Set by Ctrl+C; the play loop stops at its next tick.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted.store(true);
}

int RunPlay(const Args& args) {
  std::string song, bars;
  int device = -1;
  bool loop = false, bad = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--bars" && i + 1 < args.size()) {
      bars = args[++i];
    } else if (args[i] == "--device" && i + 1 < args.size()) {
      char* end = nullptr;
      device = static_cast<int>(std::strtol(args[++i].c_str(), &end, 10));
      bad = bad || *end != 0 || device < 0;
    } else if (args[i] == "--loop") {
      loop = true;
    } else if (song.empty() && args[i].rfind("--", 0) != 0) {
      song = args[i];
    } else {
      bad = true;
    }
  }
  if (song.empty() || bad) {
    std::fprintf(stderr,
                 "usage: korvella-cli play SONG [--device N] [--loop] [--bars FIRST-LAST]\n");
    return 2;
  }
  AudioStudio s;
  if (!LoadAudioSong(s.studio, song)) return 1;
  int first = 0, last = 0;
  if (!ChooseBars(s.studio.song, bars, first, last)) return 2;
  AudioDevices& devices = DevicesOf(s.studio);
  if (device >= 0) {
    // Only for this run: the stored choice stays as it is.
    devices.outputIds = {device, kUnassignedOutput, kUnassignedOutput, kUnassignedOutput};
  }
  const int out = devices.outputIds[0];
  const auto& list = devices.system->WaveOutDevices();
  std::printf("Playing %s on %s\n", song.c_str(),
              out >= 0 && out < static_cast<int>(list.size()) ? list[out].name.c_str() : "?");
  interrupted.store(false);
  auto previous = std::signal(SIGINT, OnInterrupt);
  if (!StartPlayback(s.studio, PlayRange{first, last, first, loop})) {
    std::signal(SIGINT, previous);
    return 1;
  }
  const MixerState& m = MixerOf(s.studio);
  int shownBar = -1, shownBeat = -1;
  while (IsPlaying(s.studio) && !interrupted.load()) {
    PlaybackTick(s.studio);
    if (m.display.bar != shownBar || m.display.beat != shownBeat) {
      shownBar = m.display.bar;
      shownBeat = m.display.beat;
      std::printf("\r%4d:%d", shownBar + 1, shownBeat);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopPlayback(s.studio);
  std::signal(SIGINT, previous);
  std::printf("\n%s\n", interrupted.load() ? "Stopped" : "Finished");
  return 0;
}

}  // namespace

extern const Command kCommand_play;
const Command kCommand_play = {"play", "SONG [--device N] [--loop] [--bars FIRST-LAST]", RunPlay};

}  // namespace kv::cli
