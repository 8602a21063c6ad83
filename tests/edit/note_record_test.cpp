// Note recording against a fake millisecond clock: chords stored step by step, real-time keys
// quantised in a loop after the count-in, too many looped bars, the lengths written into a
// "Note Length" track only when some note was shorter than its full duration, and undo of a
// take.
#include "edit/note_record.h"

#include "audio/effect_codes.h"
#include "audio/render_state.h"
#include "edit_fixture.h"
#include "sequences/sequence_store.h"
#include "song/config.h"

namespace kv::test {
namespace {

class NoteRecordTest : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    song.settings.tempo = 1200;  // two seconds a bar
    song.settings.frequency = 3;
    st.hooks.nowMs = [this] { return now; };
    ConfigOf(studio).session.stepSize = 3;  // 1/8
  }
  // Presses the keys together at the clock's time, holds them `ms`, and lets go.
  void Chord(std::initializer_list<int> keys, int ms) {
    for (int k : keys) RecordKey(studio, st, k, false, true);
    now += ms;
    for (int k : keys) RecordKey(studio, st, k, false, false);
  }
  // A step take of one key held `ms` on the MIDI track, committed.
  void StepTake(int key, int ms) {
    BeginRecordingRun(studio, st, kMidiTrack, false, -1, -1);
    RecordKey(studio, st, kRecKeyEnter, false, true);
    Chord({key}, ms);
    RecordKey(studio, st, kRecKeyEnter, false, true);
    EndRecordingRun(studio, st);
  }
  int NoteEffectTrack(int effect) {
    for (int t = kMidiTrack + 1; t < kMaxTracks && !IsSourceTrack(song, t); ++t)
      if (song.track(t).type == kTypeEffects && song.track(t).effect == effect) return t;
    return -1;
  }

  NoteRecordState st;
  int64_t now = 1000;
};

TEST_F(NoteRecordTest, StepRecordingPutsChordsOneStepSizeApart) {
  for (int n = 0; n < kNoteBarsPerTrack; ++n) song.noteBar(kMidiTrack, n) = NoteBar{};
  BeginRecordingRun(studio, st, kMidiTrack, false, -1, -1);
  EXPECT_EQ(RecordingSuffix(st, kMidiTrack), "   [Step Record Preview]");
  Chord({'Q', 'E'}, 50);  // previewing: only heard
  RecordKey(studio, st, kRecKeyEnter, false, true);
  EXPECT_EQ(RecordingSuffix(st, kMidiTrack), "   [Step Recording]");
  Chord({'Q', 'E', 'T'}, 300);
  Chord({'1', '0'}, 300);
  Chord({kRecKeySpace}, 300);  // a rest
  Chord({kRecKeyBackspace, 'P'}, 300);
  RecordKey(studio, st, kRecKeyEnter, false, true);
  EXPECT_EQ(RecordingSuffix(st, kMidiTrack), "   [Step Record Preview]");
  EndRecordingRun(studio, st);
  const uint32_t at0 = 1u << 31, at4 = 1u << 27, at12 = 1u << 19;
  const NoteBar& bar = song.noteBar(kMidiTrack, 0);
  for (int row : {0, 2, 4}) EXPECT_EQ(bar.rows[row], at0) << row;
  for (int row : {12, 21}) EXPECT_EQ(bar.rows[row], at4) << row;
  for (int row : {24, 9}) EXPECT_EQ(bar.rows[row], at12) << row;
  EXPECT_EQ(bar.rows[1], 0u);
  EXPECT_EQ(RecordingSuffix(st, kMidiTrack), "");
}

