// Loads arbitrary bytes as a song file (measuring off, no user) and writes the result back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "song/song_file.h"
#include "song/song_model.h"
#include "song/song_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::SilentUser user;
  kv::Studio studio{user};
  studio.measureSamplesOnLoad = false;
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
  studio.song.path = "/tmp/korvella-fuzz-song-" + std::to_string(getpid()) + ".trk";
  kv::WriteSong(studio, 2);
  std::remove(studio.song.path.c_str());
  return 0;
}
