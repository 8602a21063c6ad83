// Reading older file versions: where each layout's bytes land, the upgrades applied to them and
// the loop editor instance's view of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/scripted_user.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/song_upgrade.h"
#include "song_test_files.h"

namespace kv {
namespace {

using test::ExpectedCell;
using test::ExpectedRow;
using test::ExpectedStep;

// Members are built in declaration order, so user must come before studio, which is built on it,
// and song binds to studio.song. SetUp turns off sample measuring on load and starts each test
// from a new song.
struct SongVersionTest : ::testing::Test {
  ScriptedUser user;
  Studio studio{user};
  Song& song = studio.song;
  test::ScratchFolder folder;
  void SetUp() override {
    studio.measureSamplesOnLoad = false;
    NewSong(studio, 1);
  }
  // Writes the bytes under name in the scratch folder and loads that copy; the tests treat a
  // return of 1 as a good load. The name matters: the loop editor test passes a .tkl name.
  int Load(const test::Bytes& bytes, const std::string& name = "old.trk") {
    test::WriteBytes(folder / name, bytes);
    return LoadSong(studio, folder / name);
  }
};

struct OldLayoutTest : SongVersionTest, ::testing::WithParamInterface<int> {};

// Whatever version is written, the loaded header reads 210 with trackCount 128, so every older
// layout comes out in the current form after loading.
TEST_P(OldLayoutTest, BlocksLandWhereTheirVersionPutThem) {
  const int version = GetParam();
  ASSERT_EQ(Load(test::OldLayoutFile(version, 3)), 1);
  EXPECT_TRUE(user.messages.empty());
  EXPECT_EQ(song.header.version, 210);
  EXPECT_EQ(song.header.trackCount, 128);
  EXPECT_EQ(song.barCount(), version < 207 ? 4 : 3);  // older songs get their spare bar
  EXPECT_EQ(song.settings.tempo, 1350);
  EXPECT_EQ(song.settings.frequency, 2);
  EXPECT_EQ(song.settings.masterVolume, 200);
  EXPECT_EQ(song.settings.baseNote, 3);
  EXPECT_EQ(song.settings.keyType, 2);
  EXPECT_EQ(song.settings.loopStartBar, 0);  // only a loop editor instance takes them
  EXPECT_NE(song.settings.view4[0], 0x11);   // geometry stays the program's own

  EXPECT_TRUE(IsMidiTrack(song, 3));
  EXPECT_TRUE(IsMidiTrack(song, 7));
  EXPECT_FALSE(IsTrackUsed(song, 5));
  EXPECT_EQ(song.track(3).pan, -30);
  EXPECT_EQ(song.track(7).pan, 40);
  EXPECT_EQ(song.track(7).midiChannel, 7);
  // Files older than 206 go through the volume-halving upgrade, so this MIDI track reads 50 there
  // and 100 from 206 on.
  EXPECT_EQ(song.track(3).volume, version < 206 ? 50 : 100);

  // Before 110 there are no note bars on disk: the track's pattern is folded into row 12 of note
  // bar 0 (see LegacyPatternFold), other bars and unused tracks stay empty, and delay and sequence
  // length read differently from the newer layouts.
  if (version < 110) {
    EXPECT_EQ(song.noteBar(3, 0).rows[12], 0xA0000002u);  // steps 0, 1, 15 -> 0, 2, 30
    EXPECT_EQ(song.noteBar(3, 1).rows[12], 0u);
    EXPECT_EQ(song.noteBar(5, 0).rows[0], 0u);
    EXPECT_EQ(+song.track(3).delay, -25);
    EXPECT_EQ(song.track(3).sequenceLength, 0);
  } else {
    for (int t : {3, 7})
      for (int n = 0; n < kNoteBarsPerTrack; ++n)
        for (int r = 0; r < kPitchRows; ++r)
          ASSERT_EQ(song.noteBar(t, n).rows[r], ExpectedRow(t, n, r)) << t << " " << n << " " << r;
    EXPECT_EQ(+song.track(3).delay, 25);
    EXPECT_EQ(song.track(3).sequenceLength, 2);
  }

  // Envelope rows first appear on disk at 111; in older files every step stays at -1.
  for (int t : {3, 7})
    for (int row = 0; row < kEnvelopeRows; ++row)
      for (int s = 0; s < kEnvelopeRowSteps; ++s)
        ASSERT_EQ(song.envelopeRow(t, row)[s], version < 111 ? -1 : ExpectedStep(t, row, s))
            << t << " " << row << " " << s;

  // The three written bars carry markers for both tracks and 0 for unused track 5. Layouts before
  // 203 had a 129th cell per row, and its marker must survive at offset 128 of that bar's grid
  // row.
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(song.cell(b, 3), ExpectedCell(b, 3));
    EXPECT_EQ(song.cell(b, 7), ExpectedCell(b, 7));
    EXPECT_EQ(song.cell(b, 5), 0);
    if (version < 203) {
      EXPECT_EQ(song.grid[b * kGridStride + 128], test::kSpareCellMarker);
    }
  }
  // Bar 3 is never written, so its cell is 0 whether or not the spare bar was added.
  EXPECT_EQ(song.cell(3, 3), 0);
}

// The values sit on each side of the layout and upgrade boundaries that the checks branch on
// (110/111, 203, 206/207), with 210 as the current version.
INSTANTIATE_TEST_SUITE_P(Versions, OldLayoutTest,
                         ::testing::Values(100, 110, 111, 200, 201, 202, 203, 206, 209, 210));

// Each row of the upgrade table, applied to a song saved by this program and marked as older.
struct UpgradeCase {
  const char* name;
  int version;
  // make shapes the song before it is saved, and check inspects it after the patched file is
  // loaded again.
  std::function<void(Song&)> make;
  std::function<void(const Song&)> check;
};

// Effects tracks start from volume 40 and flags169 0, so upgrades that rewrite either field show
// up as a change.
void Effects(Song& song, int t, uint8_t effect) {
  TrackRecord& r = song.track(t);
  r.type = kTypeEffects;
  r.effect = effect;
  r.volume = 40;
  r.flags169 = 0;
}

void Midi(Song& song, int t) {
  song.track(t).type = kTypeMidi;
}
void Audio(Song& song, int t, const char* file) {
  // strcpy into the fixed fileName buffer, so each name used here must fit in it.
  std::strcpy(song.track(t).fileName, file);
}

const UpgradeCase kUpgrades[] = {
    {"ObsoleteEffectsBecomeLevelRuns", 203,
     [](Song& s) {
       TrackRecord& r = s.track(0);
       r.type = kTypeObsoleteEffects;
       r.sequenceLength = 2;
       for (auto [bar, value] : {std::pair{0, 1}, {4, 1}, {5, 1}, {7, 5}, {9, 127}, {10, 3}})
         s.cell(bar, 0) = static_cast<uint16_t>(value);
     },
     [](const Song& s) {
       // The check pins all 12 bars, including those with no old value, and expects envelopeMode 1
       // after the conversion.
       EXPECT_EQ(s.track(0).type, kTypeEffects);
       EXPECT_EQ(s.track(0).envelopeMode, 1);
       const uint16_t want[] = {256, 0, 127, 0, 256, 256, 0, 127, 0, 127, 0, 0};
       for (int b = 0; b < 12; ++b) EXPECT_EQ(s.cell(b, 0), want[b]) << "bar " << b;
     }},
    {"OldDelayShiftCode", 204, [](Song& s) { Effects(s, 0, 5); },
     [](const Song& s) { EXPECT_EQ(s.track(0).effect, 122); }},
    {"SourceVolumesHalved", 205,
     [](Song& s) {
       Midi(s, 0);
       // Integer halving: MIDI volume 201 becomes 100 and audio volume 90 becomes 45.
       s.track(0).volume = 201;
       Audio(s, 1, "/x/kick.wav");
       s.track(1).volume = 90;
       Effects(s, 2, 10);
     },
     [](const Song& s) {
       EXPECT_EQ(s.track(0).volume, 100);
       EXPECT_EQ(s.track(1).volume, 45);
     }},
    {"EffectsFullLevelAndDelayFlag", 207,
     [](Song& s) {
       // Both code-125 tracks come out with flags169 1, whether it was 3 or already 1, and track
       // 0's volume goes from 40 to 127.
       Effects(s, 0, 125);
       s.track(0).flags169 = 3;
       Effects(s, 1, 125);
       s.track(1).flags169 = 1;
     },
     [](const Song& s) {
       EXPECT_EQ(s.track(0).volume, 127);
       EXPECT_EQ(s.track(0).flags169, 1);
       EXPECT_EQ(s.track(1).flags169, 1);
     }},
    {"LevelScalesAndPitchEffects", 208,
     [](Song& s) {
       Audio(s, 0, "/x/loop.wav");
       Effects(s, 1, 7);
       s.cell(0, 1) = 200;
       s.cell(1, 1) = 129;
       s.cell(2, 1) = 127;
       Effects(s, 2, 12);
       Effects(s, 3, 8);
       Effects(s, 4, 121);
       s.cell(0, 4) = 200;
       s.track(5).type = kTypeCutoff;
       s.track(5).effect = 12;
       Midi(s, 6);
       Effects(s, 7, 7);
       s.cell(0, 7) = 200;
       Effects(s, 8, 12);
       Effects(s, 9, 121);
       s.cell(0, 9) = 200;
     },
     [](const Song& s) {
       EXPECT_EQ(s.cell(0, 1), 164);
       EXPECT_EQ(s.cell(1, 1), 128);
       EXPECT_EQ(s.cell(2, 1), 127);
       EXPECT_EQ(s.track(2).effect, 8);
       EXPECT_EQ(+s.track(2).pitch, -24 + 12);  // the 210 row follows
       EXPECT_EQ(+s.track(3).pitch, 24 + 12);
       EXPECT_EQ(s.cell(0, 4), 228);
       EXPECT_EQ(s.track(5).effect, 8);
       // Under a MIDI track the controller codes keep their meaning.
       EXPECT_EQ(s.cell(0, 7), 200);
       EXPECT_EQ(s.track(8).effect, 12);
       EXPECT_EQ(s.cell(0, 9), 228);
     }},
    {"ModulatorPitchRaisedAnOctave", 209,
     [](Song& s) {
       // Only code-8 effects after a sample track have their pitch raised; track 4 follows a MIDI
       // track and keeps 40.
       Audio(s, 0, "/x/loop.wav");
       Effects(s, 1, 8);
       s.track(1).pitch = 40;
       Effects(s, 2, 8);
       s.track(2).pitch = -30;
       Midi(s, 3);
       Effects(s, 4, 8);
       s.track(4).pitch = 40;
     },
     [](const Song& s) {
       EXPECT_EQ(+s.track(1).pitch, 48);
       EXPECT_EQ(+s.track(2).pitch, -18);
       EXPECT_EQ(+s.track(4).pitch, 40);
     }},
    {"NothingChangesAtTheCurrentVersion", 210,
     [](Song& s) {
       // At the current version no upgrade runs: the effect code, the volumes and the pitch load
       // exactly as saved.
       Effects(s, 0, 5);
       Midi(s, 1);
       s.track(1).volume = 120;
       Effects(s, 2, 8);
       s.track(2).pitch = 40;
     },
     [](const Song& s) {
       EXPECT_EQ(s.track(0).effect, 5);
       EXPECT_EQ(s.track(0).volume, 40);
       EXPECT_EQ(s.track(1).volume, 120);
       EXPECT_EQ(+s.track(2).pitch, 40);
     }},
};

// Each case starts a fresh 12-bar song, saves it, rewrites the header version and loads the
// patched bytes.
TEST_F(SongVersionTest, UpgradeTableRows) {
  for (const UpgradeCase& c : kUpgrades) {
    SCOPED_TRACE(c.name);
    NewSong(studio, 1);
    SetBarCount(studio, 12, 0);
    c.make(song);
    song.cell(11, 127) = 1;  // keeps all 12 bars in the file
    song.track(127).type = kTypeSection;
    ASSERT_TRUE(test::SaveAs(studio, folder / "up.trk"));
    test::Bytes bytes = test::ReadBytes(folder / "up.trk");
    // The version is stored low byte first at offsets 46 and 47.
    bytes[46] = static_cast<uint8_t>(c.version);
    bytes[47] = static_cast<uint8_t>(c.version >> 8);
    // Resetting before the load means check can only pass on what the file restored, not on state
    // left by make.
    NewSong(studio, 1);
    ASSERT_EQ(Load(bytes), 1);
    c.check(song);
  }
}

// Only names with a drive letter whose file exists in the song's folder take the spelling found on
// disk; KICKDRUM.WAV matches KickDrum.wav.
TEST_F(SongVersionTest, OldShortNamesTakeTheSpellingOnDisk) {
  test::WriteBytes(folder / "KickDrum.wav", {});
  Audio(song, 0, "C:\\LOOPS\\KICKDRUM.WAV");
  Audio(song, 1, "C:\\LOOPS\\SNARE.WAV");  // not in the song's folder
  Audio(song, 2, "/LOOPS/KICKDRUM.WAV");   // no drive letter: not an old name
  ASSERT_TRUE(test::SaveAs(studio, folder / "names.trk"));
  test::Bytes bytes = test::ReadBytes(folder / "names.trk");
  // Only the low byte changes: 210 and 209 share a high byte of 0, so byte 47 stays as saved.
  bytes[46] = 209;
  NewSong(studio, 1);
  ASSERT_EQ(Load(bytes), 1);
  EXPECT_STREQ(song.track(0).fileName, "C:\\LOOPS\\KickDrum.wav");
  EXPECT_STREQ(song.track(1).fileName, "C:\\LOOPS\\SNARE.WAV");
  EXPECT_STREQ(song.track(2).fileName, "/LOOPS/KICKDRUM.WAV");
}

TEST_F(SongVersionTest, LegacyPatternFold) {
  struct Case {
    uint16_t noteLength;
    uint8_t threeFour;
    uint32_t pattern;
    uint32_t row12;
  };
  // Pattern step k lands on step k·32/noteLength, or k·24/noteLength in three-four mode. For
  // example, noteLength 8 maps k = 2 to step 8, so 0xA0000000 becomes bits 31 and 23, giving
  // 0x80800000.
  const Case cases[] = {
      {4, 0, 0xF0000000u, 0x80808080u},  // quarter notes across 32 steps
      {4, 1, 0xF0000000u, 0x82082000u},  // 24 steps: every sixth
      {8, 0, 0xA0000000u, 0x80800000u},  // k = 0 and 2 of eight
      {33, 0, 0xFFFFFFFFu, 0u},          // no finer step than the bar: dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noteLength);
    ResetTrack(studio, 0);
    TrackRecord& r = song.track(0);
    r.noteLength = c.noteLength;
    r.threeFourMode = c.threeFour;
    r.legacyPattern = c.pattern;
    r.sequenceLength = 0;
    FoldLegacyPattern(song, 0);
    EXPECT_EQ(song.noteBar(0, 0).rows[12], c.row12);
    EXPECT_EQ(+r.legacyPattern, 0u);
  }
  ResetTrack(studio, 0);
  song.track(0).patternMode = 0;
  song.track(0).legacyPattern = 0xF0000000u;
  FoldLegacyPattern(song, 0);  // only pattern tracks fold
  EXPECT_EQ(+song.track(0).legacyPattern, 0xF0000000u);
}

// A file marked 206 goes through the pre-207 settling: the pattern track's flags169 becomes 1,
// track 1's sequence length runs to its last used note bar (bar 2 gives 3), and track 2's legacy
// pattern folds at noteLength 2 to steps 0 and 16.
TEST_F(SongVersionTest, Before207PlayModesAreSettled) {
  Midi(song, 0);
  song.track(0).noteLength = 8;
  song.track(0).flags169 = 0;  // pattern track
  Midi(song, 1);
  song.track(1).noteLength = 16;
  song.track(1).patternMode = 0;
  song.noteBar(1, 2).rows[5] = 1;
  Midi(song, 2);
  song.track(2).patternMode = 1;
  song.track(2).legacyPattern = 0xC0000000u;
  song.track(2).noteLength = 2;
  song.cell(0, 0) = 1;
  ASSERT_TRUE(test::SaveAs(studio, folder / "old.trk"));
  test::Bytes bytes = test::ReadBytes(folder / "old.trk");
  bytes[46] = 206;
  NewSong(studio, 1);
  ASSERT_EQ(Load(bytes), 1);
  EXPECT_EQ(song.barCount(), 3);
  EXPECT_EQ(song.track(0).flags169, 1);
  EXPECT_EQ(song.track(1).sequenceLength, 3);
  EXPECT_EQ(song.noteBar(2, 0).rows[12], 0x80008000u);
  EXPECT_EQ(song.track(2).sequenceLength, 1);
}

// Ten bars are kept in the file by cell (9, 2); the loop range 3..5 and the loopSelected flag are
// what a loop editor instance turns into its selection.
TEST_F(SongVersionTest, LoopEditorTakesItsSelection) {
  Midi(song, 2);
  Midi(song, 4);
  song.track(4).loopSelected = 1;
  SetBarCount(studio, 10, 0);
  song.cell(9, 2) = 1;
  song.settings.loopStartBar = 3;
  song.settings.loopEndBar = 5;
  song.settings.loopTracksOnly = 1;
  ASSERT_TRUE(test::SaveAs(studio, folder / "kick.tkl"));
  test::Bytes tkl = test::ReadBytes(folder / "kick.tkl");

  // Opened as a song: loaded untitled so that Save cannot overwrite it.
  NewSong(studio, 1);
  ASSERT_EQ(Load(tkl, "kick.tkl"), 1);
  EXPECT_EQ(song.path, "Untitled Song");
  EXPECT_EQ(song.title, "Untitled Song");
  EXPECT_EQ(song.firstSelectedBar, -1);
  EXPECT_EQ(song.trackSelected[4], 0);

  // The instance must be a loop editor before the load for the file to keep its path and skip the
  // recent-songs hook.
  studio.isLoopEditor = true;
  NewSong(studio, 1);
  std::vector<std::string> recent;
  studio.hooks.addRecentSong = [&](const std::string& p) { recent.push_back(p); };
  ASSERT_EQ(Load(tkl, "kick.tkl"), 1);
  EXPECT_EQ(song.path, folder / "kick.tkl");
  EXPECT_TRUE(recent.empty());
  EXPECT_TRUE(song.selectedTracksMode);
  EXPECT_EQ(song.trackSelected[4], 1);
  EXPECT_EQ(+song.track(4).loopSelected, 0);
  EXPECT_EQ(song.trackSelected[2], 0);
  // Loop bars 3 and 5 become selected bars 2 and 4, one lower.
  EXPECT_EQ(song.firstSelectedBar, 2);
  EXPECT_EQ(song.lastSelectedBar, 4);
  EXPECT_EQ(song.firstVisibleBar, 1);
}

}  // namespace
}  // namespace kv
