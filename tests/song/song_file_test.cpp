// Song files of the current version: round trips, trimming, every failure of loading and
// saving, and the Open / Save / Save As flows.
#include "song/song_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/scripted_user.h"
#include "song/song_model.h"
#include "song/song_reader.h"
#include "song/song_writer.h"
#include "song_test_files.h"

namespace kv {
namespace {

// This is the exact text every failed save must show, and it is compared whole.
constexpr const char* kWriteError =
    "There was an error saving the song.\n\nMake sure there is sufficient space on the "
    "destination disk and try again.\n\nThe song has not been saved.";

// Each test gets its own studio, reset to a new song by SetUp, and a scratch folder that is
// deleted afterwards; song refers into the studio, so it follows every load.
struct SongFileTest : ::testing::Test {
  ScriptedUser user;
  Studio studio{user};
  Song& song = studio.song;
  test::ScratchFolder folder;
  void SetUp() override { NewSong(studio, 1); }

  // A song with one track of every kind and data in every store.
  void MakeRichSong() {
    // Twenty bars leave room for the 17 filled below, and the set reserved byte lets the
    // load-then-save test show that reserved bytes are carried through.
    ASSERT_EQ(SetBarCount(studio, 20, 0), 1);
    song.header.reserved[5] = 0x42;
    song.settings.tempo = 1375;
    song.settings.keyType = 0;
    SetTrackFileName(studio, 0, "/samples/loop.wav");
    song.track(0).rawLength = 0.125f;
    song.track(0).pitch = -35;
    song.track(1).type = kTypeEffects;
    song.track(1).effect = 16;
    SetTrackFileName(studio, 2, "/samples/drums.set");
    song.track(2).isSet = 1;
    song.track(4).type = kTypeSection;
    song.track(5).type = kTypeMidi;
    song.track(5).midiChannel = 9;
    song.track(6).type = kTypeCutoff;
    song.track(127).type = kTypeAudioChannel;
    // Tracks 0, 2, 5 and 6 get one set row in each note bar at (n + t) % kPitchRows; the product
    // wraps in 32 bits, so bar 1 stores 0x00000002 and bar 2 stores 0x80000003.
    for (int t : {0, 2, 5, 6})
      for (int n = 0; n < kNoteBarsPerTrack; ++n)
        song.noteBar(t, n).rows[(n + t) % kPitchRows] = 0x80000001u * (n + 1);
    song.envelopeRow(1, 3)[7] = 99;
    song.envelopeRow(1, 15)[31] = -2;
    // Bars 0..16 are filled, so bar 16 is the last used one; track 0 gets 0 in every third bar,
    // track 1 counts up from 129, and track 127 holds kEndOfRun.
    for (int b = 0; b < 17; ++b) {
      song.cell(b, 0) = static_cast<uint16_t>(b % 3);
      song.cell(b, 1) = static_cast<uint16_t>(129 + b);
      song.cell(b, 127) = kEndOfRun;
    }
  }
};

TEST_F(SongFileTest, LoadThenSaveGivesTheSameBytes) {
  MakeRichSong();
  ASSERT_TRUE(test::SaveAs(studio, folder / "a.trk"));
  const test::Bytes a = test::ReadBytes(folder / "a.trk");
  // Header, settings, presence, then 7 present tracks of record, note bars, envelope, 18 cells.
  EXPECT_EQ(a.size(), 320u + 7 * (227 + 1600 + 512 + 2 * 18));
  EXPECT_EQ(a[44], 18);  // one empty bar kept after the last used one

  // A second studio with its own user loads the file, so nothing from the saved song can reach the
  // loaded one.
  ScriptedUser user2;
  Studio fresh{user2};
  NewSong(fresh, 1);
  ASSERT_EQ(LoadSong(fresh, folder / "a.trk"), 1);
  EXPECT_TRUE(user2.messages.empty());
  EXPECT_EQ(fresh.song.title, "a.trk");
  EXPECT_EQ(fresh.song.barCount(), 18);
  EXPECT_FALSE(fresh.song.modified);
  ASSERT_TRUE(test::SaveAs(fresh, folder / "b.trk"));
  // Saving the loaded song again must give identical bytes, including the reserved byte and the
  // trimmed bar count.
  EXPECT_EQ(test::ReadBytes(folder / "b.trk"), a);
}

TEST_F(SongFileTest, SavedBarCountIsTrimmed) {
  ASSERT_EQ(SetBarCount(studio, 40, 0), 1);
  // With no used track, only the 320 fixed bytes are written, whatever the bar count.
  ASSERT_TRUE(test::SaveAs(studio, folder / "empty.trk"));
  EXPECT_EQ(test::ReadBytes(folder / "empty.trk").size(), 320u);  // no used track

  song.track(3).type = kTypeMidi;
  song.cell(9, 3) = 1;
  // Bar 9 is the last used bar, so the file holds bars 0..9 plus one empty bar, 11 in all; the
  // song in memory keeps its 40.
  ASSERT_TRUE(test::SaveAs(studio, folder / "s.trk"));
  EXPECT_EQ(song.barCount(), 40);
  NewSong(studio, 1);
  ASSERT_EQ(LoadSong(studio, folder / "s.trk"), 1);
  EXPECT_EQ(song.barCount(), 11);
  EXPECT_EQ(song.cell(9, 3), 1);
}

TEST_F(SongFileTest, LoadTellsTheRestOfTheProgram) {
  song.track(2).type = kTypeMidi;
  ASSERT_TRUE(test::SaveAs(studio, folder / "h.trk"));
  std::vector<std::string> events;
  SongHooks& h = studio.hooks;
  // Only the call for all tracks, made with a negative index, is recorded; closes of single tracks
  // are ignored.
  h.closeTrackEditors = [&](int t) {
    if (t < 0) events.push_back("close all");
  };
  h.repaintTrack = [&](int t) { events.push_back("repaint " + std::to_string(t)); };
  h.updateCaption = [&] { events.push_back("caption"); };
  h.addRecentSong = [&](const std::string& p) { events.push_back("recent " + p); };
  h.addRecentDocument = [&](const std::string& p) { events.push_back("document " + p); };
  const std::string path = folder / "h.trk";
  ASSERT_EQ(LoadSong(studio, path), 1);
  // The editors are closed first, then come two full repaints, the caption, and both recent lists
  // with the full path.
  EXPECT_EQ(events, (std::vector<std::string>{"close all", "repaint -1", "repaint -1", "caption",
                                              "recent " + path, "document " + path}));
  // A song-preview instance keeps the recent-file list as it was.
  events.clear();
  studio.isPreview = true;
  ASSERT_EQ(LoadSong(studio, path), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "recent " + path), 0);
}

// A song that every failed load must leave alone.
void MarkSong(Studio& studio) {
  // Track 9 in MIDI use, a cell in bar 1 and a set path are three marks that a refused load must
  // not touch.
  studio.song.track(9).type = kTypeMidi;
  studio.song.cell(1, 9) = 4;
  studio.song.path = "/somewhere/mine.trk";
}

// Returns a valid version-210 file with patch copied over it starting at offset; offset plus the
// patch size must stay within the file.
test::Bytes HeaderWith(int offset, std::initializer_list<uint8_t> patch) {
  test::Bytes bytes = test::OldLayoutFile(210);
  std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
  return bytes;
}

// Returns the first count bytes of a valid version-210 file, used for files that end early.
test::Bytes FirstBytes(size_t count) {
  test::Bytes bytes = test::OldLayoutFile(210);
  bytes.resize(count);
  return bytes;
}

TEST_F(SongFileTest, RefusedFilesLeaveTheSongAsItWas) {
  struct Case {
    const char* file;
    test::Bytes bytes;
    std::string text;
    const char* title;
    Icon icon;
  };
  const std::string notASong = " as it's not recognised as a valid song.";
  // Header offsets: 46 is the version (211 is one above 210, as the error code shows), 44 is the
  // bar count (0x2711 = 10001, one more than SetBarCount accepts), and 42 is the track count (129
  // against 128); 20 bytes end inside the 48-byte header. Only the bar count case uses the Load
  // Song File title and Stop icon.
  const Case cases[] = {
      {"magic.trk", HeaderWith(11, {1}), "Can't load magic.trk" + notASong, "Open Song File",
       Icon::Information},
      {"new.trk", HeaderWith(46, {211, 0}),
       "Can't load new.trk as it's not recognised as a valid song (incorrect version). A more "
       "recent version of Korvella is required to open this song.\n[Error code 210/211]",
       "Open Song File", Icon::Information},
      {"long.trk", HeaderWith(44, {0x11, 0x27}), "Can't load long.trk (Not enough memory)",
       "Load Song File", Icon::Stop},
      {"wide.trk", HeaderWith(42, {129, 0}), "Can't load wide.trk" + notASong, "Open Song File",
       Icon::Information},
      {"short.trk", FirstBytes(20), "Can't load short.trk" + notASong, "Open Song File",
       Icon::Information},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The song is marked again before each case so that each case checks from the same state; the
    // expected two bars are the new song's default.
    MarkSong(studio);
    test::WriteBytes(folder / c.file, c.bytes);
    user.messages.clear();
    EXPECT_EQ(LoadSong(studio, folder / c.file), 0);
    // Each refused file gives exactly one message.
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.Last().text, c.text);
    EXPECT_EQ(user.Last().title, c.title);
    EXPECT_EQ(user.Last().icon, c.icon);
    EXPECT_EQ(song.path, "/somewhere/mine.trk");
    EXPECT_EQ(song.cell(1, 9), 4);
    EXPECT_EQ(song.barCount(), 2);
    EXPECT_TRUE(IsMidiTrack(song, 9));
  }
}

