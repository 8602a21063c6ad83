// Copy Song Files: the copy list, renames, percussion sets rewritten with bare names, failures
// that change no source, and korvella-cli copy-song on the demo song.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/scripted_user.h"
#include "song/copy_song_files.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song_test_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::RunCli;

// Reads a whole file as a string, for comparing small text files.
std::string Text(const std::string& path) {
  test::Bytes b = test::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// Creates missing parent folders first, so cases can name files in subfolders.
void Put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  test::WriteBytes(path, test::Bytes(text.begin(), text.end()));
}

// Members are built in order: two scratch folders, then user before studio, which is built from
// it; the constructor then starts a new song.
struct CopyFixture : ::testing::Test {
  CopyFixture() { NewSong(studio, 1); }

  // An audio-file track playing `name` (a set when it ends in ".set").
  void Track(int t, const std::string& name) {
    // Writes the record directly: isSet comes from the name's extension and fileName is truncated
    // to its buffer.
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeAudioFile;
    r.active = 1;
    r.isSet = IsSetFileName(name.c_str()) ? 1 : 0;
    std::snprintf(r.fileName, sizeof r.fileName, "%s", name.c_str());
  }
  std::string Name(int t) const { return studio.song.track(t).fileName; }

  // Copies the song (saved as src/song.trk) to dest/copy.trk.
  bool Copy() {
    // Relative and Windows names are looked up from the song's folder, so the song is given a path
    // in src first; after the copy the tracks' fileName in this song holds the new names.
    studio.song.path = src / "song.trk";
    return WriteSongCopy(studio, dest / "copy.trk", {src.path, {}});
  }
  // Collects the text of each rename notice, in the order the user was shown them.
  std::vector<std::string> Renames() const {
    std::vector<std::string> out;
    for (const auto& m : user.messages)
      if (m.title == "Renaming Sample File") out.push_back(m.text);
    return out;
  }

  test::ScratchFolder src, dest;
  ScriptedUser user;
  Studio studio{user};
};

TEST_F(CopyFixture, CopyListAndNames) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;   // under src: name -> contents
    std::vector<std::string> tracks;            // stored fileName of tracks 0..
    std::vector<std::string> names;             // fileName of the same tracks after the copy
    std::map<std::string, std::string> copied;  // under dest: name -> contents
    std::vector<std::string> renames;           // sources renamed, in order
  };
  // Duplicate paths to one file collapse to one copy, and a second file whose name is already
  // taken gets the next wavNNNNN name.
  const std::vector<Case> cases = {
      {"two tracks sharing a sample: one copy",
       {{"a/loop.wav", "A"}},
       {"a/loop.wav", "a/../a/loop.wav"},
       {"loop.wav", "loop.wav"},
       {{"loop.wav", "A"}},
       {}},
      {"three files named loop.wav",
       {{"a/loop.wav", "A"}, {"b/loop.wav", "B"}, {"c/loop.wav", "C"}},
       {"a/loop.wav", "b/loop.wav", "c/loop.wav"},
       {"loop.wav", "wav00000.wav", "wav00001.wav"},
       {{"loop.wav", "A"}, {"wav00000.wav", "B"}, {"wav00001.wav", "C"}},
       {"b/loop.wav", "c/loop.wav"}},
      {"a missing sample is not copied but still named bare",
       {{"kick.wav", "K"}},
       {"kick.wav", "gone/snare.wav"},
       {"kick.wav", "snare.wav"},
       {{"kick.wav", "K"}},
       {}},
      {"a Windows path found by its name in the song's folder",
       {{"Kick.WAV", "K"}},
       {"C:\\Loops\\Kick.WAV"},
       {"Kick.WAV"},
       {{"Kick.WAV", "K"}},
       {}},
  };
  // Each pass swaps fresh folders into src and dest so Copy() and the / operator use them, then
  // swaps them back at the end so s and d hold their own paths when destroyed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchFolder s, d;
    src.path.swap(s.path);
    dest.path.swap(d.path);
    NewSong(studio, 1);
    user.messages.clear();
    for (const auto& [name, text] : c.files) Put(src / name, text);
    for (size_t t = 0; t < c.tracks.size(); ++t) Track(static_cast<int>(t), c.tracks[t]);
    ASSERT_TRUE(Copy());
    for (size_t t = 0; t < c.names.size(); ++t) EXPECT_EQ(Name(static_cast<int>(t)), c.names[t]);
    std::vector<std::string> expectedFiles = {"copy.trk"};
    for (const auto& [name, text] : c.copied) {
      EXPECT_EQ(Text(dest / name), text) << name;
      expectedFiles.push_back(name);
    }
    // dest must hold exactly copy.trk and the expected copies, nothing left over.
    std::vector<std::string> names = dest.Names();
    std::sort(names.begin(), names.end());
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(names, expectedFiles);
    std::vector<std::string> renames;
    for (size_t i = 0; i < c.renames.size(); ++i)
      renames.push_back(src / c.renames[i] + " will be stored as wav0000" + std::to_string(i) +
                        ".wav.");
    EXPECT_EQ(Renames(), renames);
    for (const auto& [name, text] : c.files) EXPECT_EQ(Text(src / name), text);  // untouched
    // The copy opens with the same bare names.
    Studio fresh{user};
    NewSong(fresh, 1);
    fresh.measureSamplesOnLoad = false;
    ASSERT_EQ(LoadSong(fresh, dest / "copy.trk"), 1);
    for (size_t t = 0; t < c.names.size(); ++t)
      EXPECT_STREQ(fresh.song.track(static_cast<int>(t)).fileName, c.names[t].c_str());
    src.path.swap(s.path);
    dest.path.swap(d.path);
  }
}

