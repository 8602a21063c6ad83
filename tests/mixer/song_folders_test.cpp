// Songs and the folders of their samples: the demo song saved into another folder still finds its
// samples and sounds the same there; a song whose sample is missing opens with the track kept
// silent and marked, plays and exports the other tracks, and is reported by the command line;
// the audio file dialog starts at the track's current file.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "audio/wav_export.h"
#include "audio/wav_file.h"
#include "mixer_fixture.h"
#include "song/song_file.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = KORVELLA_DEMO_SONG;

class SongFoldersTest : public MixerTest {
 protected:
  // The bars 1..4 of a song as export writes them, from a studio of its own.
  std::string ExportFresh(const std::string& song, const std::string& out,
                          const std::function<void(Studio&)>& change = {}) {
    ScriptedUser u;
    Studio s{u};
    InstallSampleHooks(s);
    EXPECT_EQ(LoadSong(s, song), 1) << song;
    if (change) change(s);
    s.song.firstSelectedBar = 0;
    s.song.lastSelectedBar = 3;
    EXPECT_EQ(ExportWav(s, out), 1);
    FreeAllSlots(s);
    return ReadAll(out);
  }

  // The demo song and its samples copied into `folder`, without the sample `leaveOut`.
  std::string CopyDemo(const std::string& folder, const std::string& leaveOut = "") {
    fs::create_directories(Path(folder));
    for (const auto& entry : fs::directory_iterator(kDemo.parent_path()))
      if (entry.path().filename() != leaveOut)
        fs::copy_file(entry.path(), Path(folder) / entry.path().filename());
    return (fs::path(Path(folder)) / "demo.trk").string();
  }

  int TrackOf(const Song& song, const char* name) {
    for (int t = 0; t < kMaxTracks; ++t)
      if (IsAudioFileTrack(song, t) && FileNamePart(song.track(t).fileName) == name) return t;
    return -1;
  }

  int Run(const std::string& arguments, std::string* err) {
    const std::string errFile = Path("stderr.txt");
    const std::string command = std::string("KORVELLA_CONFIG=") + Path("none.ini") + " '" +
                                KORVELLA_CLI + "' " + arguments + " > /dev/null 2> '" + errFile +
                                "'";
    const int status = std::system(command.c_str());
    *err = ReadAll(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(SongFoldersTest, SavedIntoAnotherFolderTheSongFindsItsSamplesAndSoundsTheSame) {
  const std::string original = ExportFresh(kDemo.string(), Path("original.wav"));
  ASSERT_GT(original.size(), 44u);
  ASSERT_EQ(LoadSong(studio, kDemo.string()), 1);
  fs::create_directories(Path("elsewhere"));
  const std::string moved = Path("elsewhere/moved.trk");
  user.ChooseFile(moved);
  ASSERT_EQ(SaveSongAs(studio), 1);
  // The bare names became the full paths of the demo's samples.
  const int kick = TrackOf(studio.song, "kick.wav");
  ASSERT_GE(kick, 0);
  EXPECT_EQ(fs::path(studio.song.track(kick).fileName), kDemo.parent_path() / "kick.wav");
  EXPECT_TRUE(ExportFresh(moved, Path("moved.wav")) == original);
}

TEST_F(SongFoldersTest, MissingSampleKeepsTheTrackSilentUntilItIsPointedElsewhere) {
  const std::string song = CopyDemo("missing", "snare.wav");
  ScriptedUser u;
  Studio stored{u};
  stored.measureSamplesOnLoad = false;
  ASSERT_EQ(LoadSong(stored, kDemo.string()), 1);

  ASSERT_EQ(LoadSong(studio, song), 1);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text,
            kMsgSamplesNotFound + (fs::path(Path("missing")) / "snare.wav").string());
  const int snare = TrackOf(studio.song, "snare.wav");
  ASSERT_GE(snare, 0);
  EXPECT_EQ(studio.song.sampleMissing[snare], 1);
  EXPECT_EQ(std::count(studio.song.sampleMissing.begin(), studio.song.sampleMissing.end(), 1), 1);
  // The track is as the file stores it: nothing changes until the song is saved.
  EXPECT_EQ(std::memcmp(&studio.song.track(snare), &stored.song.track(snare), sizeof(TrackRecord)),
            0);
  EXPECT_FALSE(studio.song.modified);

  // It plays the other tracks.
  const std::string without = ExportFresh(kDemo.string(), Path("without.wav"),
                                          [&](Studio& s) { s.song.track(snare).active = 0; });
  EXPECT_TRUE(ExportFresh(song, Path("missing.wav")) == without);

  // The audio file dialog starts at a track's file where it was found, and choosing the file
  // again makes the missing track sound.
  const int kick = TrackOf(studio.song, "kick.wav");
  user.ChooseFile("");
  ChangeTrackKind(studio, kick, kTypeAudioFile);
  EXPECT_EQ(user.dialogs.back().initialFile, (fs::path(Path("missing")) / "kick.wav").string());
  user.ChooseFile((kDemo.parent_path() / "snare.wav").string());
  ChangeTrackKind(studio, snare, kTypeAudioFile);
  EXPECT_EQ(studio.song.sampleMissing[snare], 0);
  EXPECT_GT(float{studio.song.track(snare).rawLength}, 0.0f);
}

TEST_F(SongFoldersTest, CommandLineReportsMissingSamplesAndRendersTheRest) {
  const std::string song = CopyDemo("cli", "snare.wav");
  std::string err;
  EXPECT_EQ(Run("info '" + song + "'", &err), 0);
  EXPECT_NE(err.find(kMsgSamplesNotFound), std::string::npos) << err;
  EXPECT_NE(err.find("snare.wav"), std::string::npos) << err;
  EXPECT_EQ(Run("export '" + song + "' '" + Path("cli.wav") + "' --bars 1-4", &err), 0);
  EXPECT_NE(err.find("snare.wav"), std::string::npos) << err;
  ASSERT_EQ(LoadSong(studio, kDemo.string()), 1);
  const int snare = TrackOf(studio.song, "snare.wav");
  const std::string without = ExportFresh(kDemo.string(), Path("without.wav"),
                                          [&](Studio& s) { s.song.track(snare).active = 0; });
  EXPECT_TRUE(ReadAll(Path("cli.wav")) == without);
}

}  // namespace
}  // namespace kv::test
