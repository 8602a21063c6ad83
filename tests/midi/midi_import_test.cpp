// MIDI file import: the reader's refusals and its bounds against hostile files, and the
// mapping of small files written here into tracks, note bars, note effects, controller
// tracks and cells. Every file also becomes a seed of the reader's fuzzer.
#include "midi/midi_import.h"

#include <filesystem>
#include <functional>

#include "midi/midi_file_reader.h"
#include "midi/midi_fixture.h"
#include "midi/smf_builder.h"

namespace kv::test {
namespace {

class MidiImportTest : public MidiTest {
 public:
  // Writes the file, imports it and removes it again. Files small enough to mutate quickly
  // become fuzzer seeds.
  int Import(const std::string& name, const Bytes& bytes) {
    if (bytes.size() <= 65536) SaveSeed(name, bytes);
    const std::string path = TempMidiPath(name);
    WriteBytes(path, bytes);
    const int result = ImportMidiFile(studio, path);
    std::filesystem::remove(path);
    return result;
  }
  const Song& song() const { return studio.song; }
  int Env(int track, int row, int step) const { return song().envelopeRow(track, row)[step]; }
  bool Bit(int track, int noteBar, int row, int step) const {
    return NoteAt(song(), track, noteBar, row, step);
  }
  std::vector<int> MidiTracks() const {
    std::vector<int> tracks;
    for (int t = 0; t < kMaxTracks; ++t)
      if (song().track(t).type == kTypeMidi) tracks.push_back(t);
    return tracks;
  }
};

std::string Parse(const Bytes& bytes) {
  MidiFileData file;
  return ParseMidiFile(bytes.data(), bytes.size(), file);
}

TEST(MidiFileReader, RefusesWhatItCannotRead) {
  Chunk notes;
  notes.Note(0, 0, 60, 96);
  Bytes badTag = MidiFile(1, 96, {notes});
  badTag[14] = 'X';  // "XTrk"
  Bytes dataFirst = MidiFile(0, 96, {Chunk().At(0, {60, 100})});
  Bytes systemCommon = MidiFile(0, 96, {Chunk().At(0, {0xF2, 0, 0})});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"not_mthd", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, kMsgMidiBadHeader},
      {"short_header", {'M', 'T', 'h', 'd', 0, 0}, kMsgMidiBadHeader},
      {"bad_chunk_tag", badTag, kMsgMidiBadHeader},
      {"missing_chunk", MidiFile(1, 96, {notes}, 2), kMsgMidiBadHeader},
      {"format_2", MidiFile(2, 96, {notes}), kMsgMidiBadFormat},
      {"smpte", MidiFile(1, 0xE728, {notes}), kMsgMidiSmpte},
      {"division_16384", MidiFile(1, 16384, {notes}), kMsgMidiSmpte},
      {"division_0", MidiFile(1, 0, {notes}), kMsgMidiBadHeader},
      {"data_before_status", dataFirst, kMsgMidiBadCommand},
      {"system_common", systemCommon, kMsgMidiBadCommand},
  };
  for (const Case& c : cases) {
    SaveSeed(c.name, c.bytes);
    EXPECT_EQ(Parse(c.bytes), c.message) << c.name;
  }
  EXPECT_EQ(Parse(MidiFile(1, 16383, {notes})), "");
  MidiFileData file;
  EXPECT_EQ(ReadMidiFile(TempMidiPath("does_not_exist.mid"), file), kMsgMidiOpenError);
}

