// import-midi IN.mid OUT.trk: imports a standard MIDI file into a new song made from the
// configuration's defaults, exactly as the studio's "Import MIDI File" does (a long file is
// imported without asking), and writes the song. A refused file writes nothing.
#include <cstdio>
#include <string>

#include "cli/audio_song.h"
#include "cli/commands.h"
#include "midi/midi_import.h"
#include "midi/midi_output.h"

namespace kv::cli {

namespace {

int RunImportMidi(const Args& args) {
  if (args.size() != 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: korvella-cli import-midi IN.mid OUT.trk\n");
    return 2;
  }
  AudioStudio s(kAnswerYes);
  InstallMidi(s.studio);
  if (!ImportMidiFile(s.studio, args[0])) return 1;
  s.studio.song.path = args[1];
  if (!WriteSong(s.studio, 0)) {
    std::fprintf(stderr, "korvella-cli: cannot write %s\n", args[1].c_str());
    return 1;
  }
  std::printf("Wrote %s (%d bars)\n", args[1].c_str(), s.studio.song.barCount());
  return 0;
}

}  // namespace

constexpr const char* kImportMidiHelp =
    "Imports a standard MIDI file (format 0 or 1) into a new song and writes it.\n"
    "  IN.mid              the MIDI file to read\n"
    "  OUT.trk             the song file to write (nothing is written when the file is refused)";

extern const Command kCommand_import_midi;
const Command kCommand_import_midi = {"import-midi", "IN.mid OUT.trk", RunImportMidi,
                                      kImportMidiHelp};

}  // namespace kv::cli
