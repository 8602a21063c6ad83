// wav-info: validates a WAV sample as an audio track would open it and prints its format, its
// length and the note length a new audio track would get for it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "cli/cli_common.h"
#include "song/song_model.h"

namespace kv::cli {

namespace {

// Parses a decimal number into tenths (120 -> 1200, -1.5 -> -15) within [lo, hi].
bool ParseTenths(const std::string& text, long lo, long hi, long& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Rejects an empty value, trailing characters, and an infinite or NaN value.
  if (text.empty() || *end || !std::isfinite(v)) return false;
  // The value is rounded to the nearest tenth, so 1.26 gives 12.6, which becomes 13.
  double tenths = std::round(v * 10.0);
  // The bounds are in tenths too, so --tempo 600 to 4800 means 60.0 to 480.0 BPM.
  if (tenths < lo || tenths > hi) return false;
  out = static_cast<long>(tenths);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: korvella-cli wav-info FILE [--tempo BPM] [--frequency 1-4] "
               "[--pitch SEMITONES] [--track-bpm BPM]\n");
  return 2;
}

int RunWavInfo(const Args& args) {
  std::string file;
  // All values are in tenths except frequency; the default tempo 1200 means 120.0 BPM.
  long tempo = 1200, pitch = 0, trackBpm = 0, frequency = 3;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--tempo" && hasValue) {
      if (!ParseTenths(args[++i], 600, 4800, tempo)) return Usage();
    } else if (a == "--track-bpm" && hasValue) {
      if (!ParseTenths(args[++i], 0, 4800, trackBpm)) return Usage();
    } else if (a == "--pitch" && hasValue) {
      if (!ParseTenths(args[++i], -120, 120, pitch)) return Usage();
    } else if (a == "--frequency" && hasValue) {
      char* end = nullptr;
      // An empty value leaves end at the start with *end == 0, but frequency is then 0 and fails
      // the range check.
      frequency = std::strtol(args[++i].c_str(), &end, 10);
      if (*end || frequency < 1 || frequency > 4) return Usage();
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  CliStudio cli;
  Studio& studio = cli.studio;
  InstallSampleHooks(studio);
  studio.song.settings.tempo = static_cast<uint16_t>(tempo);
  studio.song.settings.frequency = static_cast<uint16_t>(frequency);
  std::error_code ec;
  // The path is made absolute and normalized so that the track is given, and the JSON shows, one
  // form of the name; if making it absolute fails, the text is used as given.
  std::string path = std::filesystem::absolute(file, ec).lexically_normal().string();
  if (ec) path = file;
  // Track 0 of the new studio's song serves as the track the sample is measured on.
  if (!SetTrackFileName(studio, 0, path)) return 1;
  TrackRecord& r = studio.song.track(0);
  r.type = kTypeAudioFile;
  r.pitch = static_cast<int16_t>(pitch);
  r.trackBpm = static_cast<uint16_t>(trackBpm);
  // Any result other than kWavOk ends with exit status 1.
  if (MeasureTrackSample(studio, 0) != kWavOk) return 1;

  // files[0] is the entry for track 0, the track measured above.
  const WavFileInfo& info = Samples(studio).files[0];
  const WavFormat& f = info.format;
  std::printf(
      "{\"path\": \"%s\", \"formatTag\": %u, \"channels\": %u, \"samplesPerSec\": %u, "
      "\"avgBytesPerSec\": %u, \"blockAlign\": %u, \"bitsPerSample\": %u, \"dataSize\": %u, "
      "\"dataOffset\": %llu, \"rawLength\": %.9g, \"lengthHundredths\": %u, \"noteLength\": %u, "
      "\"samplesPerBar\": %d}\n",
      JsonEscape(path).c_str(), f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec,
      f.blockAlign, f.bitsPerSample, info.dataSize,
      static_cast<unsigned long long>(info.dataOffset), static_cast<double>(r.rawLength),
      r.lengthHundredths, r.noteLength, SamplesPerBar(studio.song));
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Shows a WAV file's format and the length it would have as a track.\n"
    "  --tempo BPM          the song tempo to measure against\n"
    "  --frequency 1-4      playback rate: 1 = 11025, 2 = 22050, 3 = 44100, 4 = 48000 Hz\n"
    "  --pitch SEMITONES    the track's pitch shift\n"
    "  --track-bpm BPM      the sample's own tempo";

extern const Command kCommand_wav_info;
const Command kCommand_wav_info = {
    "wav-info", "FILE [--tempo BPM] [--frequency 1-4] [--pitch SEMITONES] [--track-bpm BPM]",
    RunWavInfo, kHelp};

}  // namespace kv::cli
