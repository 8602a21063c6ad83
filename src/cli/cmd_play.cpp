// play SONG: plays the song (or bars FIRST-LAST, looping with --loop) through the configured
// output or output N of `korvella-cli devices` (the null output when there is no sound card),
// showing the bar and beat, until the end or Ctrl+C, then how many underruns (gaps) were heard. The
// MIDI tracks play on the configured MIDI output or MIDI output N (--midi-out); --midi-log FILE
// sends them to the recording output and writes every message with its time to FILE.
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
#include "midi/midi_log_file.h"
#include "midi/midi_output.h"
#include "midi/midi_state.h"
#include "platform/device_system.h"

namespace kv::cli {

namespace {

// Set by Ctrl+C; the play loop stops at its next tick.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted.store(true);
}

constexpr const char* kUsage =
    "SONG [--device N] [--loop] [--bars FIRST-LAST] [--midi-out N] [--midi-log FILE]";

bool ParseIndex(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  value = static_cast<int>(v);
  return !text.empty() && *end == 0 && v >= 0 && v < 100000;
}

int RunPlay(const Args& args) {
  std::string song, bars, midiLog;
  int device = -1, midiOut = kNoDeviceOverride;
  bool loop = false, bad = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--bars" && i + 1 < args.size()) {
      bars = args[++i];
    } else if (args[i] == "--device" && i + 1 < args.size()) {
      bad = bad || !ParseIndex(args[++i], device);
    } else if (args[i] == "--midi-out" && i + 1 < args.size()) {
      // -1: the built-in synth.
      if (args[++i] == "-1")
        midiOut = kMidiOutSynth;
      else
        bad = bad || !ParseIndex(args[i], midiOut);
    } else if (args[i] == "--midi-log" && i + 1 < args.size()) {
      midiLog = args[++i];
    } else if (args[i] == "--loop") {
      loop = true;
    } else if (song.empty() && args[i].rfind("--", 0) != 0) {
      song = args[i];
    } else {
      bad = true;
    }
  }
  if (song.empty() || bad) {
    std::fprintf(stderr, "usage: korvella-cli play %s\n", kUsage);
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
  InstallMidi(s.studio);
  MidiState& midi = MidiOf(s.studio);
  if (midiOut != kNoDeviceOverride) midi.deviceOutOverride = midiOut;  // only for this run
  MidiLogFile log;
  if (!midiLog.empty()) {
    midi.deviceOutOverride = mm::kMidiOutRecording;
    if (!log.Open(s.studio, midiLog)) {
      std::fprintf(stderr, "korvella-cli: cannot write %s\n", midiLog.c_str());
      return 1;
    }
  }
  const int out = devices.outputIds[0];
  const auto& list = devices.system->WaveOutDevices();
  std::printf("Playing %s on %s\n", song.c_str(),
              out >= 0 && out < static_cast<int>(list.size()) ? list[out].name.c_str() : "?");
  interrupted.store(false);
  auto previous = std::signal(SIGINT, OnInterrupt);
  if (!StartPlayback(s.studio, PlayRange{first, last, first, loop})) {
    std::signal(SIGINT, previous);
    std::fprintf(stderr, "korvella-cli: playback could not start\n");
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
  const bool failed = !m.deviceFault.empty();
  std::printf("\n%s\n", interrupted.load() || failed ? "Stopped" : "Finished");
  std::printf("Underruns: %u\n", static_cast<unsigned>(m.underruns));
  if (!log.Close()) {
    std::fprintf(stderr, "korvella-cli: error writing %s\n", midiLog.c_str());
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace

constexpr const char* kHelp =
    "Plays the song on a sound card (the null output when there is none); Ctrl+C stops.\n"
    "  --device N         the audio output by its number in `korvella-cli devices`\n"
    "  --loop             start again after the last bar\n"
    "  --bars FIRST-LAST  only these bars (from 1)\n"
    "  --midi-out N       the MIDI output by its number in `korvella-cli devices`, -1 for the\n"
    "                     built-in General MIDI synth (the default)\n"
    "  --midi-log FILE    send MIDI to the recording output and log each message to FILE";

extern const Command kCommand_play;
const Command kCommand_play = {"play", kUsage, RunPlay, kHelp};

}  // namespace kv::cli