TEST(MidiFileReader, HostileFilesAreReadWithinBounds) {
  // A chunk length far beyond the file reads the bytes that are there.
  Chunk notes;
  notes.Note(0, 0, 60, 96);
  Bytes huge = MidiFile(0, 96, {notes});
  huge[18] = huge[19] = huge[20] = huge[21] = 0xFF;
  MidiFileData file;
  ASSERT_EQ(ParseMidiFile(huge.data(), huge.size(), file), "");
  ASSERT_EQ(file.tracks.size(), 1u);
  EXPECT_EQ(file.tracks[0].size(), 2u);
  SaveSeed("huge_chunk_length", huge);

  // An endless variable-length number ends with the chunk.
  Chunk endless;
  endless.body.assign(100000, 0x81);
  EXPECT_EQ(Parse(MidiFile(0, 96, {endless})), "");

  // A message cut off by the end of its chunk is dropped, not read past the chunk.
  Bytes cut = MidiFile(0, 96, {Chunk().At(0, {0x90, 60})});
  cut.erase(cut.end() - 4, cut.end());  // no end of track either
  cut[21] = 4;
  ASSERT_EQ(ParseMidiFile(cut.data(), cut.size(), file), "");
  EXPECT_TRUE(file.tracks.empty());

  // Ticks saturate instead of wrapping past 2^32.
  Chunk far;
  for (int i = 0; i < 20; ++i) far.At(far.now + 0x0FFFFFFF, {0xFF, 0x01, 0x00});
  far.At(far.now, {0x90, 60, 100});
  ASSERT_EQ(ParseMidiFile(MidiFile(0, 96, {far}).data(), MidiFile(0, 96, {far}).size(), file), "");
  EXPECT_EQ(file.largestTick, 0xFFFFFFFFu);
}

TEST(MidiFileReader, TripletScoreFavoursTheNearerGrid) {
  EXPECT_EQ(TripletScore(0, 384), 0);    // on both grids
  EXPECT_EQ(TripletScore(128, 384), 1);  // a third of the bar: step 8 of 24
  EXPECT_EQ(TripletScore(36, 384), -1);  // step 3 of 32
  EXPECT_EQ(TripletScore(96, 384), 0);   // a quarter: on both
}

// One mapped file and what it must give.
struct MapCase {
  const char* name;
  std::function<Bytes()> file;
  std::function<void(MidiImportTest&)> check;
};