TEST_F(NoteRecordTest, RealTimeKeysAreQuantisedToTheNearestStepAfterTheCountIn) {
  for (int n = 0; n < kNoteBarsPerTrack; ++n) song.noteBar(kMidiTrack, n) = NoteBar{};
  // Bars 0 and 1 play note bars 0 and 1; the step size of 1/8 is 250 ms.
  BeginRecordingRun(studio, st, kMidiTrack, true, 0, 1);
  ASSERT_TRUE(st.looping);
  LoopStarted(st, 0);
  now = 500;
  RecordKey(studio, st, kRecKeyEnter, false, true);
  EXPECT_EQ(RecordingSuffix(st, kMidiTrack), "   [Realtime Recording]");
  // The take starts at the first loop start at least four bars on: 12000 ms.
  // The count-in shows the bars left and fills by quarter bars (500 ms) from the Enter.
  EXPECT_EQ(CountInProgress(st).barsLeft, 6);
  EXPECT_EQ(CountInProgress(st).quarters, 23);
  EXPECT_EQ(CountInProgress(st).quartersDone, 0);
  now = 1499;
  EXPECT_EQ(CountInProgress(st).quartersDone, 1);
  now = 11990;
  EXPECT_EQ(CountInProgress(st).barsLeft, 1);
  EXPECT_EQ(CountInProgress(st).quartersDone, 22);
  Chord({'Y'}, 5);  // counting in: not stored
  struct Case {
    int at;  // ms after the take's start
    int row, noteBar, step;
  };
  for (const Case c : {Case{249, 0, 0, 4},           // 1 ms before a step boundary
                       Case{250 + 62, 1, 0, 4},      // a quarter step after it
                       Case{124, 2, 0, 0},           // below half a step
                       Case{125, 3, 0, 4},           // half a step rounds up
                       Case{2000 + 1249, 4, 1, 20},  // in the second looped bar
                       Case{3999, 5, 0, 0}}) {       // the loop's end wraps to its start
    now = 12000 + c.at;
    EXPECT_EQ(CountInProgress(st).quarters, 0);  // the take runs: the count-in is over
    Chord({"QWERTY"[c.row]}, 10);
    EXPECT_TRUE(st.take[c.noteBar].rows[c.row] & (1u << (31 - c.step)))
        << c.at << " ms: " << std::hex << st.take[c.noteBar].rows[c.row];
    EXPECT_EQ(__builtin_popcount(st.take[c.noteBar].rows[c.row]), 1) << c.at;
  }
  // Nothing reaches the song until the take is committed.
  EXPECT_EQ(song.noteBar(kMidiTrack, 0).rows[0], 0u);
  RecordKey(studio, st, kRecKeyEnter, false, true);
  EXPECT_EQ(song.noteBar(kMidiTrack, 1).rows[4], 1u << 11);
  EndRecordingRun(studio, st);
}

TEST_F(NoteRecordTest, ARunTakesEveryKeyButTabAndTheUpRightAndDownArrows) {
  EXPECT_FALSE(RecordKey(studio, st, kRecKeySpace, false, true));  // no run
  BeginRecordingRun(studio, st, kMidiTrack, false, -1, -1);
  for (int key : {int{kRecKeySpace}, int{kRecKeyLeft}, int{kRecKeyOther}, int{'A'}, int{'Q'}}) {
    EXPECT_TRUE(RecordKey(studio, st, key, false, true)) << key;
    EXPECT_TRUE(RecordKey(studio, st, key, false, false)) << key;
  }
  for (int key : {int{kRecKeyTab}, int{kRecKeyUp}, int{kRecKeyRight}, int{kRecKeyDown}})
    EXPECT_FALSE(RecordKey(studio, st, key, false, true)) << key;
  EndRecordingRun(studio, st);
}

TEST_F(NoteRecordTest, ARunRendersEveryTrackAgainWhenItChangesHowTheyAllSound) {
  struct Case {
    bool gainControl;
    int recordFrequency;  // 0 default, 1 44100, 2 22050, 3 11025 Hz
    int songFrequency;    // 1 11025 .. 4 48000 Hz
    bool everyTrack;
  };
  for (const Case c : {Case{false, 0, 3, false}, Case{true, 0, 3, true}, Case{false, 1, 3, false},
                       Case{false, 3, 3, true}, Case{false, 2, 1, true}, Case{false, 3, 1, false},
                       Case{false, 1, 4, true}}) {
    ConfigOf(studio).options.gainControl = c.gainControl;
    ConfigOf(studio).options.recordFrequency = c.recordFrequency;
    song.settings.frequency = static_cast<uint16_t>(c.songFrequency);
    std::vector<int> rendered;
    st.hooks.trackChanged = [&](int track) { rendered.push_back(track); };
    st.hooks.everyTrackChanged = [&] { rendered.push_back(-1); };
    const std::vector<int> expected{c.everyTrack ? -1 : kMidiTrack};
    BeginRecordingRun(studio, st, kMidiTrack, false, -1, -1);
    EXPECT_TRUE(RenderStateOf(studio).noteRecording);
    EXPECT_EQ(rendered, expected) << c.recordFrequency << " " << c.songFrequency;
    rendered.clear();
    EndRecordingRun(studio, st);
    EXPECT_FALSE(RenderStateOf(studio).noteRecording);
    EXPECT_EQ(rendered, expected) << c.recordFrequency << " " << c.songFrequency;
  }
}

