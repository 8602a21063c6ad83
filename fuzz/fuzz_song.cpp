// Loads arbitrary bytes as a song file (measuring off, no user) and writes the result back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "song/song_file.h"
#include "song/song_model.h"
#include "song/song_reader.h"
#include "song/song_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One studio for the whole run: building its 10000-bar grid would take most of each input's
  // time. A new song brings it back to the same start.
  static kv::SilentUser user;
  static kv::Studio studio{user};
  studio.measureSamplesOnLoad = false;
  studio.song.modified = false;
  kv::NewSong(studio, 1);
  // The folder does not exist, so old sample names are looked up in vain.
  const std::string songPath = "/tmp/korvella-fuzz-none/input.trk";
  if (size == 0) {
    kv::LoadSong(studio, "/dev/null");
  } else {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    kv::LoadSongFromStream(studio, songPath, file);
    std::fclose(file);
  }
  // Memory-backed when the machine has it: the disk would set the pace otherwise.
  const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  studio.song.path = folder + "/korvella-fuzz-song-" + std::to_string(getpid()) + ".trk";
  // Syncing every input to the disk would be most of the run time.
  kv::SongWriteOps ops = kv::DiskWriteOps();
  ops.flush = [](std::FILE* file) { return std::fflush(file) == 0; };
  kv::WriteSongWith(studio, 2, ops);
  std::remove(studio.song.path.c_str());
  return 0;
}
