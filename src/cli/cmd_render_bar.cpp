// render-bar SONG BAR OUT.wav [--track T] [--threads N]: renders one bar of a song (every audio
// track, or one)
// through a mix buffer and writes its frames as 16-bit stereo at the song's playback frequency,
// the low 16 bits of the mix as playback keeps them without automatic gain control.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/render_pool.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/track_render.h"
#include "cli/cli_common.h"
#include "platform/pcm_wav.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv::cli {

namespace {

// Prints the usage line and returns 2, the exit status main also gives for a usage error.
int Usage() {
  std::fprintf(stderr,
               "usage: korvella-cli render-bar SONG BAR OUT.wav [--track T] [--threads N]\n");
  return 2;
}

// The text must be all digits in base 10 with a value of at least 1, so "3x", "0" and "-2" all
// fail. The empty check is needed because strtol leaves end at the start of an empty string, where
// *end is already 0.
bool ParsePositive(const std::string& text, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0 && out >= 1;
}

// The frames as a 16-bit stereo WAV file (the host, like the file, is little-endian).
bool WriteWav(const std::string& path, const std::vector<int16_t>& values, uint32_t rate) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  mm::WaveFormat format;
  format.samplesPerSec = rate;
  // The header's data size is in bytes, two per int16_t value; values holds left and right values
  // interleaved, so it has two values per frame.
  const bool ok = mm::WritePcmWavHeader(file, format, static_cast<uint32_t>(values.size() * 2)) &&
                  std::fwrite(values.data(), 2, values.size(), file) == values.size();
  // The file is closed even when a write failed, and the result is true only if both the writes
  // and the close succeeded.
  return std::fclose(file) == 0 && ok;
}

int Run(const Args& options) {
  // A working copy, because TakeRenderThreads is given a list it may change; the loop below
  // rejects any option starting with '-' that it does not know.
  Args args = options;
  int threads = 0;
  if (!TakeRenderThreads(args, threads)) return 2;
  std::vector<std::string> positional;
  long track = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--track" && i + 1 < args.size()) {
      // --track is counted from 1, and 0 means every track; a --track with no value after it falls
      // through to the '-' branch and gives the usage.
      if (!ParsePositive(args[++i], track) || track > kMaxTracks) return Usage();
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage();
    } else {
      positional.push_back(args[i]);
    }
  }
  long bar = 0;
  // The three positionals are SONG, BAR and OUT.wav, and BAR is counted from 1.
  if (positional.size() != 3 || !ParsePositive(positional[1], bar)) return Usage();

  CliStudio cli;
  Studio& studio = cli.studio;
  InstallSampleHooks(studio);
  if (!LoadCommandSong(studio, positional[0])) return 1;
  const Song& song = studio.song;
  // Since bar counts from 1, bar equal to barCount() is the last bar and is still accepted.
  if (bar > song.barCount()) {
    std::fprintf(stderr, "korvella-cli: the song has %d bars\n", song.barCount());
    return 1;
  }
  const int spb = SamplesPerBar(song);
  if (spb <= 0) {
    std::fprintf(stderr, "korvella-cli: the song's tempo gives no bar length\n");
    return 1;
  }

  UseRenderThreads(studio, threads);
  std::vector<TrackJob> jobs;
  for (int t = 0; t < kMaxTracks; ++t) {
    // With --track 3, only t == 2 is kept.
    if (track != 0 && t != track - 1) continue;
    if (!IsAudioFileTrack(song, t) || !song.track(t).active) continue;
    TrackJob job;
    job.track = t;
    // The job wants the bar counted from 0, so bar 1 becomes 0.
    job.bar = static_cast<int>(bar - 1);
    jobs.push_back(job);
  }
  // Interleaved stereo holds spb frames of two int32_t values each, starting at 0 so that every
  // job adds into the same buffer.
  std::vector<int32_t> mix(static_cast<size_t>(spb) * 2, 0);
  RenderTrackJobs(studio, -1, jobs, mix.data(), spb, 1);
  std::array<uint32_t, kMaxTracks> millis{};
  for (const TrackJob& job : jobs) {
    // On the first failed job the sample slots are freed before returning, so nothing stays
    // loaded.
    if (!job.result) {
      std::fprintf(stderr, "korvella-cli: track %d could not be rendered\n", job.track + 1);
      FreeAllSlots(studio);
      return 1;
    }
    // millis is indexed by track, so a track without a job keeps 0.
    millis[job.track] = job.millis;
  }
  const int rendered = static_cast<int>(jobs.size());
  FreeAllSlots(studio);

  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(mix[i])));
  const uint32_t rate = PlaybackRate(song.settings.frequency);
  if (!WriteWav(positional[2], out, rate)) {
    std::fprintf(stderr, "korvella-cli: cannot write %s\n", positional[2].c_str());
    return 1;
  }
  std::printf("{\"bar\": %ld, \"frames\": %d, \"rate\": %u, \"tracks\": %d, \"millis\": [", bar,
              spb, rate, rendered);
  bool first = true;
  // Every audio-file track is listed, including inactive ones and ones left out by --track, which
  // show 0.
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsAudioFileTrack(song, t)) continue;
    std::printf("%s[%d, %u]", first ? "" : ", ", t + 1, millis[t]);
    first = false;
  }
  std::printf("]}\n");
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Renders one bar of the song, or one track of it, to a WAV file.\n"
    "  SONG BAR OUT.wav  the song, the bar (from 1) and the WAV file to write\n"
    "  --track T         only track T (from 1)\n"
    "  --threads N       render on N threads (default: one per core)";

extern const Command kCommand_render_bar;
const Command kCommand_render_bar = {"render-bar", "SONG BAR OUT.wav [--track T] [--threads N]",
                                     Run, kHelp};

}  // namespace kv::cli
