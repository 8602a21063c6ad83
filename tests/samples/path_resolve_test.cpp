/*
 * Checks how sample names stored in a song are classified and found on this machine.
 * IsAbsoluteStoredName and FolderOf accept both separators and drive letters, and
 * AbsoluteStoredName joins a relative name onto a folder. ResolveStoredPath tries the name as
 * given, then the name relative to the song's folder, then a Windows name without its drive.
 * Failing those, it matches the bare file name without regard to case, first in the song's folder
 * and then in each search folder. The studio test shows MeasureTrackSample resolving names this
 * way while leaving the stored names untouched.
 */
#include "song/path_resolve.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/sample_state.h"
#include "platform/scripted_user.h"
#include "samples/wav_writer.h"
#include "song/song_model.h"

namespace kv {
namespace {

using namespace kv::test;

// Turns a POSIX path into backslash form, so a Windows-style name can be fed in that still maps
// back onto a real file here.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(PathResolve, TellsAbsoluteNamesAndFolders) {
  // A drive letter makes a name absolute even with no separator ("c:k.wav"), but a digit before
  // the colon does not. A name without a separator has an empty folder, and a file at the root has
  // the folder "/".
  struct {
    const char* name;
    bool absolute;
    const char* folder;
  } cases[] = {{"/a/b.wav", true, "/a"},
               {"/b.wav", true, "/"},
               {"C:\\Loops\\K.wav", true, "C:\\Loops"},
               {"c:k.wav", true, ""},
               {"\\x\\k.wav", true, "\\x"},
               {"kick.wav", false, ""},
               {"Loops/k.wav", false, "Loops"},
               {"1:k.wav", false, ""},
               {"", false, ""}};
  for (auto c : cases) {
    EXPECT_EQ(IsAbsoluteStoredName(c.name), c.absolute) << c.name;
    EXPECT_EQ(FolderOf(c.name), c.folder) << c.name;
  }
  // A relative name is joined onto the folder with '/', while an absolute Windows name comes back
  // unchanged.
  EXPECT_EQ(AbsoluteStoredName("k.wav", "/songs"), "/songs/k.wav");
  EXPECT_EQ(AbsoluteStoredName("C:\\k.wav", "/songs"), "C:\\k.wav");
}

TEST(PathResolve, FindsStoredNamesFromOtherMachines) {
  TempFolder dir;
  const std::string songs = dir / "songs", samples = dir / "samples";
  WriteBytes(dir / "songs/kick.wav", "k");
  WriteBytes(dir / "songs/Loops/Hat.wav", "h");
  WriteBytes(dir / "samples/Snare.Wav", "s");
  // A second kick.wav in the sample folder shows that the song's folder is searched first.
  WriteBytes(dir / "samples/kick.wav", "other kick");
  // This makes "a.wav" a directory, used below to show that a folder never counts as a found file.
  WriteBytes(dir / "songs/a.wav/keep", "a folder is not a file");
  const std::vector<std::string> search = {samples};

  // A name that already exists as given is returned as is, and the song folder is ignored.
  EXPECT_EQ(ResolveStoredPath(dir / "songs/kick.wav", "/nowhere", search), dir / "songs/kick.wav");
  EXPECT_EQ(ResolveStoredPath("Loops\\Hat.wav", songs, search), dir / "songs/Loops/Hat.wav");
  EXPECT_EQ(ResolveStoredPath("Loops/Hat.wav", songs, search), dir / "songs/Loops/Hat.wav");
  // A Windows path that exists here once its drive is dropped and its separators turned.
  EXPECT_EQ(ResolveStoredPath("D:" + Backslashed(dir / "samples/Snare.Wav"), songs, search),
            dir / "samples/Snare.Wav");
  // Otherwise its file name, in any case: the song's folder first, then the sample folder.
  EXPECT_EQ(ResolveStoredPath("C:\\Loops\\KICK.WAV", songs, search), dir / "songs/kick.wav");
  // The song's folder has no snare, so the case-insensitive match falls through to the sample
  // folder's "Snare.Wav".
  EXPECT_EQ(ResolveStoredPath("C:\\Loops\\snare.wav", songs, search), dir / "samples/Snare.Wav");
  EXPECT_EQ(ResolveStoredPath("/old/disk/snare.WAV", songs, search), dir / "samples/Snare.Wav");
  EXPECT_EQ(ResolveStoredPath("C:\\Loops\\clap.wav", songs, search), "");
  // With no search folders, the only candidate is the directory songs/a.wav, so nothing resolves.
  EXPECT_EQ(ResolveStoredPath("C:\\a.wav", songs, {}), "");  // a folder of that name is no file
  EXPECT_EQ(ResolveStoredPath("", songs, search), "");
}

TEST(PathResolve, TracksOpenWindowsSamplesBesideTheSong) {
  TempFolder dir;
  ScriptedUser user;
  Studio studio(user);
  NewSong(studio, 1);
  studio.song.path = dir / "songs/My Song.trk";
  Samples(studio).lastSampleFolder = dir / "library";
  WriteBytes(dir / "songs/loop.wav", Wav(1, 44100, 16, Pcm16({1, 2})));
  WriteBytes(dir / "library/Bass.wav", Wav(1, 44100, 16, Pcm16({1, 2})));
  ASSERT_TRUE(SetTrackFileName(studio, 0, "C:\\Samples\\LOOP.WAV"));
  // Bass.wav exists only in the folder set as lastSampleFolder, so that folder is searched too.
  ASSERT_TRUE(SetTrackFileName(studio, 1, "E:\\Bass.wav"));
  ASSERT_TRUE(SetTrackFileName(studio, 2, "C:\\Samples\\gone.wav"));
  EXPECT_EQ(MeasureTrackSample(studio, 0), kWavOk);
  EXPECT_EQ(MeasureTrackSample(studio, 1), kWavOk);
  EXPECT_EQ(MeasureTrackSample(studio, 2), kWavFailed);
  // Only the unresolved sample raises a message, and the message uses its stored name.
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.Last().text, "C:\\Samples\\gone.wav");  // named as the song stores it
  // The stored names stay as they were.
  EXPECT_STREQ(studio.song.track(0).fileName, "C:\\Samples\\LOOP.WAV");
}

}  // namespace
}  // namespace kv