TEST_F(SongFileTest, UnreadableFilesGiveANewSong) {
  MarkSong(studio);
  EXPECT_EQ(LoadSong(studio, folder / "missing.trk"), 0);
  ASSERT_EQ(user.messages.size(), 1u);
  // For a file that cannot be opened, the message text is just the path and the studio drops to a
  // new untitled song.
  EXPECT_EQ(user.Last().text, folder / "missing.trk");
  EXPECT_EQ(user.Last().title, "Error Opening Song File");
  EXPECT_EQ(user.Last().icon, Icon::Information);
  EXPECT_EQ(song.path, "Untitled Song");
  EXPECT_FALSE(IsTrackUsed(song, 9));

  // An empty file becomes a new song that carries its name; saving it makes a whole file.
  MarkSong(studio);
  // messages is not cleared here, so its size staying at one shows the empty file raised no
  // message.
  test::WriteBytes(folder / "blank.trk", {});
  EXPECT_EQ(LoadSong(studio, folder / "blank.trk"), 0);
  EXPECT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(song.path, folder / "blank.trk");
  EXPECT_EQ(song.title, "blank.trk");
  EXPECT_FALSE(IsTrackUsed(song, 9));
  // Because a path is set, SaveSong writes without asking; the result is the 320 fixed bytes with
  // version 210 at offset 46 and 128 tracks at offset 42.
  EXPECT_EQ(SaveSong(studio), 1);
  test::Bytes saved = test::ReadBytes(folder / "blank.trk");
  ASSERT_EQ(saved.size(), 320u);
  EXPECT_EQ(saved[46], 210);
  EXPECT_EQ(saved[42], 128);

  // A sample that cannot be measured leaves its track as stored, marked missing.
  MarkSong(studio);
  SetTrackFileName(studio, 3, "/gone/kick.wav");
  song.track(3).rawLength = 2.5f;
  ASSERT_TRUE(test::SaveAs(studio, folder / "gone.trk"));
  int measured = 0;
  // The hook spoils rawLength and reports failure, and the comma expression returns false after
  // counting; the load must restore the stored 2.5 and flag the track as missing.
  studio.hooks.measureTrackSample = [&](int t) {
    song.track(t).rawLength = -1.0f;
    return ++measured, false;
  };
  EXPECT_EQ(LoadSong(studio, folder / "gone.trk"), 1);
  // Only track 3 has a sample file, so the hook runs once.
  EXPECT_EQ(measured, 1);
  EXPECT_TRUE(IsTrackUsed(song, 3));
  EXPECT_EQ(float{song.track(3).rawLength}, 2.5f);
  EXPECT_EQ(song.sampleMissing[3], 1);
  EXPECT_EQ(song.path, folder / "gone.trk");
}

