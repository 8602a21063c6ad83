// Feeds arbitrary bytes to the WAV reader as a sample file: validation, measuring, and loading
// a bar and a pattern block with track settings taken from the input's last bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "song/song_model.h"

namespace {

// The input as a file that lives in memory only: nothing is left behind on any disk, however
// the run ends. Its path is the descriptor's name under /proc.
std::string MemoryFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("kv_fuzz_wav", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) return {};
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return {};
    done += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = MemoryFile(data, size);
  if (path.empty()) return 0;

  // One studio for the whole run: building one per input would dominate the time.
  static kv::SilentUser user;
  static kv::Studio& studio = *new kv::Studio(user);
  kv::NewSong(studio, 1);
  studio.song.settings.tempo = 4800;  // short bars keep each run quick
  studio.song.settings.frequency = 1;
  kv::WavFileInfo info;
  if (kv::OpenWavFile(studio, path, info, true, false, "") != kv::kWavOk) return 0;
  kv::RiffClose(info.file);
  const long balance = studio.blocks.allocated - studio.blocks.released;

  kv::SetTrackFileName(studio, 0, path);
  kv::TrackRecord& r = studio.song.track(0);
  if (size >= 8) {
    const uint8_t* t = data + size - 8;
    r.pitch = static_cast<int16_t>(static_cast<int8_t>(t[0]) % 121);
    r.trackBpm = t[1] ? static_cast<uint16_t>(600 + t[1] * 16) : 0;
    r.delay = static_cast<int16_t>((static_cast<int8_t>(t[2]) * 8) % 1000);
    r.barCutoff = t[3] % 9;
    r.attack = t[4] & 127;
    r.release = t[5] & 127;
    studio.song.settings.frequency = static_cast<uint16_t>(1 + t[6] % 4);
  }
  if (kv::MeasureTrackSample(studio, 0) != kv::kWavOk) return 0;
  kv::LoadSampleSlot(studio, 0, 1, {1.0f, 0.5f});
  kv::LoadSampleSlot(studio, 0, 2, {});
  r.noteLength = 8;
  r.patternMode = 0;
  studio.song.noteBar(0, 0).rows[size % kv::kPitchRows] = 1;
  kv::LoadSampleSlot(studio, 0, 1, {});
  kv::FreeAllSlots(studio);
  kv::CloseAllTrackFiles(studio);
  if (studio.blocks.allocated - studio.blocks.released != balance) __builtin_trap();
  return 0;
}
