// The scheduler against due times worked out by hand. A bar is 1000 ms (11025 frames at
// 11025 Hz), so a 32-step bar's step s starts at trunc(s * 1000 / 32) ms.
#include <functional>

#include "audio/effect_codes.h"
#include "midi/midi_fixture.h"
#include "sequences/sequence_eval.h"

namespace kv::test {

namespace {

// One call of ScheduleNote: setUp changes the song after track 0 becomes a MIDI track, step and
// relativeBar pick where the note goes, and expected holds the queued events with due times in
// milliseconds.
struct NoteCase {
  const char* name;
  std::function<void(MidiTest&, Studio&)> setUp;  // track 0 is a MIDI track on channel 0
  int step;
  int relativeBar;
  std::vector<Queued> expected;
};

// Note on and off on channel 0, with the channel velocity of 64 that every case starts from as the
// default.
constexpr uint32_t On(int note, int velocity = 64) {
  return Msg(0x90, note, velocity);
}
constexpr uint32_t Off(int note, int velocity = 64) {
  return Msg(0x80, note, velocity);
}

}  // namespace

class NoteCases : public MidiTest {
 public:
  // Schedules one note of track 0 at c.step in c.relativeBar and compares the whole queue with the
  // case; the `true` adds the note, and false removes it as RemovingANoteUnqueuesBothMessages
  // shows.
  void Run(const NoteCase& c) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so zeroing every slot's due time keeps the previous case's
    // events out of QueuedEvents.
    for (EventSlot& s : out.eventSlots) s.dueTime.store(0);
    MidiTrack(0);
    c.setUp(*this, studio);
    ScheduleNote(studio, out, 0, c.relativeBar, 0, c.step, true, 0, 0);
    EXPECT_EQ(QueuedEvents(), c.expected);
  }
};

TEST_F(NoteCases, DueTimesAndMessages) {
  // Set before the first case, because the loop only restores it after each Run.
  MidiOf(studio).channels[0].defaultVelocity = 64;
  const std::vector<NoteCase> cases = {
      // 1/16 bar: 62 ms long, less the 20 ms note-off guard.
      {"step 8, 1/16 note", [](MidiTest&, Studio&) {}, 8, 0, {{250, On(60)}, {292, Off(60)}}},
      {"relative bar 2", [](MidiTest&, Studio&) {}, 0, 2, {{2000, On(60)}, {2042, Off(60)}}},
      {"track delay and pitch, base note",
       [](MidiTest&, Studio& s) {
         // Delay 30 moves step 8 from 250 to 280 ms, and pitch 5 with base note 2 gives 60 + 5 - 2
         // = 63.
         s.song.track(0).delay = 30;
         s.song.track(0).pitch = 5;
         s.song.settings.baseNote = 2;
       },
       8,
       0,
       {{280, On(63)}, {322, Off(63)}}},
      {"whole notes times the multiplier",
       [](MidiTest&, Studio& s) {
         // A whole note is the 1000 ms bar; times 2 it is 2000, less the 20 ms guard: 1980.
         s.song.track(0).noteLength = 1;
         s.song.track(0).multiplier = 2;
       },
       0,
       0,
       {{0, On(60)}, {1980, Off(60)}}},
      {"multiplier 0 counts as 1",
       [](MidiTest&, Studio& s) {
         // With the multiplier taken as 1 the note lasts 1000 - 20 = 980 ms.
         s.song.track(0).noteLength = 1;
         s.song.track(0).multiplier = 0;
       },
       0,
       0,
       {{0, On(60)}, {980, Off(60)}}},
      {"single note of 2 bars",
       [](MidiTest&, Studio& s) { s.song.track(0).noteLength = 34; },
       0,
       0,
       {{0, On(60)}, {1980, Off(60)}}},
      {"pattern mode lengthens by half",
       [](MidiTest&, Studio& s) { s.song.track(0).patternMode = 1; },
       4,
       0,
       {{125, On(60)}, {188, Off(60)}}},
      {"channel velocity",
       [](MidiTest&, Studio& s) { MidiOf(s).channels[0].defaultVelocity = 99; },
       0,
       0,
       {{0, On(60, 99)}, {42, Off(60, 99)}}},
      {"Note Velocity effect",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kNoteVelocity, 100); },
       0,
       0,
       {{0, On(60, 100)}, {42, Off(60, 100)}}},
      // 32 / 128 of a step of 31.25 ms: trunc(32 * 1000 / 4096) = 7.
      {"Note Offset later",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kNoteOffset, 96); },
       8,
       0,
       {{257, On(60)}, {299, Off(60)}}},
      {"Note Offset earlier",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kNoteOffset, 32); },
       8,
       0,
       {{243, On(60)}, {285, Off(60)}}},
      {"Note Offset earlier on step 0 is ignored",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kNoteOffset, 32); },
       0,
       0,
       {{0, On(60)}, {42, Off(60)}}},
      {"Note Length effect halves",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kNoteLength, 64); },
       0,
       0,
       {{0, On(60)}, {21, Off(60)}}},
      {"Note Length 127 leaves the length",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kNoteLength, 127); },
       0,
       0,
       {{0, On(60)}, {42, Off(60)}}},
      // A 1/16 Shuffle grid moves the notes at 96ths 6, 18, ... (step 2 of 32 is 96th 6) by
      // (96 * 2 - 128) / 8192 of a bar: trunc(64000 / 8192) = 7.
      {"Shuffle moves the off-beat",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kShuffle, 96).noteLength = 16; },
       2,
       0,
       {{69, On(60)}, {111, Off(60)}}},
      {"Shuffle leaves the beat",
       [](MidiTest& t, Studio&) { t.EffectsTrack(1, effect::kShuffle, 96).noteLength = 16; },
       4,
       0,
       {{125, On(60)}, {167, Off(60)}}},
      // Echoes every quarter bar (2756 frames = 249 ms), two repeats, a fifth up each time,
      // velocity halved each time.
      {"Delay echoes",
       [](MidiTest& t, Studio&) {
         TrackRecord& d = t.EffectsTrack(1, effect::kDelay, 64);
         // The echoes keep the note's 42 ms length, so their offs fall at 249 + 42 = 291 and 498 +
         // 42 = 540.
         d.delay = 4;
         d.noteLength = 34;
         d.pitch = 7;
       },
       0,
       0,
       {{0, On(60)},
        {42, Off(60)},
        {249, On(67, 32)},
        {291, Off(67, 32)},
        {498, On(74, 16)},
        {540, Off(74, 16)}}},
  };
  // Run comes first, so the first case sees the fixture's song and every later case sees the one
  // rebuilt here.
  for (const NoteCase& c : cases) {
    Run(c);
    // Each case starts from a fresh song.
    NewSong(studio, 1);
    // These settings rebuild the 1000 ms bar and the eight bars that every expected time above
    // assumes.
    studio.song.settings.tempo = 2400;
    studio.song.settings.frequency = 1;
    SetBarCount(studio, 8, 0);
    MidiOf(studio).channels[0].defaultVelocity = 64;
  }
}

