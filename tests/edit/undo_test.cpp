/*
 * Covers the undo history one behaviour at a time: that each kind of recorded step gives back the
 * song's bytes, how PrepareTrackUndo and CommitTrackUndo pair up as a track snapshot, the
 * sixteen-step ring, the hooks that Undo calls, and the step names shown in the Undo menu.
 * Table-driven tests tear the fixture down and set it up again for each case, so every case starts
 * from the same song and an empty history. Comparing the block counters after ClearUndo shows that
 * every block the history allocated was released.
 */
#include <functional>
#include <string>

#include "edit/clipboard.h"
#include "edit/edit_fixture.h"

namespace kv::test {
namespace {

using UndoTest = EditFixture;

// A named edit for the round-trip table; the optional `before` runs ahead of the baseline capture,
// so its changes are not part of what the undo must reverse.
struct RoundTrip {
  const char* name;
  std::function<void(EditFixture&)> edit;
  std::function<void(EditFixture&)> before = nullptr;
};

// Every restore class: the edit, then Undo, gives back the song's bytes.
TEST_F(UndoTest, EveryRestoreClassRoundTrips) {
  const RoundTrip cases[] = {
      {"track snapshot",
       [](EditFixture& f) {
         // One snapshot covers the track record, its note bars, envelope rows and bar cells; the
         // run removed here shows the cells are included.
         PrepareTrackUndo(f.studio, kMidiTrack, 4);
         f.song.track(kMidiTrack).volume = 3;
         f.song.noteBar(kMidiTrack, 2).rows[5] = 0xFFFF;
         f.song.envelopeRow(kMidiTrack, 7)[31] = 12;
         RemoveRun(f.studio, kMidiTrack, 8);
         CommitTrackUndo(f.studio, kMidiTrack);
       }},
      {"song settings",
       [](EditFixture& f) {
         PrepareTrackUndo(f.studio, kSongSettingsTrack, 7);
         f.song.settings.tempo = 1555;
         f.song.settings.keyType = 2;
         CommitTrackUndo(f.studio, kSongSettingsTrack);
       }},
      {"tracks added (moved down)",
       [](EditFixture& f) {
         f.SelectTracks({kCutoffTrack});
         ASSERT_EQ(InsertEmpty(f.studio), 1);
       }},
      {"tracks added (in place)",
       [](EditFixture& f) {
         f.SelectTracks({20});
         ASSERT_EQ(InsertEmpty(f.studio), 1);
         f.song.track(20).volume = 1;  // the new track is edited before the undo
       },
       [](EditFixture& f) { f.song.track(127).type = kTypeSection; }},
      {"bars added",
       [](EditFixture& f) {
         f.SelectBars(7, 7);
         ASSERT_EQ(InsertEmpty(f.studio), 1);
       }},
      {"whole song",
       [](EditFixture& f) {
         // The whole-song step is recorded before all four changes, so a single undo covers pans,
         // the track reset and the type change.
         RecordBlockUndo(f.studio, 0, 0, 0, kUndoRandomPan);
         for (int t = 0; t < 10; ++t) f.song.track(t).pan = 99;
         ResetTrack(f.studio, kAudioTrack);
         f.song.track(30).type = kTypeMidi;
       }},
      {"bar rows (clear)",
       [](EditFixture& f) {
         f.SelectBars(1, 6);
         ASSERT_EQ(ClearSelection(f.studio), 1);
       }},
      {"cut bars",
       [](EditFixture& f) {
         f.SelectBars(7, 9);
         ASSERT_EQ(CutSelection(f.studio, 1), 1);
       }},
      {"bar rows (plain recorder)",
       [](EditFixture& f) {
         // Records rows 0 to 3 (first 0, count 4), so the changes at bars 0, 1 and 3 all fall
         // inside.
         RecordBlockUndo(f.studio, 1, 0, 4, kUndoEffectLevelTidy);
         f.song.cell(1, kEffectsTrack) = 0;
         f.song.cell(0, kMidiTrack) = 0;  // a run start lost; undo places the run again
         f.song.cell(3, kMidiTrack) = 0;
       }},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ClearUndo(studio);
    // The setup runs before the baseline is taken, so the undo must restore the song as the setup
    // left it.
    if (c.before) c.before(*this);
    std::vector<uint8_t> before = SongBytes(song);
    c.edit(*this);
    // An ASSERT inside the lambda only leaves the lambda, so the loop checks for a fatal failure
    // and stops.
    if (HasFatalFailure()) return;
    // Each edit must really change the song; otherwise the round trip would prove nothing.
    ASSERT_NE(SongBytes(song), before);
    ASSERT_TRUE(UndoMenuItem(studio).enabled);
    Undo(studio);
    EXPECT_EQ(SongBytes(song), before);
    // A single undo empties the history, so the menu item is disabled again.
    EXPECT_FALSE(UndoMenuItem(studio).enabled);
    ClearUndo(studio);
    EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
  }
}

TEST_F(UndoTest, TrackSnapshotClearsBarsTheSongGrewBy) {
  PrepareTrackUndo(studio, kMidiTrack, 4);
  // The song grows by ten bars after the snapshot is prepared, and the new bars are filled; the
  // undo must leave them empty rather than keep the new cells.
  SetBarCount(studio, song.barCount() + 10, 0);
  for (int b = 24; b < 34; ++b) song.cell(b, kMidiTrack) = 1;
  CommitTrackUndo(studio, kMidiTrack);
  Undo(studio);
  for (int b = 24; b < 34; ++b) EXPECT_EQ(song.cell(b, kMidiTrack), 0);
}

TEST_F(UndoTest, WholeSongStepEvensTheBarCount) {
  SetBarCount(studio, 5, 0);
  // On a 5-bar song, recording a whole-song step leaves 6 bars: the odd count is raised to even.
  RecordBlockUndo(studio, 0, 0, 0, kUndoSetConvert);
  EXPECT_EQ(song.barCount(), 6);
  EXPECT_EQ(UndoName(studio), "Set Convert");
}

TEST_F(UndoTest, SuccessiveEditsOfOneTrackEachUndo) {
  song.track(kEffectsTrack).volume = 10;
  PrepareTrackUndo(studio, kEffectsTrack, 4);
  song.track(kEffectsTrack).volume = 20;
  CommitTrackUndo(studio, kEffectsTrack);
  song.track(kEffectsTrack).volume = 30;  // the pending snapshot was retaken at commit
  CommitTrackUndo(studio, kEffectsTrack);
  // The second commit recorded a step of its own, named like the first.
  EXPECT_EQ(UndoName(studio), "Track 3 Level change");
  Undo(studio);
  // The first undo returns to 20, the value the retaken snapshot held.
  EXPECT_EQ(song.track(kEffectsTrack).volume, 20);
  EXPECT_EQ(UndoName(studio), "Track 3 Level change");
  Undo(studio);
  EXPECT_EQ(song.track(kEffectsTrack).volume, 10);
}

TEST_F(UndoTest, CommitOfAnotherTrackRecordsNothing) {
  PrepareTrackUndo(studio, kMidiTrack, 4);
  // A commit for a track other than the prepared one records nothing, and Undo on the empty
  // history changes nothing.
  CommitTrackUndo(studio, kAudioTrack);
  EXPECT_EQ(GetUndoHistory(studio).depth, 0);
  Undo(studio);  // empty history: nothing happens
  EXPECT_FALSE(UndoMenuItem(studio).enabled);
}

// After an undo the next commit must not carry the undone state back in.
TEST_F(UndoTest, EditAfterUndoIsUndoneToTheRestoredState) {
  std::vector<uint8_t> original = SongBytes(song);
  PrepareTrackUndo(studio, kMidiTrack, 4);
  song.track(kMidiTrack).volume = 1;
  CommitTrackUndo(studio, kMidiTrack);
  Undo(studio);
  song.track(kMidiTrack).pan = 50;
  // A commit with no new prepare after the undo must pair with the restored state, so undoing it
  // returns the original bytes rather than the volume-1 state.
  CommitTrackUndo(studio, kMidiTrack);
  Undo(studio);
  EXPECT_EQ(SongBytes(song), original);
}

TEST_F(UndoTest, RingHoldsSixteenSteps) {
  // Seventeen steps go into a ring of sixteen, so the oldest is dropped: sixteen undos stop at
  // volume 1, and a seventeenth finds the history empty.
  for (int i = 1; i <= 17; ++i) {
    PrepareTrackUndo(studio, kMidiTrack, 4);
    song.track(kMidiTrack).volume = static_cast<uint8_t>(i);
    CommitTrackUndo(studio, kMidiTrack);
  }
  for (int i = 0; i < 16; ++i) Undo(studio);
  EXPECT_EQ(song.track(kMidiTrack).volume, 1);
  Undo(studio);
  EXPECT_EQ(song.track(kMidiTrack).volume, 1);
  // With nothing left, the menu shows the bare caption and is disabled.
  EXPECT_EQ(UndoMenuItem(studio), (MenuItem{"&Undo\tCtrl+Z", false}));
  ClearUndo(studio);
  EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
  // Seventeen steps allocated more than seventeen blocks, and all of them were released.
  EXPECT_GT(studio.blocks.allocated, 17);
}

TEST_F(UndoTest, UndoRefreshesTheTrackThroughTheHooks) {
  int refreshed = -1, sent = -1, settings = 0;
  EditHooks& hooks = GetEditHooks(studio);
  hooks.refreshTrack = [&](int t) { refreshed = t; };
  hooks.sendTrackMidi = [&](int t) { sent = t; };
  hooks.applySongSettings = [&] { ++settings; };
  // Undoing a track step calls refreshTrack and sendTrackMidi with that track; undoing a
  // settings-track step instead calls applySongSettings once.
  PrepareTrackUndo(studio, kSecondMidi, 3);
  CommitTrackUndo(studio, kSecondMidi);
  Undo(studio);
  EXPECT_EQ(refreshed, kSecondMidi);
  EXPECT_EQ(sent, kSecondMidi);
  PrepareTrackUndo(studio, kSongSettingsTrack, 7);
  CommitTrackUndo(studio, kSongSettingsTrack);
  Undo(studio);
  EXPECT_EQ(settings, 1);
}

TEST_F(UndoTest, SequenceEditsRecordTheTrackBeforeTheEdit) {
  // ConnectSequenceUndo installs the recordSequenceUndo hook; calling it before changing the note
  // bar records the track as it was, so Undo restores it.
  ConnectSequenceUndo(studio);
  std::vector<uint8_t> before = SongBytes(song);
  studio.hooks.recordSequenceUndo(kMidiTrack, 109, "Note Clear");
  song.noteBar(kMidiTrack, 0).rows[12] = 0;
  EXPECT_EQ(UndoName(studio), "Track 1 Note Clear");
  Undo(studio);
  EXPECT_EQ(SongBytes(song), before);
}

struct NameCase {
  int track;
  int kind;
  const char* name;
};

TEST_F(UndoTest, TrackStepNames) {
  song.track(kSectionTrack).type = kTypeEffects;  // an effects track for "Delay Crossover"
  const NameCase cases[] = {
      {0, 121, "Track 1 Envelope Mirror"},
      {0, 123, "Track 1 Envelope Pattern change"},
      {kSongSettingsTrack, 7, "Song BPM change"},
      {kSongSettingsTrack, 21, "Song Frequency change"},
      {kSongSettingsTrack, 5, "channel change"},
      {2, 4, "Track 3 Level change"},
      {2, 118, "Track 3 Note Transpose"},
      {2, 36, "Track 3 Type"},
      {2, 101, "Level Detect"},
      {kAudioTrack, 5, "Track 2 file change"},
      {kMidiTrack, 37, "Track 1 channel change"},
      {kMidiTrack, 13, "Track 1 instrument change"},
      {kAudioTrack, 18, "Track 2 effect change"},
      {kSectionTrack, 46, "Track 6 Delay Crossover change"},
      {kMidiTrack, 46, "Track 1 Sustain change"},
      {0, 0, "Track 1 Bar change"},
      {0, 1, "Track 1 Pattern change"},
      {0, 15, "Track 1 Length change"},
      {0, 49, "Track 1 Pan change"},
      {0, 9, "Track 1 Audio level change"},
      {0, 19, "Track 1 BPM change"},
      {0, 24, "Track 1 Pitch change"},
      {0, 27, "Track 1 Key change"},
      {0, 40, "Track 1 Delay change"},
      {0, 102, "Track 1 Note change"},
      {0, 104, "Track 1 Effect level change"},
      {0, 105, "Track 1 Note Record +"},
      {0, 106, "Track 1 Note Insert"},
      {0, 108, "Track 1 Effect level Insert"},
      {0, 110, "Track 1 Envelope Clear"},
      {0, 114, "Track 1 Effect level Paste"},
      {0, 116, "Track 1 Envelope Cut"},
      {0, 119, "Track 1 Envelope Flip"},
      {0, 122, "Track 1 Effect level Mirror"},
      {0, 124, "Track 1 Effect level Pattern change"},
      {0, 125, "Track 1 Envelope Line"},
      {0, 126, "Track 1 Effect level Line"},
      {0, 127, "Track 1 Pattern Paste"},
      {0, 128, "Track 1 Pattern Clear"},
      {0, 129, "Track 1 Pattern Cut"},
      {0, 130, "Track 1 Pattern Insert"},
      {0, 131, "Track 1 Envelope Resolution change"},
      {0, 132, "Track 1 Attack change"},
      {0, 133, "Track 1 Release change"},
      {0, 134, "Track 1 Cutoff type change"},
  };
  // Each case is committed at once, so the newest step's name is the one checked; kind 5 gives
  // "channel change" on the settings track but "file change" on the audio track, so the name
  // depends on the track.
  for (const NameCase& c : cases) {
    PrepareTrackUndo(studio, c.track, c.kind);
    CommitTrackUndo(studio, c.track);
    EXPECT_EQ(UndoName(studio), c.name) << c.kind;
  }
  // The menu text puts the newest name between "&Undo " and the Ctrl+Z shortcut.
  EXPECT_EQ(UndoMenuItem(studio).text, "&Undo Track 1 Cutoff type change\tCtrl+Z");
}

TEST_F(UndoTest, AttackAndReleaseColumnsRenameLevelAndPan) {
  // With attack and release shown, kinds 4 and 3 on the audio-file track are named Attack and
  // Release, while the MIDI track keeps Level.
  GetEditHooks(studio).attackReleaseShown = [] { return true; };
  PrepareTrackUndo(studio, kAudioTrack, 4);
  CommitTrackUndo(studio, kAudioTrack);
  EXPECT_EQ(UndoName(studio), "Track 2 Attack change");
  PrepareTrackUndo(studio, kAudioTrack, 3);
  CommitTrackUndo(studio, kAudioTrack);
  EXPECT_EQ(UndoName(studio), "Track 2 Release change");
  PrepareTrackUndo(studio, kMidiTrack, 4);  // not an audio-file track
  CommitTrackUndo(studio, kMidiTrack);
  EXPECT_EQ(UndoName(studio), "Track 1 Level change");
}

TEST_F(UndoTest, StructureStepNames) {
  const char* names[] = {"Track Paste", "Bar Paste",      "Track Insert",    "Bar Insert",
                         "Bar Cut",     "Track Cut",      "Track Clear",     "Bar Clear",
                         "Set Convert", "Note Recording", "Autofill Insert", "Effect Level Tidy",
                         "Random Pan",  "Track Levels"};
  // Kinds 0 to 13 index the names array in order.
  for (int kind = 0; kind < 14; ++kind) {
    RecordStructureUndo(studio, 0, 0, 1, kind);
    EXPECT_EQ(UndoName(studio), names[kind]);
  }
}

}  // namespace
}  // namespace kv::test
