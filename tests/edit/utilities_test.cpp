// The Utilities menu's song-wide edits against hand-made songs, each with its undo; and the
// Copy Song Files command's two answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "edit/song_utilities.h"
#include "edit/undo.h"
#include "edit_fixture.h"
#include "sequences/sequence_store.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv {
namespace {

// kOff stands for the off cell, and Level(n) is n above kLevelCellBase, so Level(100) is
// kLevelCellBase + 100.
constexpr uint16_t kOff = kLevelOff;
constexpr uint16_t Level(int level) {
  return static_cast<uint16_t>(kLevelCellBase + level);
}

// A song with the hooks a utility calls counted.
struct UtilitySong {
  // Starts a new 8-bar song and counts mixer redraws and invalidated tracks through the hooks,
  // which ExpectUndoable then checks.
  UtilitySong() {
    NewSong(studio, 1);
    SetBarCount(studio, 8, 0);
    GetEditHooks(studio).redrawMixer = [this] { ++mixerRedraws; };
    GetEditHooks(studio).invalidateTrack = [this](int t) { invalidated.push_back(t); };
  }
  // Marks the track active with the given type and copies the file name, which snprintf truncates
  // to fit the field.
  TrackRecord& Make(int t, uint8_t type, const char* file = "") {
    TrackRecord& r = song.track(t);
    r.type = type;
    r.active = 1;
    std::snprintf(r.fileName, sizeof r.fileName, "%s", file);
    return r;
  }
  // Returns track t's cells for bars 0 to bars - 1.
  std::vector<uint16_t> Cells(int t, int bars) const {
    std::vector<uint16_t> out;
    for (int b = 0; b < bars; ++b) out.push_back(song.cell(b, t));
    return out;
  }
  // The utility changed the song, recorded one step named `name`, and Undo takes it back.
  void ExpectUndoable(const std::vector<uint8_t>& before, const char* name) {
    EXPECT_TRUE(song.modified);
    EXPECT_EQ(UndoName(studio), name);
    // Exactly one redraw per utility, so callers reset mixerRedraws between utilities.
    EXPECT_EQ(mixerRedraws, 1);
    EXPECT_FALSE(invalidated.empty());
    EXPECT_NE(test::SongBytes(song), before);
    Undo(studio);
    EXPECT_EQ(test::SongBytes(song), before);
  }

