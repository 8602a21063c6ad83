// Feeds arbitrary bytes to the MIDI file reader and maps what it accepts into a song: the read
// must stay within its bounds, and the mapped song must hold tracks, cells and sequence
// lengths in their ranges.
#include <cstdint>

#include "midi/midi_file_reader.h"
#include "midi/midi_import.h"
#include "platform/scripted_user.h"
#include "song/song_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::MidiFileData file;
  if (!kv::ParseMidiFile(data, size, file).empty()) return 0;
  if (file.tracks.size() != file.triplet.size() || file.tracks.size() > kv::kMaxMidiFileTracks)
    __builtin_trap();
  for (const auto& events : file.tracks)
    for (const kv::MidiFileEvent& e : events)
      if (e.tick > file.largestTick || (e.message & 0x80) == 0 || e.message > 0x7F7FFF)
        __builtin_trap();

  kv::ScriptedUser user;  // a long file's question is answered Yes (its first button)
  kv::Studio studio(user);
  kv::NewSong(studio, 1);
  kv::MapMidiFile(studio, file);
  const kv::Song& song = studio.song;
  if (song.barCount() < 1 || song.barCount() > kv::kMaxBars) __builtin_trap();
  for (int t = 0; t < kv::kMaxTracks; ++t) {
    const kv::TrackRecord& r = song.track(t);
    if (r.sequenceLength < 1 || r.sequenceLength > kv::kNoteBarsPerTrack) __builtin_trap();
    if (r.type == kv::kTypeMidi && (r.midiChannel > 15 || r.noteLength < 1 || r.noteLength > 32))
      __builtin_trap();
    for (int b = 0; b < song.barCount(); ++b) {
      const int cell = song.cell(b, t);
      if (r.type == kv::kTypeMidi && cell > r.sequenceLength) __builtin_trap();
      if (cell > 256) __builtin_trap();
    }
  }
  return 0;
}
