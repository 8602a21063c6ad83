// Writes a small example song (a MIDI track with notes, an effects track with levels and an
// audio track naming "kick.wav") so that a fresh build has a song to show.
#include <cstdio>
#include <string>

#include "platform/user_seam.h"
#include "song/song_file.h"
#include "song/song_model.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_song OUT.trk\n");
    return 2;
  }
  kv::SilentUser user;
  kv::Studio studio{user};
  kv::Song& song = studio.song;
  kv::NewSong(studio, 1);
  kv::SetBarCount(studio, 8, 0);

  kv::TrackRecord& midi = song.track(0);
  midi.type = kv::kTypeMidi;
  midi.active = 1;
  midi.volume = 127;
  midi.effect = 0;
  // A rising figure on every fourth step, a fifth up at the end.
  kv::NoteBar& bar = song.noteBar(0, 0);
  for (int s = 0; s < 32; s += 4) bar.rows[12 + (s / 4) % 5] |= 1u << (31 - s);
  bar.rows[19] |= 1u << 3;

  kv::TrackRecord& fx = song.track(1);
  fx.type = kv::kTypeEffects;
  fx.active = 1;
  fx.volume = 127;
  fx.effect = 7;  // controller 7: channel volume
  fx.patternMode = 0;
  fx.flags169 = 0;
  fx.delay = 32;

  kv::TrackRecord& kick = song.track(2);
  kick.active = 1;
  kick.noteLength = 4;
  kv::SetTrackFileName(studio, 2, "kick.wav");
  song.noteBar(2, 0).rows[12] = 0x80808080u;

  for (int b = 0; b < 6; ++b) {
    song.cell(b, 0) = 1;
    song.cell(b, 2) = 1;
    song.cell(b, 1) = static_cast<uint16_t>(129 + 60 + 10 * b);  // level 60..110
  }
  song.path = argv[1];
  song.title = kv::FileNamePart(argv[1]);
  return kv::WriteSong(studio, 0) ? 0 : 1;
}