  ScriptedUser user;
  // Declaration order matters here: user must exist before studio takes it, and song binds to
  // studio.song after studio is built.
  Studio studio{user};
  Song& song = studio.song;
  int mixerRedraws = 0;
  std::vector<int> invalidated;
};

struct UtilityFixture : ::testing::Test, UtilitySong {};

TEST_F(UtilityFixture, TidyEffectLevels) {
  struct Case {
    const char* what;
    uint8_t type;
    bool envelope;
    uint8_t envelopeMode;
    std::vector<uint16_t> cells, tidied;
  };
  // The shared row holds a repeated level, a repeated off, an empty cell, and then a new level.
  const std::vector<uint16_t> row = {Level(100), Level(100), kOff, kOff, 0, Level(80)};
  // A cell repeating the previous value is cleared, so the second Level(100) becomes 0, except
  // under an envelope in mode 1, where it stays; the repeated kOff is cleared in every case, and
  // in the last case the 0 between two Level(5) cells does not stop the third from being cleared.
  const std::vector<Case> cases = {
      {"effects track without envelope",
       kTypeEffects,
       false,
       1,
       row,
       {Level(100), 0, kOff, 0, 0, Level(80)}},
      {"envelope restarting on level change",
       kTypeEffects,
       true,
       1,
       row,
       {Level(100), Level(100), kOff, 0, 0, Level(80)}},
      {"envelope in another mode",
       kTypeEffects,
       true,
       0,
       row,
       {Level(100), 0, kOff, 0, 0, Level(80)}},
      {"audio channel", kTypeAudioChannel, false, 0, {2, 2, 0, 2, 3, 3}, {2, 0, 0, 0, 3, 0}},
      {"an empty cell does not break the repeat",
       kTypeEffects,
       false,
       0,
       {Level(5), 0, Level(5), Level(6), 0, Level(5)},
       {Level(5), 0, 0, Level(6), 0, Level(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rebuilds the song and resets the redraw count that ExpectUndoable checks.
    NewSong(studio, 1);
    SetBarCount(studio, 8, 0);
    mixerRedraws = 0;
    Make(0, kTypeMidi);
    TrackRecord& r = Make(1, c.type);
    r.envelopeMode = c.envelopeMode;
    if (c.envelope) SetEnvelopeAt(song, 1, 0, 0, 90);
    for (size_t b = 0; b < c.cells.size(); ++b) song.cell(static_cast<int>(b), 1) = c.cells[b];
    // The MIDI track's cells 1 and 2 show that the tidy leaves tracks of other kinds alone.
    song.cell(0, 0) = 1;
    song.cell(1, 0) = 2;
    const auto before = test::SongBytes(song);
    TidyEffectLevels(studio);
    EXPECT_EQ(Cells(1, static_cast<int>(c.cells.size())), c.tidied);
    EXPECT_EQ(Cells(0, 3), (std::vector<uint16_t>{1, 2, 0}));  // other kinds untouched
    ExpectUndoable(before, "Effect Level Tidy");
  }
}

TEST_F(UtilityFixture, ReduceTrackLevelsAndRandomisePan) {
  // Each pair is a volume before and after; the results fit halving rounded up, so 127 gives 64, 1
  // stays 1, 100 gives 50 and 0 stays 0.
  const std::vector<std::pair<int, int>> volumes = {{127, 64}, {1, 1}, {0, 0}, {100, 50}};
  for (size_t i = 0; i < volumes.size(); ++i)
    Make(static_cast<int>(i), kTypeAudioFile, "a.wav").volume = volumes[i].first;
  Make(4, kTypeMidi).volume = 100;
  Make(5, kTypeEffects).volume = 100;
  auto before = test::SongBytes(song);
  ReduceTrackLevels(studio);
  for (size_t i = 0; i < volumes.size(); ++i)
    EXPECT_EQ(song.track(static_cast<int>(i)).volume, volumes[i].second) << volumes[i].first;
  // In this song the MIDI and effects tracks keep their volumes; only the audio-file tracks are
  // reduced.
  EXPECT_EQ(song.track(4).volume, 100);
  EXPECT_EQ(song.track(5).volume, 100);
  ExpectUndoable(before, "Track Levels");

  // The pans follow the generator: -127 + r * 256 / 32767, 127 at most.
  mixerRedraws = 0;
  song.modified = false;
  before = test::SongBytes(song);
  // `check` replays the same generator from the same seed; the first draw, 41, gives -127 + 41 *
  // 256 / 32767 = -127 for track 0, and seed must end where check did after five draws.
  uint32_t seed = 1, check = 1;
  RandomisePan(studio, seed);
  for (int t : {0, 1, 2, 3, 4}) {
    const int expected = std::min(127, -127 + NextRandom(check) * 256 / 32767);
    EXPECT_EQ(song.track(t).pan, expected) << t;
  }
  // The effects track's pan is left at 0.
  EXPECT_EQ(song.track(5).pan, 0);
  EXPECT_EQ(seed, check);
  ExpectUndoable(before, "Random Pan");
  uint32_t s = 1;
  EXPECT_EQ(NextRandom(s), 41);  // the classic rand() sequence from seed 1
  EXPECT_EQ(NextRandom(s), 18467);
}

// A set track with notes in pitch rows 3 and 12 becomes a section header, two audio tracks
// and a closing section; its effects track stays directly below the header.
struct SetSong : UtilitySong {
  SetSong() {
    folder = std::filesystem::temp_directory_path() / ("kv-set-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/kit.set")
        << "r0.wav\nr1.wav\nr2.wav\nlow.wav\n\n\n\n\n\n\n\n\nmid.wav\n";
    // The song's path lies in the folder holding kit.set, and removing that file is what makes the
    // missing-set case fail.
    song.path = folder + "/song.trk";
    song.title = "song.trk";
    TrackRecord& r = Make(0, kTypeAudioFile, "kit.set");
    r.isSet = 1;
    r.noteLength = 1;
    r.patternMode = 0;
    r.volume = 90;
    // The effects track holds a level in bar 0, which the conversion must keep directly below the
    // header.
    Make(1, kTypeEffects).effect = 7;
    song.cell(0, 1) = Level(50);
    Make(2, kTypeMidi);
  }
  ~SetSong() { std::filesystem::remove_all(folder); }
  std::string folder;
};

TEST(SetConvertTest, ConvertSetToTracks) {
  struct Case {
    const char* what;
    bool adjustPitch;
    uint32_t row3, row12;  // note bar 0
    uint16_t length3, length12;
    uint8_t pattern3;
  };
  // quarters has four bits set and eighths has eight, expected to give note lengths 4 and 8;
  // offbeat has one bit set, expected to give 16.
  const uint32_t quarters = 0x80808080u, eighths = 0x88888888u, offbeat = 0x20000000u;
  const std::vector<Case> cases = {
      {"quarter and eighth notes", false, quarters, eighths, 4, 8, 1},
      {"a note off the sixteenth grid", false, offbeat, quarters, 16, 4, 1},
      {"pitched rows stay notes", true, quarters, eighths, 4, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSong fresh;
    Song& s = fresh.song;
    // With the flag set, row 3's notes stay in row 3 of the new track and pattern mode stays 0;
    // without it, they land in row 12.
    s.track(0).noteWindowFlag = c.adjustPitch;
    s.noteBar(0, 0).rows[3] = c.row3;
    s.noteBar(0, 0).rows[12] = c.row12;
    s.noteBar(0, 0).rows[20] = quarters;  // row 20 names no sample: no track for it
    s.track(0).sequenceLength = 1;
    s.cell(0, 0) = 1;
    s.cell(1, 0) = 1;
    s.trackSelected[0] = 1;
    const auto before = test::SongBytes(s);
    // The second argument differs from the refusal cases' false; here, with true, the conversion
    // is expected to succeed.
    ASSERT_EQ(ConvertSetToTracks(fresh.studio, 0, true), 1);
    EXPECT_EQ(s.track(0).type, kTypeSection);
    EXPECT_FALSE(s.trackSelected[0]);
    EXPECT_EQ(s.track(1).type, kTypeEffects);
    EXPECT_EQ(s.cell(0, 1), Level(50));
    EXPECT_STREQ(s.track(2).fileName, "low.wav");
    EXPECT_STREQ(s.track(3).fileName, "mid.wav");
    EXPECT_EQ(s.track(4).type, kTypeSection);
    EXPECT_EQ(s.track(6).type, kTypeMidi) << "the tracks below move down by used rows + 1";
    for (int t : {2, 3}) {
      EXPECT_EQ(s.track(t).isSet, 0);
      EXPECT_EQ(s.track(t).volume, 90);
      // The new tracks take the set track's volume, its bar-1 cell and a cleared isSet.
      EXPECT_EQ(s.cell(1, t), 1);
    }
    EXPECT_EQ(int{s.track(2).noteLength}, c.length3);
    EXPECT_EQ(int{s.track(3).noteLength}, c.length12);
    EXPECT_EQ(s.track(2).patternMode, c.pattern3);
    EXPECT_EQ(s.noteBar(2, 0).rows[c.adjustPitch ? 3 : 12], c.row3);
    EXPECT_EQ(s.noteBar(3, 0).rows[12], c.row12);
    fresh.ExpectUndoable(before, "Set Convert");
  }
}

TEST(SetConvertTest, Refusals) {
  struct Case {
    const char* what;
    void (*prepare)(SetSong&);
    const char* message;
  };
  const Case cases[] = {
      {"no notes", [](SetSong&) {}, "Nothing to convert."},
      {"notes beyond the sequence only",
       [](SetSong& f) {
         // A note only in bar 3, past a one-bar sequence, counts as nothing to convert.
         f.song.noteBar(0, 3).rows[3] = 1u << 31;
         f.song.track(0).sequenceLength = 1;
       },
       "Nothing to convert."},
      {"set file missing",
       [](SetSong& f) {
         f.song.noteBar(0, 0).rows[3] = 1u << 31;
         std::filesystem::remove(f.folder + "/kit.set");
       },
       "Error opening percussion set"},
      {"no room",
       [](SetSong& f) {
         f.song.noteBar(0, 0).rows[3] = 1u << 31;
         // Filling every track from 3 onward leaves no room for the inserted tracks.
         for (int t = 3; t < kMaxTracks; ++t) f.Make(t, kTypeMidi);
       },
       "Not enough room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSong f;
    c.prepare(f);
    const auto before = test::SongBytes(f.song);
    EXPECT_EQ(ConvertSetToTracks(f.studio, 0, false), 0);
    // Each refusal shows a single stop message and leaves the song's bytes unchanged.
    ASSERT_EQ(f.user.messages.size(), 1u);
    EXPECT_EQ(f.user.Last().text, c.message);
    EXPECT_EQ(f.user.Last().title, "Korvella");
    EXPECT_EQ(f.user.Last().icon, Icon::Stop);
    EXPECT_EQ(test::SongBytes(f.song), before);
  }
}

// ---- Copy Song Files ----------------------------------------------------------------------------

TEST(CopySongCommandTest, BothAnswers) {
  SetSong f;
  Studio& studio = f.studio;
  Song& song = f.song;
  ScriptedUser& user = f.user;
  const std::string& folder = f.folder;
  std::ofstream(folder + "/loop.wav") << "L";
  std::filesystem::create_directories(folder + "/copy");
  // Track 3 names loop.wav by its full path, and WriteSong saves the song before the command runs.
  f.Make(3, kTypeAudioFile, (folder + "/loop.wav").c_str());
  ASSERT_TRUE(WriteSong(studio, 0));
  song.settings.tempo = 1000;  // an unsaved change survives either answer
  song.modified = true;
  const auto before = test::SongBytes(song);
  std::vector<std::string> recent;
  studio.hooks.addRecentSong = [&](const std::string& p) { recent.push_back(p); };

  struct Case {
    int answer;
    std::string path, title;
    std::string fileName;
    bool modified;
  };
  // No keeps the current path, title, modified flag and the track's full file name; Yes loads the
  // copy, which is unmodified and names loop.wav alone.
  const Case cases[] = {
      {kAnswerNo, folder + "/song.trk", "song.trk", folder + "/loop.wav", true},
      {kAnswerYes, folder + "/copy/c.trk", "c.trk", "loop.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case queues the destination file and the answer before running the command.
    user.ChooseFile(folder + "/copy/c.trk");
    user.Answer(c.answer);
    ASSERT_EQ(CopySongFilesCommand(studio), 1);
    EXPECT_EQ(user.Last().text, "Would you like to load the new copy of this song ?");
    EXPECT_EQ(user.Last().title, "Copy Song Files");
    EXPECT_EQ(song.path, c.path);
    EXPECT_EQ(song.title, c.title);
    EXPECT_EQ(song.modified, c.modified);
    EXPECT_EQ(song.settings.tempo, 1000);
    EXPECT_EQ(song.track(3).fileName, c.fileName);
    EXPECT_TRUE(std::filesystem::exists(folder + "/copy/kit.set"));
    // Neither answer leaves a step in the undo history.
    EXPECT_EQ(UndoName(studio), "") << "the save point is not left behind";
    if (c.answer == kAnswerNo) {
      EXPECT_EQ(test::SongBytes(song), before);
    }
  }
  // After both answers, the recent-songs hook has been called once, with the copy's path.
  EXPECT_EQ(recent, std::vector<std::string>{folder + "/copy/c.trk"});
}

}  // namespace
}  // namespace kv