TEST_F(SongFileTest, TruncatedFilesKeepWhatWasRead) {
  const test::Bytes whole = test::OldLayoutFile(210);
  // Track 3's records and note bars are whole; track 7's note bars stop after 10 rows.
  const size_t cut = 320 + 2 * 227 + 1600 + 40;
  test::WriteBytes(folder / "cut.trk", test::Bytes(whole.begin(), whole.begin() + cut));
  ASSERT_EQ(LoadSong(studio, folder / "cut.trk"), 1);
  EXPECT_EQ(song.track(7).pan, 40);
  EXPECT_EQ(song.noteBar(3, 15).rows[24], test::ExpectedRow(3, 15, 24));
  EXPECT_EQ(song.noteBar(7, 0).rows[9], test::ExpectedRow(7, 0, 9));
  EXPECT_EQ(song.noteBar(7, 0).rows[10], 0u);
  // Nothing past the cut is read: track 3's envelope keeps the new song's -1 and its cells stay 0.
  EXPECT_EQ(song.envelopeRow(3, 0)[0], -1);
  EXPECT_EQ(song.cell(0, 3), 0);

  // Every cut of every layout loads without reading or writing out of bounds.
  for (int version : {100, 150, 201, 210}) {
    const test::Bytes file = test::OldLayoutFile(version);
    // Every 97th length from 1 cuts through each part of each layout; reading goes through memory
    // with fmemopen, and the song must still have at least one bar.
    for (size_t size = 1; size < file.size(); size += 97) {
      test::Bytes cut(file.begin(), file.begin() + size);
      std::FILE* stream = fmemopen(cut.data(), cut.size(), "rb");
      ASSERT_NE(stream, nullptr);
      LoadSongFromStream(studio, folder / "cut.trk", stream);
      std::fclose(stream);
      ASSERT_GE(song.barCount(), 1);
    }
  }
}

