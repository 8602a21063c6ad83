// export-midi SONG OUT.mid: writes the song's MIDI tracks (or bars FIRST-LAST of them) as a
// standard MIDI file of format 1, exactly as the studio's "Copy to MIDI File" does.
#include <cstdio>
#include <string>

#include "cli/audio_song.h"
#include "cli/commands.h"
#include "midi/midi_export.h"
#include "midi/midi_output.h"

namespace kv::cli {

namespace {

int RunExportMidi(const Args& args) {
  std::string song, out, bars;
  bool ok = true;
  for (size_t i = 0; i < args.size() && ok; ++i) {
    if (args[i] == "--bars" && i + 1 < args.size())
      bars = args[++i];
    else if (song.empty() && args[i].rfind("--", 0) != 0)
      song = args[i];
    else if (out.empty() && args[i].rfind("--", 0) != 0)
      out = args[i];
    else
      ok = false;
  }
  if (!ok || song.empty() || out.empty()) {
    std::fprintf(stderr, "usage: korvella-cli export-midi SONG OUT.mid [--bars FIRST-LAST]\n");
    return 2;
  }
  AudioStudio s;
  s.studio.measureSamplesOnLoad = false;  // the samples play no part in a MIDI file
  InstallMidi(s.studio);
  if (!LoadAudioSong(s.studio, song)) return 1;
  const Song& loaded = s.studio.song;
  int first = 0, last = loaded.barCount() - 1;
  if (!bars.empty() && (!ParseBarRange(bars, first, last) || last >= loaded.barCount())) {
    std::fprintf(stderr, "korvella-cli: bars must be FIRST-LAST within 1-%d\n", loaded.barCount());
    return 2;
  }
  if (!ExportMidiFile(s.studio, out, first, last)) return 1;
  std::printf("Wrote %s (bars %d-%d)\n", out.c_str(), first + 1, last + 1);
  return 0;
}

}  // namespace

constexpr const char* kExportMidiHelp =
    "Writes the song's MIDI tracks as a standard MIDI file (format 1, 96 ticks per beat).\n"
    "  SONG OUT.mid        the song and the MIDI file to write\n"
    "  --bars FIRST-LAST   only these bars (from 1, inclusive); default: every bar";

extern const Command kCommand_export_midi;
const Command kCommand_export_midi = {"export-midi", "SONG OUT.mid [--bars FIRST-LAST]",
                                      RunExportMidi, kExportMidiHelp};

}  // namespace kv::cli