TEST_F(MidiImportTest, MapsFilesIntoTracks) {
  const MapCase cases[] = {
      {"note_at_tick_48", [] { return MidiFile(0, 96, {Chunk().Note(48, 0, 60, 48, 100)}); },
       [](MidiImportTest& f) {
         const TrackRecord& r = f.song().track(0);
         EXPECT_EQ(int{r.type}, kTypeMidi);
         EXPECT_EQ(int{r.threeFourMode}, 0);
         EXPECT_TRUE(f.Bit(0, 0, 12, 4));
         EXPECT_EQ(f.Env(1, 0, 4), 100);  // velocity
         EXPECT_EQ(f.Env(3, 0, 4), 64);   // on the step: no fine offset
         // 48 ticks is an eighth: length 16 of 127 before the rule, then 1/8 notes.
         EXPECT_EQ(int{r.noteLength}, 8);
         EXPECT_EQ(f.Env(2, 0, 4), 127);
         EXPECT_EQ(int{r.patternMode}, 1);  // one pitch, on the 1/8 grid
         EXPECT_EQ(int{f.song().cell(0, 0)}, 1);
         for (int i = 1; i <= 3; ++i) {
           EXPECT_EQ(int{f.song().track(i).type}, kTypeEffects);
           EXPECT_EQ(int{f.song().track(i).envelopeMode}, 2);
           EXPECT_EQ(int{f.song().cell(0, i)}, 256);
         }
         EXPECT_EQ(int{f.song().track(1).effect}, 126);
         EXPECT_EQ(int{f.song().track(2).effect}, 124);
         EXPECT_EQ(int{f.song().track(3).effect}, 123);
       }},
      {"fine_offset", [] { return MidiFile(0, 96, {Chunk().Note(5, 0, 60, 90)}); },
       [](MidiImportTest& f) {
         // 5 ticks of a 12-tick step: 4096 x 5 / 384 + 64 = 117.
         EXPECT_TRUE(f.Bit(0, 0, 12, 0));
         EXPECT_EQ(f.Env(3, 0, 0), 117);
       }},
      {"triplets",
       [] {
         return MidiFile(0, 96,
                         {Chunk().Note(0, 0, 60, 64).Note(128, 0, 60, 64).Note(256, 0, 60, 64)});
       },
       [](MidiImportTest& f) {
         const TrackRecord& r = f.song().track(0);
         EXPECT_EQ(int{r.threeFourMode}, 1);
         EXPECT_EQ(int{f.song().track(1).threeFourMode}, 1);
         for (int step : {0, 8, 16}) EXPECT_TRUE(f.Bit(0, 0, 12, step)) << step;
         EXPECT_EQ(int{r.noteLength}, 3);  // 22 / 127 of a bar: a third
       }},
      {"loop_repeated",
       [] {
         Chunk c;
         for (int bar = 0; bar < 32; ++bar) {
           const int k = bar % 4;
           c.Note(bar * 384 + k * 12, 0, 60 + k, 96);
         }
         return MidiFile(0, 96, {c});
       },
       [](MidiImportTest& f) {
         EXPECT_EQ(f.MidiTracks(), std::vector<int>{0});
         EXPECT_EQ(int{f.song().track(0).sequenceLength}, 4);
         for (int bar = 0; bar < 32; ++bar) {
           EXPECT_EQ(int{f.song().cell(bar, 0)}, bar % 4 + 1) << bar;
           EXPECT_EQ(int{f.song().cell(bar, 1)}, bar % 4 == 0 ? 256 : 0) << bar;
         }
         for (int k = 0; k < 4; ++k) EXPECT_TRUE(f.Bit(0, k, 12 + k, k)) << k;
         EXPECT_FALSE(IsTrackUsed(f.song(), 4));
       }},
      {"melody_40_bars",
       [] {
         Chunk c;
         for (int bar = 0; bar < 40; ++bar) c.Note(bar * 384 + (bar % 32) * 12, 0, 60, 12);
         return MidiFile(0, 96, {c});
       },
       [](MidiImportTest& f) {
         EXPECT_EQ(f.MidiTracks(), (std::vector<int>{0, 5, 10}));
         const int lengths[] = {16, 16, 8};
         for (int i = 0; i < 3; ++i) {
           const int t = i * 5;
           EXPECT_EQ(int{f.song().track(t).sequenceLength}, lengths[i]);
           for (int fx = 1; fx <= 3; ++fx)
             EXPECT_EQ(int{f.song().track(t + fx).type}, kTypeEffects) << t + fx;
           for (int k = 0; k < lengths[i]; ++k)
             EXPECT_EQ(int{f.song().cell(i * 16 + k, t)}, k + 1) << t << " " << k;
         }
         EXPECT_TRUE(f.Bit(10, 7, 12, 7));
       }},
      {"two_octaves_shift",
       [] { return MidiFile(0, 96, {Chunk().Note(0, 0, 60, 48).Note(96, 0, 84, 48)}); },
       [](MidiImportTest& f) {
         EXPECT_EQ(f.MidiTracks(), std::vector<int>{0});
         EXPECT_EQ(int{f.song().track(0).pitch}, 12);
         EXPECT_TRUE(f.Bit(0, 0, 0, 0));
         EXPECT_TRUE(f.Bit(0, 0, 24, 8));
       }},
      {"two_octaves_second_track",
       [] { return MidiFile(0, 96, {Chunk().Note(0, 0, 48, 48).Note(96, 0, 84, 48)}); },
       [](MidiImportTest& f) {
         EXPECT_EQ(f.MidiTracks(), (std::vector<int>{0, 4}));
         EXPECT_EQ(int{f.song().track(0).pitch}, 0);
         EXPECT_TRUE(f.Bit(0, 0, 0, 0));
         EXPECT_FALSE(f.Bit(0, 0, 24, 8));
         EXPECT_EQ(int{f.song().track(4).pitch}, 24);
         EXPECT_TRUE(f.Bit(4, 0, 12, 8));
         EXPECT_EQ(int{f.song().cell(0, 4)}, 1);
       }},
      {"controllers",
       [] {
         Chunk c;
         c.Cc(0, 0, 7, 100).Cc(0, 0, 10, 30).Note(0, 0, 60, 96).Cc(192, 0, 10, 90);
         c.Cc(384, 0, 7, 90).Note(384, 0, 62, 96);
         return MidiFile(0, 96, {c});
       },
       [](MidiImportTest& f) {
         const Song& s = f.song();
         EXPECT_EQ(int{s.track(4).type}, kTypeEffects);
         EXPECT_EQ(int{s.track(4).effect}, 7);
         EXPECT_EQ(int{s.cell(0, 4)}, 129 + 100);  // bar levels
         EXPECT_EQ(int{s.cell(1, 4)}, 129 + 90);
         EXPECT_EQ(int{s.track(5).effect}, 10);  // changes mid-bar: an envelope
         EXPECT_EQ(f.Env(5, 0, 0), 30);
         EXPECT_EQ(f.Env(5, 0, 16), 90);
         EXPECT_EQ(int{s.cell(0, 5)}, 256);
         EXPECT_EQ(int{s.cell(1, 5)}, 0);
       }},
      {"running_status_and_sequencer_meta",
       [] {
         Chunk c;
         c.At(0, {0x90, 60, 100}).At(0, {62, 100});
         c.At(0, {0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41});
         c.At(96, {0x80, 60, 0}).At(96, {62, 0});
         return MidiFile(0, 96, {c});
       },
       [](MidiImportTest& f) {
         EXPECT_TRUE(f.Bit(0, 0, 12, 0));
         EXPECT_TRUE(f.Bit(0, 0, 14, 0));
       }},
      {"tempo_key_program_drums",
       [] {
         Chunk tempo;
         tempo.At(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us: 120 BPM
         tempo.At(0, {0xFF, 0x59, 0x02, 0x02, 0x00});        // D major
         Chunk notes;
         notes.At(0, {0xC1, 33}).On(0, 1, 60).On(0, 9, 36).Off(24, 9, 36).Off(96, 1, 60);
         return MidiFile(1, 96, {tempo, notes});
       },
       [](MidiImportTest& f) {
         const Song& s = f.song();
         EXPECT_EQ(int{s.settings.tempo}, 1200);
         EXPECT_EQ(int{s.settings.keyType}, 1);
         EXPECT_EQ(int{s.settings.baseNote}, 10);
         ASSERT_EQ(f.MidiTracks(), (std::vector<int>{0, 5}));
         EXPECT_EQ(int{s.track(0).midiChannel}, 1);
         EXPECT_EQ(int{s.track(0).effect}, 33);
         EXPECT_TRUE(f.Bit(0, 0, 22, 0));  // 60 - 48 + base note 10
         EXPECT_EQ(int{s.track(5).midiChannel}, 9);
         EXPECT_EQ(int{s.track(5).effect}, 0);  // drums without a program get program 0
       }},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(std::string(c.name) + ".mid", c.file()), 1);
    EXPECT_TRUE(user.messages.empty()) << user.Last().text;
    c.check(*this);
  }
}