// Two sets with the same file name and two kick.wav samples: the second of each gets a numbered
// name.
TEST_F(CopyFixture, PercussionSetsGetBareNames) {
  Put(src / "kit/kick.wav", "K");
  Put(src / "kit/snare.wav", "S");
  Put(src / "hat.wav", "H");
  // Rows name their samples as a set does: relative to the set's folder, or whole paths.
  Put(src / "kit/drums.set", "kick.wav\n\n" + src / "hat.wav" + "\nsnare.wav\n");
  Put(src / "other/drums.set", "kick.wav\n");
  Put(src / "other/kick.wav", "K2");
  Track(0, "kit/drums.set");
  Track(1, "kit/drums.set");  // the same set again
  Track(2, "other/drums.set");
  Track(3, "hat.wav");
  ASSERT_TRUE(Copy());

  EXPECT_EQ(Name(0), "drums.set");
  EXPECT_EQ(Name(1), "drums.set");
  EXPECT_EQ(Name(2), "set00000.set");
  EXPECT_EQ(Name(3), "hat.wav");
  const std::string lines = Text(dest / "drums.set");
  // The copy has bare row names, the absolute hat.wav row included, and is padded with empty lines
  // to 25 in all.
  EXPECT_EQ(lines, "kick.wav\n\nhat.wav\nsnare.wav\n" + std::string(21, '\n'));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 25);
  // other/drums.set's kick.wav clashes with kit's, so its row names the renamed wav00000.wav.
  EXPECT_EQ(Text(dest / "set00000.set"), "wav00000.wav\n" + std::string(24, '\n'));
  EXPECT_EQ(Text(dest / "wav00000.wav"), "K2");
  EXPECT_EQ(Text(dest / "kick.wav"), "K");
  // The sample's rename is reported before the set's.
  EXPECT_EQ(Renames(), (std::vector<std::string>{
                           src / "other/kick.wav" + " will be stored as wav00000.wav.",
                           src / "other/drums.set" + " will be stored as set00000.set."}));
  // The source set keeps its original rows.
  EXPECT_EQ(Text(src / "kit/drums.set"), "kick.wav\n\n" + src / "hat.wav" + "\nsnare.wav\n");
}