// Loads `bytes` as a song file through memory.
void LoadBytes(Studio& studio, const std::string& path, test::Bytes bytes) {
  std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(stream, nullptr);
  LoadSongFromStream(studio, path, stream);
  std::fclose(stream);
}

TEST_F(SongFileTest, TruncatedFileNeverMixesInTheSongOpenBefore) {
  // A file cut anywhere gives the same song whether a rich song or a new one was open.
  ScriptedUser otherUser;
  Studio fresh(otherUser);
  for (int version : {100, 201, 210}) {
    const test::Bytes file = test::OldLayoutFile(version);
    // Sizes start at the end of the 48-byte header and step by 211, so cuts land in records, rows,
    // envelopes and cells.
    for (size_t size = 48; size < file.size(); size += 211) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", " << size << " bytes");
      const test::Bytes cut(file.begin(), file.begin() + size);
      NewSong(fresh, 1);
      LoadBytes(fresh, folder / "cut.trk", cut);
      NewSong(studio, 1);
      // The rich song with track 7 set to pan 99 means anything the load left unwritten would
      // differ from the fresh copy.
      MakeRichSong();
      song.track(7).type = kTypeMidi;
      song.track(7).pan = 99;
      LoadBytes(studio, folder / "cut.trk", cut);

      const Song& a = fresh.song;
      ASSERT_EQ(song.barCount(), a.barCount());
      EXPECT_EQ(song.settings.tempo, a.settings.tempo);
      EXPECT_EQ(song.settings.masterVolume, a.settings.masterVolume);
      for (int t = 0; t < kMaxTracks; ++t) {
        ASSERT_EQ(std::memcmp(&song.track(t), &a.track(t), sizeof(TrackRecord)), 0) << t;
        for (int n = 0; n < kNoteBarsPerTrack; ++n)
          ASSERT_EQ(std::memcmp(&song.noteBar(t, n), &a.noteBar(t, n), sizeof(NoteBar)), 0) << t;
        // The envelope is compared as one block from row 0, which requires a track's rows to lie
        // back to back.
        ASSERT_EQ(std::memcmp(song.envelopeRow(t, 0), a.envelopeRow(t, 0),
                              kEnvelopeRows * kEnvelopeRowSteps),
                  0)
            << t;
        for (int b = 0; b < song.barCount(); ++b) ASSERT_EQ(song.cell(b, t), a.cell(b, t)) << t;
      }
    }
  }
}

