// korvella-cli convert IN OUT: loads a song of any version and writes it in the current layout.
#include <cstdio>

#include "cli/cli_common.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv::cli {

namespace {

int Run(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: korvella-cli convert IN OUT\n");
    return 2;
  }
  CliStudio cli;
  Studio& studio = cli.studio;
  studio.measureSamplesOnLoad = false;
  if (!LoadCommandSong(studio, args[0])) return 1;
  studio.song.path = args[1];
  studio.song.title = FileNamePart(args[1]);
  return WriteSong(studio, 0) ? 0 : 1;
}

}  // namespace

constexpr const char* kHelp =
    "Reads a song of any version and writes it in the current format.\n"
    "  IN   the song to read (any version the studio opens)\n"
    "  OUT  the song file to write";

extern const Command kCommand_convert;
const Command kCommand_convert = {"convert", "IN OUT", Run, kHelp};

}  // namespace kv::cli
