/*
 * EditFixture gives each test a fresh Studio whose 24-bar song holds seven tracks of different
 * kinds. Runs, a run marker, levels and a channel value are placed over the bars, and the song is
 * then marked unmodified. SongBytes flattens a song into one byte vector, so a test can compare
 * the state before an edit with the state after its undo. Cells, SelectBars and SelectTracks read
 * cells and set the selection that the edit commands act on.
 */
#pragma once
// A small song with one track of every kind that holds bar cells, and a byte image of the
// song to compare before and after an edit and its undo.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "edit/runs.h"
#include "edit/undo.h"
#include "platform/scripted_user.h"
#include "song/song_model.h"

namespace kv::test {

// Header (bar count left out: undo never shrinks a song), settings, tracks, the grid rows in
// use, note bars and envelope.
inline std::vector<uint8_t> SongBytes(const Song& song) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  SongHeader header = song.header;
  header.barCount = 0;
  put(&header, sizeof header);
  put(&song.settings, sizeof song.settings);
  put(song.tracks.data(), sizeof(TrackRecord) * kMaxTracks);
  // The used bar count is stored too, so two songs that differ in extent compare unequal. Only the
  // used grid rows are copied, each kGridStride 16-bit cells.
  int used = UsedBarCount(song);
  put(&used, sizeof used);
  put(song.grid.data(), static_cast<size_t>(used) * kGridStride * 2);
  put(song.noteBars.data(), song.noteBars.size() * sizeof(NoteBar));
  put(song.envelope.data(), song.envelope.size());
  return out;
}

// Indices of the tracks SetUp builds; kSecondMidi provides a second track of the same kind.
enum FixtureTrack {
  kMidiTrack = 0,
  kAudioTrack = 1,
  kEffectsTrack = 2,
  kCutoffTrack = 3,
  kChannelTrack = 4,
  kSectionTrack = 5,
  kSecondMidi = 6
};

struct EditFixture : ::testing::Test {
  ScriptedUser user;
  Studio studio{user};
  Song& song = studio.song;

  void SetUp() override {
    NewSong(studio, 1);
    SetBarCount(studio, 24, 0);
    MakeTrack(kMidiTrack, kTypeMidi, 4);
    std::strcpy(song.track(kAudioTrack).fileName, "/samples/loop.wav");
    MakeTrack(kAudioTrack, kTypeAudioFile, 3);
    MakeTrack(kEffectsTrack, kTypeEffects, 2);
    MakeTrack(kCutoffTrack, kTypeCutoff, 2);
    MakeTrack(kChannelTrack, kTypeAudioChannel, 1);
    MakeTrack(kSectionTrack, kTypeSection, 1);
    MakeTrack(kSecondMidi, kTypeMidi, 3);
    PlaceRun(studio, kMidiTrack, 0);
    PlaceRun(studio, kMidiTrack, 6);
    PlaceRun(studio, kMidiTrack, 8);  // cuts the run at 6 short
    // Bar 14 gets the run marker that bar copies store as -2.
    SetRunMarker(studio, kMidiTrack, 14);
    PlaceRun(studio, kAudioTrack, 2);
    PlaceRun(studio, kAudioTrack, 10);
    song.cell(1, kEffectsTrack) = 129 + 64;
    song.cell(5, kEffectsTrack) = 127;
    song.cell(9, kEffectsTrack) = 129 + 100;
    PlaceRun(studio, kCutoffTrack, 3);
    song.cell(4, kChannelTrack) = 2;
    PlaceRun(studio, kSecondMidi, 1);
    PlaceRun(studio, kSecondMidi, 12);
    // Cleared after all placement, so each test starts from an unmodified song.
    song.modified = false;
  }

  void MakeTrack(int t, uint8_t type, int length) {
    TrackRecord& r = song.track(t);
    r.type = type;
    r.active = 1;
    // Volume, pan and MIDI channel differ per track, so a record copied to the wrong slot shows up
    // in a byte compare.
    r.volume = static_cast<uint8_t>(90 + t);
    r.pan = static_cast<int8_t>(t * 3 - 5);
    r.midiChannel = static_cast<uint8_t>(t);
    r.noteLength = type == kTypeCutoff ? 8 : 16;
    r.sequenceLength = static_cast<uint8_t>(length);
    // Each note bar gets one note in row 12, at a bit shifted by n + t so it is distinct per track
    // and note bar; for example, track 2, note bar 1 gets 0x80000000 >> 3.
    for (int n = 0; n < length; ++n) song.noteBar(t, n).rows[12] = 0x80000000u >> (n + t);
    if (type == kTypeEffects) song.envelopeRow(t, 0)[3] = 40;
  }

  std::vector<uint16_t> Cells(int track, int from, int to) const {
    std::vector<uint16_t> out;
    for (int b = from; b <= to; ++b) out.push_back(song.cell(b, track));
    return out;
  }
  void SelectBars(int first, int last) {
    // Selecting bars drops any track selection; SelectTracks in turn sets both bar ends to -1.
    song.trackSelected.fill(0);
    song.firstSelectedBar = first;
    song.lastSelectedBar = last;
  }
  void SelectTracks(std::initializer_list<int> tracks) {
    song.firstSelectedBar = song.lastSelectedBar = -1;
    song.trackSelected.fill(0);
    for (int t : tracks) song.trackSelected[t] = 1;
  }
};

}  // namespace kv::test
