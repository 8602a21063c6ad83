// copy-song SONG DEST.trk [--overwrite]: writes a self-contained copy of the song with its
// samples and percussion sets beside it, named without folders, so that the destination folder
// can be moved anywhere. Renames are printed on stderr; files already there are replaced only
// with --overwrite (otherwise nothing is written); SONG itself is never changed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "cli/audio_song.h"
#include "cli/commands.h"
#include "song/copy_song_files.h"
#include "song/path_resolve.h"

namespace kv::cli {

namespace {

constexpr const char* kUsage =
    "usage: korvella-cli copy-song SONG DEST.trk [--overwrite] [--quiet]\n";

int RunCopySong(const Args& options) {
  Args args = options;
  const bool quiet = TakeFlag(args, "--quiet");
  std::string song, dest;
  bool overwrite = false;
  for (const std::string& a : args) {
    if (a == "--overwrite") {
      overwrite = true;
    } else if (a.rfind("--", 0) == 0 || !dest.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      (song.empty() ? song : dest) = a;
    }
  }
  if (song.empty() || dest.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Every question of the copy ("Overwrite existing file ... ?") is answered by the option.
  AudioStudio s(overwrite ? kAnswerYes : kAnswerNo);
  s.user.SetQuiet(quiet);
  Studio& studio = s.studio;
  // The copy keeps every track as stored; a sample that is not there is reported, not fatal.
  studio.measureSamplesOnLoad = false;
  if (!LoadAudioSong(studio, song)) return 1;
  std::error_code ec;
  if (std::filesystem::equivalent(song, dest, ec)) {
    std::fprintf(stderr, "korvella-cli: %s is the song itself\n", dest.c_str());
    return 1;
  }
  const CopySource from{SongSampleFolder(studio), {Samples(studio).lastSampleFolder}};
  std::string destFolder = FolderOf(dest);
  if (destFolder.empty()) destFolder = std::string(".");
  std::filesystem::create_directories(destFolder, ec);

  const SongCopyPlan plan = PlanSongCopy(studio.song, from, destFolder);
  int refused = 0;
  if (!overwrite) {
    if (std::filesystem::exists(dest, ec)) {
      std::fprintf(stderr, "korvella-cli: %s exists\n", dest.c_str());
      ++refused;
    }
    for (const PlannedFile& f : PlannedFiles(plan))
      if (WouldReplace(f)) {
        std::fprintf(stderr, "korvella-cli: %s exists\n", f.destination.c_str());
        ++refused;
      }
  }
  if (refused) {
    std::fprintf(stderr, "korvella-cli: nothing copied; --overwrite replaces existing files\n");
    return 1;
  }
  for (const CopyEntry& e : plan.entries)
    if (e.copyState == 1 && !e.sourceExists)
      std::fprintf(stderr, "korvella-cli: %s not found, not copied\n", e.source.c_str());
  if (!WriteSongCopy(studio, dest, from)) return 1;
  std::printf("Wrote %s with %zu files\n", dest.c_str(), PlannedFiles(plan).size());
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Copies a song with every sample and percussion set it uses into one folder.\n"
    "  SONG         the song to copy; it is never changed\n"
    "  DEST.trk     the copy; its samples are written beside it, named without folders\n"
    "  --overwrite  replace files already there (otherwise nothing is written)\n"
    "  --quiet      no progress bar";

extern const Command kCommand_copy_song;
const Command kCommand_copy_song = {"copy-song", "SONG DEST.trk [--overwrite] [--quiet]",
                                    RunCopySong, kHelp};

}  // namespace kv::cli
