// MIDI file export: the bytes of small songs checked one by one, the same files read back by
// midicsv as a second opinion, the command line's messages, and a round trip through import.
#include "midi/midi_export.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/effect_codes.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_fixture.h"
#include "midi/midi_import.h"
#include "midi/smf_builder.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

// The header and tempo track of a file with `tracks` exported tracks at 240 BPM.
Bytes Head(int tracks) {
  // Format 1 with tracks + 1 chunks, because the tempo chunk comes first, at 96 ticks a quarter.
  // For one track, midicsv reads this as "Header, 1, 2, 96" with a tempo of 250000.
  return {'M',  'T', 'h',  'd',  0,    0,   0,    6,    0, 1,  0, static_cast<uint8_t>(tracks + 1),
          0,    96,  'M',  'T',  'r',  'k', 0,    0,    0, 11, 0, 0xFF,
          0x51, 3,   0x03, 0xD0, 0x90, 0,   0xFF, 0x2F, 0};
}

// A track chunk around `events`, with the channel prefix first and the end of track last.
Bytes TrackChunk(int channel, const Bytes& events) {
  // Every exported track opens with a channel prefix meta event at delta 0.
  Bytes body = {0, 0xFF, 0x20, 1, static_cast<uint8_t>(channel)};
  body.insert(body.end(), events.begin(), events.end());
  body.insert(body.end(), {0, 0xFF, 0x2F, 0});
  Bytes out = {'M', 'T', 'r', 'k'};
  // The chunk length counts the prefix, the events and the end of track together, written
  // big-endian over four bytes.
  PutBe(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs the command through popen and collects all of its standard output. status gets the exit
// code, or -1 when the process did not exit normally.
std::string RunShell(const std::string& command, int* status) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int rc = pclose(pipe);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return text;
}

// midicsv's reading of a file, without its header and end-of-file lines.
std::string MidiCsv(const Bytes& bytes) {
  const std::string path = TempMidiPath("csv.mid");
  WriteBytes(path, bytes);
  int status = 0;
  // stderr is merged into the output, so midicsv's complaints show in the text and in any failure
  // message.
  const std::string csv = RunShell("midicsv " + path + " 2>&1", &status);
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << csv;
  return csv;
}

class MidiExportTest : public MidiTest {
 public:
  MidiExportTest() {
    // With every channel's default controllers cleared, no default controller messages appear, so
    // the expected bytes hold only what the tracks write.
    for (MidiChannelSettings& ch : MidiOf(studio).channels) ch.defaultControllers.fill(kNoValue);
  }
  // A MIDI track with notes on row 12 at `steps` of note bar 0, playing in bar 0.
  void NoteTrack(int t, int channel, int noteLength, std::initializer_list<int> steps) {
    MidiTrack(t, channel, 255, noteLength);
    for (int s : steps) Note(t, 0, 12, s);
    // Cell value 1 plays note bar 0, here in song bar 0.
    studio.song.cell(0, t) = 1;
  }
};

TEST_F(MidiExportTest, WritesTheFileByteForByte) {
  // Four 1/8 notes at the channel's default velocity, each note-off 47 ticks after its note-on.
  NoteTrack(0, 0, 8, {0, 8, 16, 24});
  // At 96 ticks a quarter, a bar is 384 ticks and a step is 12, so step 8 is 96 ticks in. Each
  // note-off comes 47 ticks after its note-on and the next note-on 49 ticks later: 47 + 49 = 96.
  const Bytes eighths = {0,  0x90, 60, 64, 47, 0x80, 60, 64, 49, 0x90, 60, 64, 47, 0x80, 60, 64,
                         49, 0x90, 60, 64, 47, 0x80, 60, 64, 49, 0x90, 60, 64, 47, 0x80, 60, 64};
  const Bytes file = BuildMidiFile(studio, 0, 0);
  EXPECT_EQ(file, Join({Head(1), TrackChunk(0, eighths)}));
  EXPECT_EQ(MidiCsv(file),
            "0, 0, Header, 1, 2, 96\n1, 0, Start_track\n1, 0, Tempo, 250000\n1, 0, End_track\n"
            "2, 0, Start_track\n2, 0, Channel_prefix, 0\n"
            "2, 0, Note_on_c, 0, 60, 64\n2, 47, Note_off_c, 0, 60, 64\n"
            "2, 96, Note_on_c, 0, 60, 64\n2, 143, Note_off_c, 0, 60, 64\n"
            "2, 192, Note_on_c, 0, 60, 64\n2, 239, Note_off_c, 0, 60, 64\n"
            "2, 288, Note_on_c, 0, 60, 64\n2, 335, Note_off_c, 0, 60, 64\n"
            "2, 335, End_track\n0, 0, End_of_file\n");
}

TEST_F(MidiExportTest, EdgeCases) {
  // In the first case, half notes on steps 0 and 8 would overlap. The first note-off is moved to
  // 76 ticks, 20 before the next note-on at 96, and the second note lasts 191 ticks, written as
  // 0x81 0x3F (128 + 63).
  struct Case {
    const char* name;
    std::function<void(MidiExportTest&)> song;
    int first, last;
    Bytes expected;
  } cases[] = {
      {"overlapping notes end 20 ticks before the next",
       [](MidiExportTest& f) { f.NoteTrack(0, 0, 2, {0, 8}); }, 0, 0,
       Join({Head(1), TrackChunk(0, {0, 0x90, 60, 64, 76, 0x80, 60, 64, 20, 0x90, 60, 64, 0x81,
                                     0x3F, 0x80, 60, 64})})},
      {"an empty cell writes nothing for its bar",
       [](MidiExportTest& f) {
         // A 1/32 note lasts 12 ticks, so its note-off comes 11 ticks in. Bar 1 stays empty, so
         // the note-on of bar 2 lands at 768 ticks, a delta of 757 written as 0x85 0x75 (5 x 128 +
         // 117).
         f.NoteTrack(0, 0, 32, {0});
         f.studio.song.cell(2, 0) = 1;
       },
       0, 2,
       Join({Head(1), TrackChunk(0, {0, 0x90, 60, 64, 11, 0x80, 60, 64, 0x85, 0x75, 0x90, 60, 64,
                                     11, 0x80, 60, 64})})},
      {"two tracks of one channel each get its controllers",
       [](MidiExportTest& f) {
         // Track 1's controller 7 at 100 belongs to channel 2, so both MIDI tracks on that channel
         // write it at the start of their own chunks.
         f.NoteTrack(0, 2, 32, {0});
         f.EffectsTrack(1, 7, 100);
         f.NoteTrack(2, 2, 32, {0});
       },
       0, 0,
       Join({Head(2), TrackChunk(2, {0, 0xB2, 7, 100, 0, 0x92, 60, 64, 11, 0x82, 60, 64}),
             TrackChunk(2, {0, 0xB2, 7, 100, 0, 0x92, 60, 64, 11, 0x82, 60, 64})})},
      {"a program gives the name and the program change, and its volume and pan",
       [](MidiExportTest& f) {
         f.NoteTrack(0, 1, 32, {0});
         // Program 33 adds a name meta event of length 0 and the program change. Then come volume
         // 7 at the track's 100 and pan 10 at 64 for the track's pan 0.
         f.studio.song.track(0).effect = 33;
       },
       0, 0,
       Join({Head(1), TrackChunk(1, {0, 0xFF, 0x03, 0, 0, 0xC1, 33, 0, 0xB1, 7, 100, 0, 0xB1,
                                     10, 64, 0, 0x91, 60, 64, 11, 0x81, 60, 64})})},
      {"bars are written from the first selected one",
       [](MidiExportTest& f) {
         // Step 4 is 48 ticks into the bar, and since bar 3 is the first bar written, the note-on
         // has delta 48.
         f.NoteTrack(0, 0, 32, {4});
         f.studio.song.cell(0, 0) = 0;
         f.studio.song.cell(3, 0) = 1;
       },
       3, 3, Join({Head(1), TrackChunk(0, {48, 0x90, 60, 64, 11, 0x80, 60, 64})})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tracks 0 to 3 are reset before each case, so no case sees the tracks of the one before.
    for (int t = 0; t < 4; ++t) ResetTrack(studio, t);
    c.song(*this);
    const Bytes file = BuildMidiFile(studio, c.first, c.last);
    EXPECT_EQ(file, c.expected);
    // midicsv reads every file whole.
    const std::string csv = MidiCsv(file);
    EXPECT_NE(csv.find("End_of_file"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("Error"), std::string::npos) << csv;
  }
}

TEST_F(MidiExportTest, SongWithoutMidiTracksHasNothingToSave) {
  const std::string path = TempMidiPath("nothing.mid");
  // With no MIDI track playing, export returns 0, shows one message and creates no file.
  EXPECT_EQ(ExportMidiFile(studio, path, 0, 0), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, kMsgMidiNoData);
  EXPECT_EQ(user.Last().title, kMidiSaveTitle);
  EXPECT_FALSE(std::filesystem::exists(path));

  NoteTrack(0, 0, 8, {0});
  // Once a MIDI track is present, the failure comes from opening the file instead.
  EXPECT_EQ(ExportMidiFile(studio, "/nonexistent/folder/out.mid", 0, 0), 0);
  EXPECT_EQ(user.Last().text, "error opening file");
  EXPECT_EQ(user.Last().title, kMidiSaveErrorTitle);
}

// Note-ons of a file as (tick, note, velocity), all chunks together in time order.
std::vector<std::array<uint32_t, 3>> NoteOns(const Bytes& bytes) {
  // Messages are packed as status | data1 << 8 | data2 << 16. A note-on with velocity 0 is left
  // out because it ends a note.
  MidiFileData file;
  EXPECT_EQ(ParseMidiFile(bytes.data(), bytes.size(), file), "");
  std::vector<std::array<uint32_t, 3>> ons;
  for (const auto& events : file.tracks)
    for (const MidiFileEvent& e : events)
      if ((e.message & 0xF0) == 0x90 && (e.message >> 16) != 0)
        ons.push_back({e.tick, (e.message >> 8) & 0x7F, e.message >> 16});
  // Sorting the (tick, note, velocity) triples makes the result independent of chunk order.
  std::sort(ons.begin(), ons.end());
  return ons;
}

TEST_F(MidiExportTest, RoundTripPlaysTheSameNotes) {
  Song& song = studio.song;
  MidiTrack(0, 0, 255, 16);
  EffectsTrack(1, effect::kNoteVelocity, 127);
  SetEnvelopeAt(song, 1, 0, 0, 100);
  SetEnvelopeAt(song, 1, 0, 6, 80);
  SetEnvelopeAt(song, 1, 1, 2, 90);
  for (auto [bar, row, step] :
       {std::array{0, 12, 0}, {0, 14, 6}, {0, 19, 6}, {1, 5, 2}, std::array{1, 24, 30}})
    Note(0, bar, row, step);
  RecomputeSequenceLength(studio, 0);
  RecomputeSequenceLength(studio, 1);
  // Cells 1 and 2 play note bars 0 and 1. Bars 0 and 3 hold three notes each, bars 1 and 4 two
  // each, and bar 2 only the drum note of track 6: 11 note-ons in all.
  song.cell(0, 0) = 1;
  song.cell(1, 0) = 2;
  song.cell(3, 0) = 1;
  song.cell(4, 0) = 2;
  MidiTrack(6, 9, 0, 32);
  Note(6, 0, 12, 8);
  song.cell(2, 6) = 1;

  const Bytes exported = BuildMidiFile(studio, 0, 4);
  const std::string path = TempMidiPath("round_trip.mid");
  WriteBytes(path, exported);
  SaveSeed("round_trip.mid", exported);
  ScriptedUser otherUser;
  Studio other(otherUser);
  // The importing studio's default controllers are cleared as well, since the fixture's
  // constructor clears only its own.
  for (MidiChannelSettings& ch : MidiOf(other).channels) ch.defaultControllers.fill(kNoValue);
  ASSERT_EQ(ImportMidiFile(other, path), 1);
  std::filesystem::remove(path);
  EXPECT_TRUE(otherUser.messages.empty());
  // All of the imported bars are exported again and must give the same note-ons, tick for tick.
  const Bytes again = BuildMidiFile(other, 0, other.song.barCount() - 1);
  const auto ons = NoteOns(exported);
  ASSERT_EQ(ons.size(), 11u);
  EXPECT_EQ(NoteOns(again), ons);
}

TEST_F(MidiExportTest, CommandLineImportsAndExports) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_midi_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string cli = "KORVELLA_CONFIG=" + (dir / "k.ini").string() + " " + KORVELLA_CLI;
  const std::string bad = (dir / "bad.mid").string(), good = (dir / "good.mid").string();
  const std::string song = (dir / "song.trk").string(), out = (dir / "out.mid").string();
  // A header tag other than MThd is refused by the reader.
  WriteBytes(bad, {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
  Chunk melody;
  // The last note starts in bar 99 (0-based), so the song is 100 bars long.
  melody.Note(0, 0, 60, 48).Note(96, 0, 64, 48).Note(99 * 384, 0, 67, 48);
  WriteBytes(good, MidiFile(0, 96, {melody}));
  int status = 0;

  // The reader's message is printed with a prefix, the exit status is 1, and no song is written.
  std::string text = RunShell(cli + " import-midi " + bad + " " + song + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text, "load midi file: Invalid Header String\n");
  EXPECT_FALSE(std::filesystem::exists(song));

  // A long file is imported without asking.
  text = RunShell(cli + " import-midi " + good + " " + song + " 2>&1", &status);
  EXPECT_EQ(status, 0) << text;
  ASSERT_TRUE(std::filesystem::exists(song));

  // --bars 1-1 exports the first bar only, so the bar-99 note is dropped. Two note-ons remain, the
  // second at tick 96 with note 64.
  text = RunShell(cli + " export-midi " + song + " " + out + " --bars 1-1 2>&1", &status);
  EXPECT_EQ(status, 0) << text;
  std::ifstream in(out, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto ons = NoteOns(bytes);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[1][0], 96u);
  EXPECT_EQ(ons[1][1], 64u);

  // An empty song exported from the command line fails with status 1 and the no-data message.
  NewSong(studio, 1);
  studio.song.path = (dir / "empty.trk").string();
  ASSERT_TRUE(WriteSong(studio, 0));
  text = RunShell(cli + " export-midi " + studio.song.path + " " + out + " 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text, "Save Midi file: No data to save\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv::test