TEST_F(MidiImportTest, RefusedFileLeavesTheSongAsItWas) {
  MidiTrack(0, 3, 12);
  studio.song.modified = true;
  EXPECT_EQ(Import("refused.mid", MidiFile(2, 96, {Chunk().Note(0, 0, 60, 96)})), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, kMsgMidiBadFormat);
  EXPECT_EQ(user.Last().title, kMidiLoadTitle);
  EXPECT_EQ(int{studio.song.track(0).midiChannel}, 3);
  EXPECT_TRUE(studio.song.modified);
}

TEST_F(MidiImportTest, LongFileAsksFirst) {
  Chunk c;
  c.Note(0, 0, 60, 96).Note(99 * 384, 0, 62, 96);
  const Bytes file = MidiFile(0, 96, {c});
  MidiTrack(0, 3, 12);
  user.Answer(kAnswerNo);
  EXPECT_EQ(Import("long_no.mid", file), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, LongMidiFileQuestion(studio, 100));
  EXPECT_EQ(user.Last().title, kMidiLongFileTitle);
  EXPECT_EQ(user.Last().buttons, Buttons::YesNo);
  EXPECT_EQ(int{studio.song.track(0).midiChannel}, 3);

  user.Answer(kAnswerYes);
  EXPECT_EQ(Import("long_yes.mid", file), 1);
  EXPECT_EQ(studio.song.barCount(), 100);
}