TEST_F(SongFileTest, SettingsOutsideTheStudiosRangeAreBroughtIntoIt) {
  struct SettingsCase {
    const char* name;
    int offset;  // in the settings block
    uint16_t stored;
    uint16_t SongSettings::*field;
    uint16_t loaded;
  };
  // Tempos go to the nearer of 600 and 4800, and a master level above 255 becomes 255; frequency
  // 9, base note 40 and key type 7 become 3, 0 and 1 rather than the nearest valid value. Values
  // in range are kept as they are.
  const SettingsCase cases[] = {
      {"tempo 0.1 bpm", 68, 1, &SongSettings::tempo, 600},
      {"tempo 0", 68, 0, &SongSettings::tempo, 600},
      {"tempo 59.9 bpm", 68, 599, &SongSettings::tempo, 600},
      {"tempo 6553.5 bpm", 68, 65535, &SongSettings::tempo, 4800},
      {"tempo 137.5 bpm", 68, 1375, &SongSettings::tempo, 1375},
      {"frequency 9", 70, 9, &SongSettings::frequency, 3},
      {"frequency 4", 70, 4, &SongSettings::frequency, 4},
      {"master level 1000", 72, 1000, &SongSettings::masterVolume, 255},
      {"master level 254", 72, 254, &SongSettings::masterVolume, 254},
      {"base note 40", 76, 40, &SongSettings::baseNote, 0},
      {"key type 7", 78, 7, &SongSettings::keyType, 1},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::Bytes bytes = test::OldLayoutFile(210);
    // Settings start right after the 48-byte header and are stored low byte first.
    bytes[48 + c.offset] = static_cast<uint8_t>(c.stored);
    bytes[48 + c.offset + 1] = static_cast<uint8_t>(c.stored >> 8);
    user.messages.clear();
    LoadBytes(studio, folder / "odd.trk", bytes);
    // Bringing settings into range raises no message.
    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(song.settings.*c.field, c.loaded);
    // A bar never needs more than the studio's own slowest tempo at its highest rate.
    EXPECT_LE(song.settings.tempo, 4800);
    EXPECT_GE(song.settings.tempo, 600);
  }
}