// Copying into src itself: the rewritten set is written as set00000.set with the bare row
// loop.wav, and no source file changes.
TEST_F(CopyFixture, CopyIntoTheSongsOwnFolderChangesNoSource) {
  Put(src / "loop.wav", "L");
  Put(src / "drums.set", src / "loop.wav" + "\n");
  Put(src / "b/loop.wav", "B");
  Track(0, "b/loop.wav");  // would take loop.wav, which the next track reads
  Track(1, "loop.wav");
  Track(2, "drums.set");
  studio.song.path = src / "song.trk";
  ASSERT_TRUE(WriteSongCopy(studio, src / "copy.trk", {src.path, {}}));
  EXPECT_EQ(Text(src / "loop.wav"), "L");
  EXPECT_EQ(Text(src / "b/loop.wav"), "B");
  EXPECT_EQ(Text(src / "drums.set"), src / "loop.wav" + "\n");
  EXPECT_EQ(Name(1), "loop.wav");
  EXPECT_EQ(Name(0), "wav00000.wav");
  EXPECT_EQ(Text(src / "wav00000.wav"), "B");
  EXPECT_EQ(Name(2), "set00000.set");
  EXPECT_EQ(Text(src / "set00000.set"), "loop.wav\n" + std::string(24, '\n'));
}