TEST_F(NoteRecordTest, SeventeenLoopedBarsWarnAndRecordStepByStep) {
  BeginRecordingRun(studio, st, kMidiTrack, true, 0, 16);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text,
            "Maximum of 16 song bars should be selected for playback while recording.");
  EXPECT_EQ(user.Last().title, "Note Record");
  EXPECT_EQ(user.Last().icon, Icon::Warning);
  EXPECT_FALSE(st.looping);
  EXPECT_EQ(LiveNoteBars(st, kMidiTrack), nullptr);
  song.noteBar(kMidiTrack, 0) = NoteBar{};
  RecordKey(studio, st, kRecKeyEnter, false, true);
  Chord({'R'}, 10);
  Chord({'R'}, 10);
  EXPECT_EQ(song.noteBar(kMidiTrack, 0).rows[3], (1u << 31) | (1u << 27));
  EndRecordingRun(studio, st);
}

TEST_F(NoteRecordTest, OnlyShortNotesMakeANoteLengthTrack) {
  // The MIDI track's notes last a sixteenth: 125 ms.
  StepTake('Q', 125);
  EXPECT_EQ(NoteEffectTrack(effect::kNoteLength), -1);
  StepTake('Q', 400);
  EXPECT_EQ(NoteEffectTrack(effect::kNoteLength), -1);
  EXPECT_EQ(NoteEffectTrack(effect::kNoteVelocity), -1);  // velocities are not recorded

  ConfigOf(studio).options.keyboard = ConfigOf(studio).options.velocity = true;
  st.hooks.defaultVelocity = [](int) { return 100; };
  StepTake('Q', 50);
  const int lengths = NoteEffectTrack(effect::kNoteLength);
  ASSERT_GE(lengths, 0);
  const TrackRecord& r = song.track(lengths);
  EXPECT_EQ(int{r.noteLength}, 33);
  EXPECT_EQ(int{r.envelopeMode}, 2);
  EXPECT_EQ(int{r.delay}, 32);
  EXPECT_EQ(EnvelopeAt(song, lengths, 0, 0), 50);  // 127 x 50 / 125
  const int velocities = NoteEffectTrack(effect::kNoteVelocity);
  ASSERT_GE(velocities, 0);
  EXPECT_EQ(EnvelopeAt(song, velocities, 0, 0), 100);
  EXPECT_EQ(song.track(kAudioTrack + 2).type, kTypeAudioFile);  // moved down, kept
}

TEST_F(NoteRecordTest, UndoTakesBackAWholeTake) {
  struct Case {
    bool looping;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    const std::vector<uint8_t> before = SongBytes(song);
    BeginRecordingRun(studio, st, kMidiTrack, c.looping, 0, 0);
    LoopStarted(st, now);
    RecordKey(studio, st, kRecKeyEnter, false, true);
    now += 20000;
    Chord({'Q', 'W'}, 30);  // short notes: a Note Length track too
    Chord({'I'}, 30);
    EndRecordingRun(studio, st);  // commits the running take
    ASSERT_NE(SongBytes(song), before) << c.looping;
    ASSERT_GE(NoteEffectTrack(effect::kNoteLength), 0);
    Undo(studio);
    EXPECT_EQ(SongBytes(song), before) << c.looping;
  }
}

}  // namespace
}  // namespace kv::test