TEST_F(MidiImportTest, HostileFilesImportWithinBounds) {
  // A note at tick 2^31 makes a file far longer than a song can be: the rest still imports.
  Chunk far;
  far.Note(0, 0, 60, 96);
  while (far.now < (1u << 31) - 0x0FFFFFFF) far.At(far.now + 0x0FFFFFFF, {0xFF, 0x01, 0x00});
  far.At(1u << 31, {0x90, 60, 100});
  user.Answer(kAnswerYes);
  ASSERT_EQ(Import("tick_2_31.mid", MidiFile(0, 96, {far})), 1);
  EXPECT_EQ(user.Last().text,
            LongMidiFileQuestion(studio, static_cast<int>((int64_t{1} << 31) / 384 + 1)));
  EXPECT_EQ(studio.song.barCount(), 2);
  EXPECT_TRUE(NoteAt(studio.song, 0, 0, 12, 0));

  // A million events: read and mapped, each bar the same, into one short sequence (and the
  // half bar at the end into a track of its own).
  Chunk dense;
  dense.At(0, {0x90, 60, 100});
  for (int i = 1; i < 1000000; ++i)
    dense.At(static_cast<uint32_t>(i) * 3, {60, static_cast<uint8_t>(i % 2 ? 0 : 100)});
  user.messages.clear();
  user.Answer(kAnswerYes);
  ASSERT_EQ(Import("million.mid", MidiFile(0, 96, {dense})), 1);
  EXPECT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(studio.song.barCount(), 3000000 / 384 + 1);
  EXPECT_EQ(MidiTracks(), (std::vector<int>{0, 5}));
  EXPECT_EQ(int{studio.song.track(0).sequenceLength}, 1);
  EXPECT_EQ(int{studio.song.cell(7000, 0)}, 1);
}

TEST_F(MidiImportTest, RunningOutOfTracksKeepsWhatWasImported) {
  // Thirty blocks of 16 bars, each different: five tracks each (the last one that fits has
  // no room for its note effects), more than the song holds.
  Chunk c;
  for (int bar = 0; bar < 30 * 16; ++bar) c.Note(bar * 384 + (bar % 32) * 12, 0, 48 + bar / 32, 12);
  user.Answer(kAnswerYes);
  ASSERT_EQ(Import("out_of_tracks.mid", MidiFile(0, 96, {c})), 1);
  ASSERT_EQ(user.messages.size(), 2u);
  EXPECT_EQ(user.Last().text, kMsgMidiNoTracks);
  EXPECT_EQ(user.Last().title, kMidiImportTitle);
  const std::vector<int> tracks = MidiTracks();
  ASSERT_EQ(tracks.size(), 26u);
  EXPECT_EQ(tracks.back(), 125);
  EXPECT_EQ(int{studio.song.cell(25 * 16, 125)}, 1);
  EXPECT_EQ(int{studio.song.track(125).noteLength}, 1);  // no Note Length track to go by

  // Controllers that run out of tracks still leave the notes of their block in place.
  Chunk many;
  for (int n = 0; n < 120; ++n) many.Cc(0, 0, n, 64);
  many.On(0, 0, 60).On(0, 1, 60).Off(96, 0, 60).Off(96, 1, 60);
  for (int n = 0; n < 3; ++n) many.Cc(96, 1, n, 64);
  user.messages.clear();
  ASSERT_EQ(Import("controllers_out_of_tracks.mid", MidiFile(0, 96, {many})), 1);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, kMsgMidiNoTracks);
  EXPECT_EQ(MidiTracks(), (std::vector<int>{0, 125}));
  EXPECT_EQ(int{studio.song.cell(0, 125)}, 1);
  EXPECT_EQ(int{studio.song.track(127).effect}, 1);
}

}  // namespace
}  // namespace kv::test
