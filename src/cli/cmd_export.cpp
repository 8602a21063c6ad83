// export SONG OUT.wav: renders the song (or bars FIRST-LAST) to a 16-bit WAV file exactly as
// playback would play it. A last bar ending in silence is kept whole (--whole-bars, the
// default) or cut after its last sound (--trim). --midi plays the MIDI tracks through the
// built-in General MIDI synth into the file.
#include <cstdio>
#include <string>

#include "audio/wav_export.h"
#include "cli/audio_song.h"
#include "cli/commands.h"
#include "midi/midi_output.h"

namespace kv::cli {

namespace {

int RunExport(const Args& options) {
  Args args = options;
  const bool quiet = TakeFlag(args, "--quiet");
  const bool midi = TakeFlag(args, "--midi");
  int threads = 0;
  if (!TakeRenderThreads(args, threads)) return 2;
  std::string song, out, bars;
  int answer = kAnswerYes;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--bars" && i + 1 < args.size()) {
      bars = args[++i];
    } else if (args[i] == "--whole-bars") {
      answer = kAnswerYes;
    } else if (args[i] == "--trim") {
      answer = kAnswerNo;
    } else if (song.empty() && args[i].rfind("--", 0) != 0) {
      song = args[i];
    } else if (out.empty() && args[i].rfind("--", 0) != 0) {
      out = args[i];
    } else {
      song.clear();
      break;
    }
  }
  if (song.empty() || out.empty()) {
    std::fprintf(stderr,
                 "usage: korvella-cli export SONG OUT.wav [--bars FIRST-LAST] "
                 "[--whole-bars|--trim] [--midi] [--threads N] [--quiet]\n");
    return 2;
  }
  AudioStudio s(answer);
  s.user.SetQuiet(quiet);
  if (midi) InstallMidi(s.studio);
  UseRenderThreads(s.studio, threads);
  if (!LoadAudioSong(s.studio, song)) return 1;
  int first = 0, last = 0;
  if (!ChooseBars(s.studio.song, bars, first, last)) return 2;
  s.studio.song.firstSelectedBar = first;
  s.studio.song.lastSelectedBar = last;
  if (!ExportWav(s.studio, out, midi)) return 1;
  std::printf("Wrote %s (bars %d-%d)\n", out.c_str(), first + 1, last + 1);
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Exports the song, or some of its bars, as a 16-bit WAV file.\n"
    "  SONG OUT.wav        the song and the WAV file to write\n"
    "  --bars FIRST-LAST   only these bars (from 1); default: up to the last bar used\n"
    "  --whole-bars        keep a last bar that ends in silence whole (the default)\n"
    "  --trim              cut the file after the last sound\n"
    "  --midi              include the MIDI tracks, played by the built-in General MIDI synth\n"
    "                      (SoundFont: \"SoundFont\" in [MIDI] of korvella.ini, else the\n"
    "                      system's General MIDI SoundFont)\n"
    "  --threads N         render on N threads (default: RenderThreads, else one per core)\n"
    "  --quiet             no progress bar";

extern const Command kCommand_export;
const Command kCommand_export = {
    "export",
    "SONG OUT.wav [--bars FIRST-LAST] [--whole-bars|--trim] [--midi] [--threads N] [--quiet]",
    RunExport, kHelp};

}  // namespace kv::cli