TEST_F(SongFileTest, FailedSaveKeepsThePreviousFile) {
  song.track(2).type = kTypeMidi;
  ASSERT_TRUE(test::SaveAs(studio, folder / "good.trk"));
  // Mode 0640 lets the final successful save show that a replaced file keeps its permissions.
  ASSERT_EQ(chmod((folder / "good.trk").c_str(), 0640), 0);
  const test::Bytes good = test::ReadBytes(folder / "good.trk");
  song.track(5).type = kTypeMidi;
  song.modified = true;

  struct Failure {
    const char* what;
    int failingWrite;  // 0: every write succeeds
    bool flushFails;
  };
  for (Failure f : {Failure{"first write", 1, false}, Failure{"track record", 5, false},
                    Failure{"flush", 0, true}}) {
    SCOPED_TRACE(f.what);
    SongWriteOps ops = DiskWriteOps();
    int writes = 0;
    // The chosen call returns half the size without writing anything; every other call goes to the
    // real writer kept in disk.
    ops.write = [&, disk = ops.write](std::FILE* file, const void* data, size_t size) {
      return ++writes == f.failingWrite ? size / 2 : disk(file, data, size);
    };
    if (f.flushFails) ops.flush = [](std::FILE*) { return false; };
    user.messages.clear();
    // Each failure must show one Stop message, keep the song modified, leave good.trk unchanged
    // byte for byte, and leave no temporary file behind.
    EXPECT_FALSE(WriteSongWith(studio, 0, ops));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.Last().text, kWriteError);
    EXPECT_EQ(user.Last().title, "File Error");
    EXPECT_EQ(user.Last().icon, Icon::Stop);
    EXPECT_TRUE(song.modified);
    EXPECT_EQ(test::ReadBytes(folder / "good.trk"), good);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"good.trk"});
  }

  // A folder that cannot take a file at all.
  song.path = "/proc/korvella-none/song.trk";
  user.messages.clear();
  EXPECT_FALSE(WriteSong(studio, 0));
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().title, "File Error");
  EXPECT_TRUE(song.modified);

  // A save that succeeds replaces the file in place, with its permissions.
  std::vector<std::string> recent;
  studio.hooks.addRecentSong = [&](const std::string& p) { recent.push_back(p); };
  ASSERT_TRUE(test::SaveAs(studio, folder / "good.trk"));
  EXPECT_FALSE(song.modified);
  EXPECT_EQ(recent, std::vector<std::string>{folder / "good.trk"});
  // Track 5 was made MIDI after the first save, so the bytes differ, while the name and 0640 mode
  // stay the same.
  EXPECT_NE(test::ReadBytes(folder / "good.trk"), good);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"good.trk"});
  struct stat st {};
  ASSERT_EQ(stat((folder / "good.trk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SongFileTest, InterruptedSavesNeverBlockALaterOne) {
  // 150 saves killed part way left their temporaries behind, under the numbered names of earlier
  // versions and under random ones; files that only look alike belong to someone else.
  const test::Bytes partial(100, 0x11);
  for (int n = 0; n < 100; ++n)
    test::WriteBytes(folder / ("song.trk.saving" + std::to_string(n)), partial);
  for (int n = 0; n < 50; ++n)
    test::WriteBytes(folder / ("song.trk.saving" + std::string("Xy3") + std::to_string(100 + n)),
                     partial);
  const std::vector<std::string> others = {"other.trk.saving1", "song.trk.savings",
                                           "song.trk.saving12345678", "song.trkx.saving1"};
  for (const std::string& name : others) test::WriteBytes(folder / name, partial);

  song.track(2).type = kTypeMidi;
  ASSERT_TRUE(test::SaveAs(studio, folder / "song.trk"));
  std::vector<std::string> expected = others;
  expected.push_back("song.trk");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  // Afterwards only others and the new song.trk remain, and the saved song loads.
  EXPECT_EQ(names, expected);
  NewSong(studio, 1);
  ASSERT_EQ(LoadSong(studio, folder / "song.trk"), 1);
  EXPECT_EQ(song.track(2).type, kTypeMidi);
}

TEST_F(SongFileTest, WriteModes) {
  std::vector<std::string> recent;
  studio.hooks.addRecentSong = [&](const std::string& p) { recent.push_back(p); };
  bool copiedFirst = false;
  song.path = folder / "copy.trk";
  // Mode 1 runs this hook before writing: the reloaded song shows kick.wav, so the write saw the
  // renamed file.
  studio.hooks.copySongFiles = [&] {
    SetTrackFileName(studio, 0, "kick.wav");  // the copies are named without a folder
    copiedFirst = true;
    return true;
  };
  song.modified = true;
  ASSERT_TRUE(WriteSong(studio, 1));
  EXPECT_TRUE(copiedFirst);
  // Mode 1 clears the modified flag but adds nothing to the recent songs.
  EXPECT_FALSE(song.modified);
  EXPECT_TRUE(recent.empty());
  NewSong(studio, 1);
  ASSERT_EQ(LoadSong(studio, folder / "copy.trk"), 1);
  EXPECT_STREQ(song.track(0).fileName, "kick.wav");

  // Loop editor files leave the song's state alone.
  recent.clear();
  song.modified = true;
  song.path = folder / "loop.tkl";
  // Mode 2 writes the file but leaves the modified flag set and the recent list untouched.
  ASSERT_TRUE(WriteSong(studio, 2));
  EXPECT_TRUE(song.modified);
  EXPECT_TRUE(recent.empty());
}

TEST_F(SongFileTest, SaveOpenAndAskFlows) {
  // Untitled: Save asks for a name; cancelling saves nothing.
  EXPECT_EQ(SaveSong(studio), 0);
  ASSERT_EQ(user.dialogs.size(), 1u);
  EXPECT_EQ(user.dialogs[0].kind, 51);
  EXPECT_TRUE(user.dialogs[0].save);
  // With a file queued, the next SaveSong takes it, sets the path and title, and clears the
  // modified flag.
  user.ChooseFile(folder / "tune.trk");
  song.modified = true;
  EXPECT_EQ(SaveSong(studio), 1);
  EXPECT_EQ(song.path, folder / "tune.trk");
  EXPECT_EQ(song.title, "tune.trk");
  EXPECT_FALSE(song.modified);

  // A modified song: the prompt names it without its extension; No before Open clears the flag.
  song.track(1).type = kTypeMidi;
  ASSERT_TRUE(test::SaveAs(studio, folder / "other.trk"));
  song.modified = true;
  song.title = "tune.trk";
  // Answers are queued before OpenSong: No to the save prompt, then the file for the open dialog.
  user.Answer(kAnswerNo);
  user.ChooseFile(folder / "other.trk");
  OpenSong(studio);
  ASSERT_GE(user.messages.size(), 1u);
  // The prompt uses the title with .trk removed.
  EXPECT_EQ(user.messages[0].text,
            "tune has been modified but not saved, do you want to save the file now?");
  EXPECT_EQ(user.messages[0].title, "Warning");
  EXPECT_EQ(user.dialogs.back().kind, 50);
  EXPECT_EQ(song.path, folder / "other.trk");
  EXPECT_TRUE(IsMidiTrack(song, 1));

  // Cancel abandons the Open.
  song.modified = true;
  size_t dialogs = user.dialogs.size();
  user.Answer(kAnswerCancel);
  OpenSong(studio);
  // Cancel stops before any dialog, so the dialog count is unchanged and the song stays modified.
  EXPECT_EQ(user.dialogs.size(), dialogs);
  EXPECT_TRUE(song.modified);
}

}  // namespace
}  // namespace kv
