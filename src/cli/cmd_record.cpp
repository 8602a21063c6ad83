// record SONG OUT.wav: plays the song (or bars FIRST-LAST) on the null output and records the
// configured input, or input N of `korvella-cli devices`, into OUT.wav in step with the bars.
// --input-file IN.wav makes the WAV-file input play IN.wav as the input signal. Ctrl+C stops
// the recording and keeps what was recorded.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/audio_devices.h"
#include "audio/audio_record.h"
#include "audio/mixer.h"
#include "cli/audio_song.h"
#include "cli/commands.h"

namespace kv::cli {

namespace {

constexpr const char* kRecordUsage =
    "SONG OUT.wav [--bars FIRST-LAST] [--input N] [--input-file IN.wav]";

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted.store(true);
}

// Options may come in any order. The first two plain words are SONG and OUT.wav. An unknown
// --option, a third word or a bad --input number marks the command as bad.
int RunRecord(const Args& args) {
  std::string song, out, bars, inputFile;
  int input = -1;
  bool bad = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--bars" && i + 1 < args.size()) {
      bars = args[++i];
    } else if (args[i] == "--input" && i + 1 < args.size()) {
      // strtol leaves end on the first character it did not use, so "2a" is refused. input stays
      // -1 when --input is not given.
      char* end = nullptr;
      input = static_cast<int>(std::strtol(args[++i].c_str(), &end, 10));
      bad = bad || *end != 0 || input < 0;
    } else if (args[i] == "--input-file" && i + 1 < args.size()) {
      inputFile = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      bad = true;
    } else if (song.empty()) {
      song = args[i];
    } else if (out.empty()) {
      out = args[i];
    } else {
      bad = true;
    }
  }
  if (song.empty() || out.empty() || bad) {
    std::fprintf(stderr, "usage: korvella-cli record %s\n", kRecordUsage);
    return 2;
  }
  AudioStudio s;
  if (!LoadAudioSong(s.studio, song)) return 1;
  int first = 0, last = 0;
  if (!ChooseBars(s.studio.song, bars, first, last)) return 2;
  AudioDevices& devices = DevicesOf(s.studio);
  // Only for this run: the stored choices stay as they are.
  devices.outputIds = {mm::kWaveOutNull, kUnassignedOutput, kUnassignedOutput, kUnassignedOutput};
  // With --input-file, the WAV-file input is used unless --input also gives a number. Without
  // --input-file, --input alone picks the device. With neither, the configured inputId stays.
  if (!inputFile.empty()) {
    devices.system->SetInputFile(inputFile);
    devices.inputId = input >= 0 ? input : mm::kWaveInFile;
  } else if (input >= 0) {
    devices.inputId = input;
  }
  // The name is looked up only for the printout. An id outside 0 to the list size prints as ?.
  const auto& list = devices.system->WaveInDevices();
  const int in = devices.inputId;
  std::printf("Recording %s into %s while playing %s\n",
              in >= 0 && in < static_cast<int>(list.size()) ? list[in].name.c_str() : "?",
              out.c_str(), song.c_str());
  interrupted.store(false);
  // The previous SIGINT handler is kept so that every exit after this point can put it back.
  auto previous = std::signal(SIGINT, OnInterrupt);
  // Records from first to last without looping. If it cannot start, playback is still stopped and
  // the exit code is 1.
  if (!RecordSampleFile(s.studio, out, PlayRange{first, last, first, false})) {
    StopPlayback(s.studio);
    std::signal(SIGINT, previous);
    return 1;
  }
  // Polls every 50 ms, driving playback with PlaybackTick until it ends or Ctrl+C sets
  // interrupted.
  while (IsPlaying(s.studio) && !interrupted.load()) {
    PlaybackTick(s.studio);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopPlayback(s.studio);
  std::signal(SIGINT, previous);
  // A failed write returns 1 without printing Stopped or Finished.
  if (MixerOf(s.studio).record.writeFailed) return 1;
  std::printf("%s\n", interrupted.load() ? "Stopped" : "Finished");
  return 0;
}

constexpr const char* kHelp =
    "Plays bars of a song on the null output and records an input into a WAV file in step.\n"
    "  SONG                the song to play\n"
    "  OUT.wav             the recording, at the configured recording frequency\n"
    "  --bars FIRST-LAST   the bars to play (default: the whole song)\n"
    "  --input N           record input N of `korvella-cli devices` (default: the configured one)\n"
    "  --input-file IN.wav play IN.wav as the input signal instead of a sound card";

}  // namespace

extern const Command kCommand_record;
const Command kCommand_record = {"record", kRecordUsage, RunRecord, kHelp};

}  // namespace kv::cli