// kick.wav differs from the file already in dest and is read-only at its source; same.wav matches
// byte for byte.
TEST_F(CopyFixture, ExistingFilesAndPermissions) {
  Put(src / "kick.wav", "new");
  Put(src / "same.wav", "same");
  chmod((src / "kick.wav").c_str(), 0444);
  Put(dest / "kick.wav", "old");
  Put(dest / "same.wav", "same");
  Track(0, "kick.wav");
  Track(1, "same.wav");

  // Answering No keeps the old kick.wav, yet the copy still succeeds.
  user.Answer(kAnswerNo);
  ASSERT_TRUE(Copy());
  ASSERT_EQ(user.messages.size(), 1u);  // an identical file is not asked about
  EXPECT_EQ(user.Last().text, "Overwrite existing file " + dest / "kick.wav" + " ?");
  EXPECT_EQ(user.Last().title, "Copy Song Files");
  EXPECT_EQ(user.Last().buttons, Buttons::YesNo);
  EXPECT_EQ(Text(dest / "kick.wav"), "old");

  // Answering Yes replaces it, and the copy ends up writable even though the source was 0444.
  user.Answer(kAnswerYes);
  Track(0, "kick.wav");
  ASSERT_TRUE(Copy());
  EXPECT_EQ(Text(dest / "kick.wav"), "new");
  struct stat st {};
  ASSERT_EQ(stat((dest / "kick.wav").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR) << "the copy is not read-only";
  EXPECT_EQ(user.progressTitles.back(), "Copy Song Files");
}

// A folder named b.wav.copying in dest blocks b's copy; cancelling through the scripted user ends
// the copy with no message.
TEST_F(CopyFixture, FailuresWriteNoSongAndChangeNoSource) {
  struct Case {
    const char* what;
    bool cancel;
    std::vector<std::string> messages;  // "title: text"
  };
  const std::vector<Case> cases = {
      {"a copy that cannot be created", false, {"Error Creating File: DEST/b.wav"}},
      {"the user cancels", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchFolder d;
    dest.path.swap(d.path);
    NewSong(studio, 1);
    user.messages.clear();
    user.RequestCancel(c.cancel);
    Put(src / "a.wav", "A");
    Put(src / "b.wav", "B");
    Track(0, "a.wav");
    Track(1, "b.wav");
    fs::create_directories(dest / "b.wav.copying");  // where b's copy would be made
    EXPECT_FALSE(Copy());
    std::vector<std::string> shown;
    for (const auto& m : user.messages) {
      std::string text = m.text;
      // rfind with position 0 tests for a prefix: the dest path is replaced by DEST so the
      // expected text does not depend on the scratch folder.
      if (text.rfind(dest.path, 0) == 0) text.replace(0, dest.path.size(), "DEST");
      shown.push_back(m.title + ": " + text);
    }
    EXPECT_EQ(shown, c.messages);
    // Either way no song is written, track 0 keeps its stored name, the sources are intact and no
    // .saving file is left in dest.
    EXPECT_FALSE(fs::exists(dest / "copy.trk"));
    EXPECT_EQ(Name(0), "a.wav");
    EXPECT_EQ(Text(src / "a.wav"), "A");
    EXPECT_EQ(Text(src / "b.wav"), "B");
    for (const std::string& name : dest.Names()) EXPECT_EQ(name.find(".saving"), std::string::npos);
    dest.path.swap(d.path);
  }
  user.RequestCancel(false);
}

// ---- korvella-cli copy-song ------------------------------------------------------------------

TEST(CopySongCliTest, TheDemoCopyMovesAnywhereAndSoundsTheSame) {
  test::ScratchFolder work;
  const std::string demo = KORVELLA_DEMO_SONG;
  const test::Bytes before = test::ReadBytes(demo);
  // The copy is made into a new folder, which is then renamed, so the moved copy must not depend
  // on where it was written.
  CliRun run = RunCli("copy-song " + demo + " " + work / "copy/demo.trk");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  fs::rename(work / "copy", work / "moved");
  run = RunCli("export " + work / "moved/demo.trk" + " " + work / "copy.wav");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  run = RunCli("export " + demo + " " + work / "demo.wav");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // Exporting the moved copy and the demo must give byte-identical audio, and the demo file itself
  // must be unchanged.
  EXPECT_EQ(test::ReadBytes(work / "copy.wav"), test::ReadBytes(work / "demo.wav"));
  EXPECT_EQ(test::ReadBytes(demo), before);

  // Copying again replaces the song only with --overwrite; identical samples are no obstacle.
  run = RunCli("copy-song " + demo + " " + work / "moved/demo.trk");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find(work / "moved/demo.trk" + " exists"), std::string::npos) << run.out;
  // Makes the copy's kick.wav differ so --overwrite has to replace it with the demo's.
  test::WriteBytes(work / "moved/kick.wav", {1, 2, 3});
  run = RunCli("copy-song " + demo + " " + work / "moved/demo.trk --overwrite");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(test::ReadBytes(work / "moved/kick.wav"),
            test::ReadBytes(fs::path(demo).parent_path() / "kick.wav"));
}

// Two samples named loop.wav are saved into a song, so the CLI copy has to rename one.
TEST(CopySongCliTest, RenamesOnStderrAndRefusals) {
  test::ScratchFolder src, dest;
  ScriptedUser user;
  Studio studio{user};
  NewSong(studio, 1);
  Put(src / "a/loop.wav", "A");
  Put(src / "b/loop.wav", "B");
  for (int t : {0, 1}) {
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeAudioFile;
    std::snprintf(r.fileName, sizeof r.fileName, "%s", t ? "b/loop.wav" : "a/loop.wav");
  }
  ASSERT_TRUE(test::SaveAs(studio, src / "song.trk"));
  const test::Bytes song = test::ReadBytes(src / "song.trk");

  // An unrelated wav00000.wav in dest takes the name the rename needs; without --overwrite the CLI
  // stops and changes nothing.
  Put(dest / "wav00000.wav", "other");
  CliRun run = RunCli("copy-song " + src / "song.trk" + " " + dest / "copy.trk");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find(dest / "wav00000.wav exists"), std::string::npos) << run.out;
  EXPECT_EQ(Text(dest / "wav00000.wav"), "other");
  EXPECT_FALSE(fs::exists(dest / "copy.trk"));

  run = RunCli("copy-song " + src / "song.trk" + " " + dest / "copy.trk --overwrite");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The rename notice appears in the output with its title, and dest's wav00000.wav now holds b's
  // sample.
  EXPECT_NE(run.out.find("Renaming Sample File: " + src / "b/loop.wav" +
                         " will be stored as wav00000.wav."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Text(dest / "wav00000.wav"), "B");
  EXPECT_EQ(test::ReadBytes(src / "song.trk"), song);

  // Copying the song onto its own file is refused even with --overwrite.
  run = RunCli("copy-song " + src / "song.trk" + " " + src / "song.trk --overwrite");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(test::ReadBytes(src / "song.trk"), song);
}

}  // namespace
}  // namespace kv
