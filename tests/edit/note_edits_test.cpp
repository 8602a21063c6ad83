// The note window's edits and its own clipboard: undo steps, the re-render rule of a note
// click, default points, the level that makes an envelope heard, and Paste's checks.
#include "edit/note_edits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "edit/sequence_clip.h"
#include "edit/undo.h"
#include "platform/scripted_user.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {
namespace {

struct NoteEditTest : ::testing::Test {
  ScriptedUser user;
  Studio studio{user};
  Song& song = studio.song;
  static constexpr int kAudio = 0, kEffects = 1, kMidi = 2;

  void SetUp() override {
    NewSong(studio, 1);
    SetBarCount(studio, 8, 0);
    ConnectSequenceUndo(studio);
    TrackRecord& audio = song.track(kAudio);
    std::strcpy(audio.fileName, "/samples/loop.wav");
    audio.type = kTypeAudioFile;
    audio.active = 1;
    audio.noteLength = 1;
    audio.multiplier = 1;
    ChangeTrackKind(studio, kEffects, kTypeEffects);
    ChangeTrackKind(studio, kMidi, kTypeMidi);
  }
  // One undoable click, as the window makes it.
  NoteToggle Click(int track, int g, int row) {
    BeginMouseEdit(studio, track, 0);
    NoteToggle t = ToggleNote(studio, track, g, row);
    EndMouseEdit(studio, track, true);
    return t;
  }
};

TEST_F(NoteEditTest, NoteClicksRerenderOnlyWhenARowStartsOrEnds) {
  EXPECT_TRUE(Click(kAudio, 0, 12).rerender);   // the row's first note
  EXPECT_FALSE(Click(kAudio, 8, 12).rerender);  // another in the same row
  EXPECT_TRUE(Click(kAudio, 40, 14).rerender);  // a new row, in note bar 1
  EXPECT_EQ(song.track(kAudio).sequenceLength, 2);
  EXPECT_FALSE(Click(kAudio, 8, 12).rerender);  // off, one note stays in the row
  EXPECT_TRUE(Click(kAudio, 0, 12).rerender);   // off, the row's last note
  EXPECT_TRUE(NoteAt(song, kAudio, 1, 14, 8));
  EXPECT_EQ(UndoName(studio), "Track 1 Note change");
  for (int i = 0; i < 5; ++i) Undo(studio);
  EXPECT_FALSE(HasSequence(song, kAudio));
  EXPECT_EQ(song.track(kAudio).sequenceLength, 1);
}

TEST_F(NoteEditTest, EnvelopeDrawIsOneUndoStepAndGetsHeard) {
  BeginMouseEdit(studio, kEffects, 1);
  bool changed = false;
  for (int g = 30; g < 36; ++g) changed |= WriteEnvelopeStep(studio, kEffects, g, g);
  EndMouseEdit(studio, kEffects, changed);
  EXPECT_EQ(EnvelopeAt(song, kEffects, 1, 2), 34);
  EXPECT_EQ(song.track(kEffects).sequenceLength, 2);
  song.firstSelectedBar = 3;
  EXPECT_TRUE(EnsureEnvelopeHeard(studio, kEffects, song.firstSelectedBar));
  EXPECT_EQ(song.cell(3, kEffects), 129 + 126);
  EXPECT_FALSE(EnsureEnvelopeHeard(studio, kEffects, 5));  // a level is there already
  EXPECT_EQ(UndoName(studio), "Track 2 Envelope change");
  Undo(studio);
  EXPECT_EQ(EnvelopeAt(song, kEffects, 1, 2), kNoPoint);
}

TEST_F(NoteEditTest, RightButtonTogglesDefaultPointsAndOff) {
  EXPECT_EQ(ToggleDefaultPoint(studio, kEffects, 5), 1);
  EXPECT_EQ(EnvelopeAt(song, kEffects, 0, 5), kDefaultPoint);
  ToggleDefaultPoint(studio, kEffects, 5);
  EXPECT_EQ(EnvelopeAt(song, kEffects, 0, 5), kNoPoint);
  Undo(studio);
  EXPECT_EQ(EnvelopeAt(song, kEffects, 0, 5), kDefaultPoint);

  EXPECT_EQ(ToggleBarOff(studio, kEffects, 2), 1);
  EXPECT_EQ(song.cell(2, kEffects), kLevelOff);
  EXPECT_EQ(UndoName(studio), "Track 2 Effect level change");
  ToggleBarOff(studio, kEffects, 2);
  EXPECT_EQ(song.cell(2, kEffects), 0);
  // Beyond the song's end the song grows to hold it.
  ToggleBarOff(studio, kEffects, 20);
  EXPECT_EQ(song.cell(20, kEffects), kLevelOff);
  EXPECT_GE(song.barCount(), 22);
}

TEST_F(NoteEditTest, BarLevelsWrittenAndCleared) {
  EXPECT_TRUE(WriteBarLevel(studio, kEffects, 1, 100));
  EXPECT_FALSE(WriteBarLevel(studio, kEffects, 1, 100));
  EXPECT_EQ(song.cell(1, kEffects), 229);
  EXPECT_TRUE(WriteBarLevel(studio, kEffects, 1, -1));
  EXPECT_EQ(song.cell(1, kEffects), 0);
  EXPECT_FALSE(WriteBarLevel(studio, kEffects, 500, -1));  // nothing to clear, no growth
  EXPECT_EQ(song.barCount(), 8);
}

TEST_F(NoteEditTest, CopyPasteInsertsAndUndoes) {
  SetNoteAt(song, kMidi, 0, 12, 0, true);
  SetNoteAt(song, kMidi, 0, 13, 1, true);
  SetNoteAt(song, kMidi, 0, 12, 4, true);
  SequenceSelection s{0, 1};
  ASSERT_EQ(CopySequence(studio, kMidi, 0, s), 1);
  const SequenceClip& clip = GetSequenceClip(studio);
  EXPECT_EQ(clip.clipLength, 2);
  EXPECT_EQ(clip.clipStepsPerBar, 32);
  SequenceSelection at{2, 2};
  EXPECT_TRUE(CanPasteSequence(studio, kMidi, 0, at));
  EXPECT_FALSE(CanPasteSequence(studio, kMidi, 0, SequenceSelection{2, 3}));
  ASSERT_EQ(PasteSequence(studio, kMidi, 0, at), 1);
  EXPECT_TRUE(NoteAt(song, kMidi, 0, 12, 2));
  EXPECT_TRUE(NoteAt(song, kMidi, 0, 13, 3));
  EXPECT_TRUE(NoteAt(song, kMidi, 0, 12, 6));  // moved on by two steps
  EXPECT_FALSE(NoteAt(song, kMidi, 0, 12, 4));
  EXPECT_EQ(UndoName(studio), "Track 3 Note Paste");
  // Insert leaves a gap of the clip's length.
  ASSERT_EQ(InsertSequence(studio, kMidi, 0, SequenceSelection{0, 0}), 1);
  EXPECT_TRUE(NoteAt(song, kMidi, 0, 12, 2));
  EXPECT_FALSE(NoteAt(song, kMidi, 0, 12, 0));
  EXPECT_EQ(UndoName(studio), "Track 3 Note Insert");
  Undo(studio);
  Undo(studio);
  EXPECT_TRUE(NoteAt(song, kMidi, 0, 12, 4));
  EXPECT_FALSE(NoteAt(song, kMidi, 0, 12, 2));
}

TEST_F(NoteEditTest, PasteChecksInOrder) {
  SequenceSelection at{0, 0};
  EXPECT_EQ(PasteSequence(studio, kMidi, 0, at), 0);
  // A 24-step clip into a 32-step track.
  song.track(kAudio).threeFourMode = 1;
  SetNoteAt(song, kAudio, 0, 12, 0, true);
  CopySequence(studio, kAudio, 0, SequenceSelection{0, 23});
  EXPECT_FALSE(CanPasteSequence(studio, kMidi, 0, at));
  EXPECT_EQ(PasteSequence(studio, kMidi, 0, at), 0);
  // 24 steps at step 370 of a 384-step 3/4 track run past the end.
  EXPECT_EQ(PasteSequence(studio, kAudio, 0, SequenceSelection{370, 370}), 0);
  // Levels into notes.
  CopySequence(studio, kEffects, 2, SequenceSelection{0, 3});
  EXPECT_EQ(PasteSequence(studio, kMidi, 0, at), 0);
  const auto& asked = user.messages;
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].text, "Nothing to paste.");
  EXPECT_EQ(asked[1].text, "Wrong type of data to paste.");
  EXPECT_EQ(asked[2].text, "Not enough room to paste !");
  EXPECT_EQ(asked[3].text, "Wrong type of data to paste.");
  EXPECT_EQ(asked[0].title, "Korvella");
}

TEST_F(NoteEditTest, NotesBecomeEnvelopePoints) {
  // The effects track's owner is the audio track above it.
  SetNoteAt(song, kAudio, 0, 24, 0, true);
  SetNoteAt(song, kAudio, 0, 12, 0, true);
  SetNoteAt(song, kAudio, 0, 6, 3, true);
  RecomputeSequenceLength(studio, kAudio);
  ASSERT_EQ(OwnerOf(song, kEffects), kAudio);
  song.envelopeRow(kEffects, 0)[1] = 50;
  ASSERT_EQ(PasteOwnerNotes(studio, kEffects, SequenceSelection{0, 31, -1, -1, true}), 1);
  EXPECT_EQ(EnvelopeAt(song, kEffects, 0, 0), 127);       // the highest row
  EXPECT_EQ(EnvelopeAt(song, kEffects, 0, 1), kNoPoint);  // no note there
  EXPECT_EQ(EnvelopeAt(song, kEffects, 0, 3), 6 * 127 / 24);
}

}  // namespace
}  // namespace kv