// Exporting queues ticks, not milliseconds: relative bar 1 starts at tick 384 and step 8 is a
// quarter of the bar, 96 ticks further.
TEST_F(MidiTest, ExportCountsTicks) {
  MidiTrack(0, 0, 255, 16);
  out.exporting = true;
  ScheduleNote(studio, out, 0, 1, 0, 8, true, 0, 0);
  EXPECT_EQ(QueuedEvents(), (std::vector<Queued>{{384 + 96, On(60)}, {384 + 96 + 23, Off(60)}}));
}

// Each whole note would run to 980 ms after its start, but the second note of pitch 60 at step 16
// (500 ms) ends the first at 480, 20 ms before it; the second ends at 500 + 980 = 1480.
TEST_F(MidiTest, ASecondNoteOfThePitchEndsTheFirstEarly) {
  MidiTrack(0, 0, 255, 1);
  Note(0, 0, 12, 0);
  Note(0, 0, 12, 16);
  studio.song.cell(0, 0) = 1;
  ScheduleBar(studio, out, 0, 0);
  EXPECT_EQ(QueuedEvents(),
            (std::vector<Queued>{{0, On(60)}, {480, Off(60)}, {500, On(60)}, {1480, Off(60)}}));
}

// Removing the note takes both its on and its off out of the queue.
TEST_F(MidiTest, RemovingANoteUnqueuesBothMessages) {
  MidiTrack(0);
  ScheduleNote(studio, out, 0, 0, 3, 4, true, 0, 0);
  ScheduleNote(studio, out, 0, 0, 3, 4, false, 0, 0);
  EXPECT_TRUE(QueuedEvents().empty());
}

