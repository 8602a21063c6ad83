/*
 * Gives each sequence test a Studio tied to a ScriptedUser and a new 16-bar song, plus helpers
 * that shape tracks and write cells and envelope bytes straight into the song model. Of the
 * helpers only Points recomputes the sequence length; the others leave it as it was.
 */
#pragma once
// A fresh studio with helpers to lay out tracks, cells, notes and envelopes in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "platform/scripted_user.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

struct SequenceTest : ::testing::Test {
  ScriptedUser user;
  // user is declared first so it exists when studio is built from it, and song binds to
  // studio.song only after studio is built.
  Studio studio{user};
  Song& song = studio.song;

  void SetUp() override {
    NewSong(studio, 1);
    ASSERT_EQ(SetBarCount(studio, 16, 0), 1);
  }

  void MakeMidi(int t, int channel = 0) {
    song.track(t).type = kTypeMidi;
    song.track(t).active = 1;
    song.track(t).midiChannel = static_cast<uint8_t>(channel);
  }
  void MakeAudio(int t) {
    std::strcpy(song.track(t).fileName, "C:\\loops\\beat.wav");
    song.track(t).active = 1;
  }
  void MakeEffects(int t, int effect) {
    TrackRecord& r = song.track(t);
    r.type = kTypeEffects;
    r.active = 1;
    r.effect = static_cast<uint8_t>(effect);
    r.noteLength = 33;
  }
  void MakeCutoff(int t, int effect, int noteLength) {
    TrackRecord& r = song.track(t);
    r.type = kTypeCutoff;
    r.active = 1;
    r.effect = static_cast<uint8_t>(effect);
    r.noteLength = static_cast<uint16_t>(noteLength);
    r.patternMode = 1;
  }
  // A level is stored as 129 + level (0 → 129, 127 → 256); Off writes 127.
  void Level(int t, int bar, int level) { song.cell(bar, t) = static_cast<uint16_t>(129 + level); }
  void Off(int t, int bar) { song.cell(bar, t) = 127; }
  // Envelope points as (row, step, value) triples; recomputes the sequence length.
  void Points(int t, std::initializer_list<std::initializer_list<int>> points) {
    for (auto p : points) {
      auto it = p.begin();
      int row = it[0], step = it[1], value = it[2];
      song.envelopeRow(t, row)[step] = static_cast<int8_t>(value);
    }
    RecomputeSequenceLength(studio, t);
  }
};

}  // namespace kv
