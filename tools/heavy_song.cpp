/*
 * Builds a 64-bar song in the studio: 40 sample tracks cycle through five kinds (kick, snare, hat,
 * bass loop, pad loop), and kinds 0, 1 and 4 are each followed by an effects track, so 40 + 24
 * tracks are filled. Drum tracks get four note bars and recomputed sequence lengths, while loops
 * only get cells; each source is measured through MeasureTrackSample.
 */
#include "heavy_song.h"

#include <cstring>

#include "audio/sample_load.h"
#include "audio/wav_file.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv::demo {

namespace {

uint32_t Steps(int every, int offset = 0) {
  uint32_t row = 0;
  // Sets bit 31−s for every `every`th step from offset; Steps(8) gives 0x80808080.
  for (int s = offset; s < 32; s += every) row |= 1u << (31 - s);
  return row;
}

}  // namespace

void MakeHeavySong(Studio& studio, const std::string& folder) {
  kv::Song& song = studio.song;
  song.path = folder + "/heavy.trk";
  song.settings.tempo = 1200;
  song.settings.frequency = 3;
  kv::SetBarCount(studio, 64, 0);
  const char* drums[] = {"kick.wav", "snare.wav", "hat.wav"};
  int t = 0;
  for (int i = 0; i < 40; ++i) {
    kv::TrackRecord& r = song.track(t);
    r.type = kv::kTypeAudioFile;
    r.active = 1;
    r.volume = 20;
    r.pan = static_cast<int8_t>((i % 5 - 2) * 20);
    const int kind = i % 5;
    std::strcpy(r.fileName, kind < 3 ? drums[kind] : kind == 3 ? "bass.wav" : "pad.wav");
    if (kind < 3) {
      r.noteLength = 16;
      r.flags169 = 0;
      for (int n = 0; n < 4; ++n)
        song.noteBar(t, n).rows[12] =
            Steps(kind == 2 ? 4 >> (n % 2) : 8, (kind == 1 ? 8 : 0) + 2 * n);
      kv::RecomputeSequenceLength(studio, t);
      // Cells cycle 1 to 4, offset by i so that tracks do not change together.
      for (int b = 0; b < 64; ++b) song.cell(b, t) = static_cast<uint16_t>(1 + (b + i) % 4);
    } else {
      r.noteLength = kind == 3 ? 33 : 34;
      for (int b = 0; b < 64; ++b)
        song.cell(b, t) = kind == 3 ? 1 : static_cast<uint16_t>(1 + b % 2);
    }
    kv::MeasureTrackSample(studio, t);
    ++t;
    if (i % 5 == 0 || i % 5 == 4 || i % 5 == 1) {
      // An effects track on every other source: volume envelope, reverb or echo.
      kv::TrackRecord& e = song.track(t);
      e.type = kv::kTypeEffects;
      e.active = 1;
      // i % 3 picks the effect kind independently of the source kind.
      const int which = i % 3;
      e.effect = static_cast<uint8_t>(which == 0 ? 7 : which == 1 ? 16 : 125);
      e.volume = 80;
      e.delay = static_cast<int16_t>(which == 1 ? 120 : 8);
      e.flags169 = which == 1 ? 1 : 0;
      e.noteLength = which == 2 ? 34 : 33;
      if (which == 0) {
        int8_t* row = song.envelopeRow(t, 0);
        for (int s = 0; s < 32; s += 2) row[s] = static_cast<int8_t>(30 + s * 2);
        kv::RecomputeSequenceLength(studio, t);
      }
      // 129 plus 80, matching the track's volume of 80.
      song.cell(0, t) = 129 + 80;
      ++t;
    }
  }
  for (; t < 64; ++t) {
    kv::TrackRecord& e = song.track(t);  // song-wide filters and volume after the last source
    e.type = kv::kTypeEffects;
    e.active = 1;
    // Odd tracks get code 2 and even tracks code 11.
    e.effect = static_cast<uint8_t>(t % 2 ? 2 : 11);
    e.volume = 90;
    song.cell(0, t) = 129 + 90;
  }
}

}  // namespace kv::demo