// The 50 ms note is dropped and the 175 ms one is kept, so the cutoff for being too late lies
// between those two lead times.
TEST_F(MidiTest, LateEventsAreDroppedWhilePlaying) {
  MidiTrack(0);
  out.startTime.store(clock.NowMillis() - 200);        // 200 ms into the song
  ScheduleNote(studio, out, 0, 0, 0, 8, true, 0, 0);   // due at 250: 50 ms ahead, dropped
  ScheduleNote(studio, out, 0, 0, 0, 12, true, 0, 0);  // due at 375: kept
  EXPECT_EQ(QueuedEvents(), (std::vector<Queued>{{375, On(60)}, {417, Off(60)}}));
}

// Channel 2 gets program 5 from track 0, then volume, pan, the averaged controller 74, the
// channel's own default for 91 and, for controller 127, a pitch bend message 0xE2 carrying the
// value.
TEST_F(MidiTest, ProgramAndControllersAtTheBarStartThenOnlyChanges) {
  MidiTrack(0, 2, 5).pan = -20;
  studio.song.cell(0, 0) = 1;
  studio.song.cell(1, 0) = 1;
  EffectsTrack(1, 74, 50);
  EffectsTrack(2, 74, 61);  // averaged with the one above: 55
  EffectsTrack(3, 127, 70);
  MidiOf(studio).channels[2].defaultControllers[91] = 40;
  ScheduleBar(studio, out, 0, 0);
  EXPECT_EQ(QueuedEvents(), (std::vector<Queued>{{0, Msg(0xC2, 5)},
                                                 {0, Msg(0xB2, 7, 100)},
                                                 {0, Msg(0xB2, 10, 54)},
                                                 {0, Msg(0xB2, 74, 55)},
                                                 {0, Msg(0xB2, 91, 40)},
                                                 {0, Msg(0xE2, 127, 70)}}));
  // Scheduling the bar records track 0 as the track that owns channel 2.
  EXPECT_EQ(MidiOf(studio).channels[2].ownerTrack, 0);
  // After the slots are cleared, bar 1 sends only the level cell changed to 80 for controller 127,
  // at 1000 ms; the program and the unchanged controllers are not sent again.
  ClearEventSlots(out);
  studio.song.cell(1, 3) = static_cast<uint16_t>(kLevelCellBase + 80);
  ScheduleBar(studio, out, 1, 1);
  EXPECT_EQ(QueuedEvents(), (std::vector<Queued>{{1000, Msg(0xE2, 127, 80)}}));
}

// Envelope points at steps 0 and 16 on the controller 1 effects track go out as controller 1
// messages at 0 and 500 ms, the values read at positions 0 and 48.
TEST_F(MidiTest, EnvelopeStepsAreSentAtTheirPositions) {
  MidiTrack(0, 0, 255);
  studio.song.cell(0, 0) = 1;
  EffectsTrack(1, 1, 127);
  SetEnvelopeAt(studio.song, 1, 0, 0, 10);
  SetEnvelopeAt(studio.song, 1, 0, 16, 100);
  RecomputeSequenceLength(studio, 1);
  ScheduleBar(studio, out, 0, 0);
  const int atStart = EnvelopeValueAt(studio, 1, 0, 0);
  const int atMiddle = EnvelopeValueAt(studio, 1, 0, 48);
  // With equal values the middle message would be a repeat, which makes the two positions unlikely
  // to be told apart.
  ASSERT_NE(atStart, atMiddle);
  std::vector<Queued> modulation;
  for (const Queued& q : QueuedEvents())
    if ((q.message & 0xFFFF) == Msg(0xB0, 1)) modulation.push_back(q);
  EXPECT_EQ(modulation,
            (std::vector<Queued>{{0, Msg(0xB0, 1, atStart)}, {500, Msg(0xB0, 1, atMiddle)}}));
}

// Both tracks are on channel 0; in bar 0, where both play, track 1's program 20 is sent, and in
// bar 1 only track 0 plays, so its program 10 follows at 1000 ms.
TEST_F(MidiTest, TheTopmostPlayingTrackOfAChannelOwnsItsProgram) {
  MidiTrack(0, 0, 10);
  MidiTrack(1, 0, 20);
  studio.song.cell(0, 0) = 1;
  studio.song.cell(0, 1) = 1;
  studio.song.cell(1, 0) = 1;  // bar 1: only track 0 plays
  ScheduleBar(studio, out, 0, 0);
  ScheduleBar(studio, out, 1, 1);
  std::vector<Queued> programs;
  for (const Queued& q : QueuedEvents())
    if ((q.message & 0xF0) == 0xC0) programs.push_back(q);
  EXPECT_EQ(programs, (std::vector<Queued>{{0, Msg(0xC0, 20)}, {1000, Msg(0xC0, 10)}}));
}

}  // namespace kv::test
