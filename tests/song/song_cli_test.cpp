// korvella-cli info and convert, run as the user runs them; and the fuzzer's seed songs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/scripted_user.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song_test_files.h"

namespace kv {
namespace {

using test::CliRun;
using test::RunCli;

// True when part occurs anywhere in text, so each CLI check matches a fragment of the printed
// report rather than a whole line.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SongCliTest, InfoShowsTheLoadedSong) {
  test::ScratchFolder folder;
  test::WriteBytes(folder / "old.trk", test::OldLayoutFile(150, 3));
  CliRun run = RunCli("info " + folder / "old.trk");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // Each fragment follows from the version-150, 3-bar file: track 3's first note rows are 3 << 24
  // | 1 = 50331649 and then 50331905 one row on, its envelope begins at (3 + 0 + s) % 120 = 3, 4,
  // 5, and its cells are 301..303 followed by a fourth, empty bar; the header is reported at
  // version 210 though the file said 150.
  for (const char* field : {"\"headerSize\":48",
                            "\"magic\":\"ORN-TRK\"",
                            "\"trackCount\":128",
                            "\"barCount\":4",
                            "\"version\":210",
                            "\"tempo\":1350",
                            "\"frequency\":2",
                            "\"masterVolume\":200",
                            "\"baseNote\":3",
                            "\"keyType\":2",
                            "\"loopStartBar\":0",
                            "\"loopTracksOnly\":0",
                            "\"tracks\":[\n{\"track\":3,\"fileName\":\"\",\"active\":1,",
                            "\"pan\":-30",
                            "\"rawLength\":0,",
                            "\"cells\":[301,302,303,0]",
                            "\"noteBars\":[[50331649,50331905,",
                            "\"envelope\":[[3,4,5,",
                            "{\"track\":7,",
                            "\"loopSelected\":0,"})
    EXPECT_TRUE(Has(run.out, field)) << field << "\n" << run.out.substr(0, 600);
  // Reserved header bytes are not printed, and track 5, which is absent from the presence table,
  // is not listed.
  EXPECT_FALSE(Has(run.out, "reserved"));
  EXPECT_FALSE(Has(run.out, "\"track\":5,"));
}

TEST(SongCliTest, ConvertWritesTheCurrentVersion) {
  test::ScratchFolder folder;
  test::WriteBytes(folder / "old.trk", test::OldLayoutFile(201, 3));
  CliRun run = RunCli("convert " + folder / "old.trk " + folder / "new.trk");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  test::Bytes converted = test::ReadBytes(folder / "new.trk");
  // 320 bytes are the 48-byte header, 144 settings bytes and 128-byte presence table that
  // OldLayoutFile writes; offset 46 holds the version's low byte.
  ASSERT_GE(converted.size(), 320u);
  EXPECT_EQ(converted[46], 210);

  ScriptedUser user;
  Studio studio{user};
  studio.measureSamplesOnLoad = false;
  NewSong(studio, 1);
  // In the 201 layout, track 7's data lies after track 3's 1024 filler bytes, so a wrong skip
  // would shift cell ExpectedCell(2, 7) = 703 and envelope step (7 + 45 + 31) % 120 = 83.
  ASSERT_EQ(LoadSong(studio, folder / "new.trk"), 1);
  EXPECT_EQ(studio.song.cell(2, 7), test::ExpectedCell(2, 7));
  EXPECT_EQ(studio.song.envelopeRow(7, 15)[31], test::ExpectedStep(7, 15, 31));
  EXPECT_EQ(studio.song.barCount(), 4);
}

TEST(SongCliTest, FailuresPrintTheMessageAndExitOne) {
  test::ScratchFolder folder;
  test::Bytes bad = test::OldLayoutFile(210);
  // Overwriting header byte 4 makes the file unrecognised; the tool prints the studio's title and
  // text and exits with 1.
  bad[4] = 'X';
  test::WriteBytes(folder / "bad.trk", bad);
  CliRun run = RunCli("info " + folder / "bad.trk");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.out, "Open Song File: Can't load bad.trk as it's not recognised"));
  run = RunCli("info " + folder / "missing.trk");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.out, "Error Opening Song File: " + folder / "missing.trk"));
  test::WriteBytes(folder / "good.trk", test::OldLayoutFile(210));
  // The target folder does not exist under /proc, so the load succeeds and only the save fails.
  run = RunCli("convert " + folder / "good.trk /proc/korvella-none/x.trk");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.out, "File Error: There was an error saving the song."));
}

// Sample inputs for the song file fuzzer: one file per layout.
TEST(SongSeeds, WritesOneSeedPerLayout) {
  const std::string seeds = std::string(KORVELLA_SEEDS) + "/fuzz_song";
  std::filesystem::create_directories(seeds);
  // The versions cover every branch of OldLayoutFile: 100 has one row block per track and no
  // envelopes, 110 has per-track note bars, 150 and 201 have 512 and 1024 filler bytes after
  // envelopes, 202 has the full cell grid, and 205 and 210 store cells for present tracks only.
  for (int version : {100, 110, 150, 201, 202, 205, 210}) {
    const std::string path = seeds + "/v" + std::to_string(version) + ".trk";
    test::WriteBytes(path, test::OldLayoutFile(version, 2));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
}

}  // namespace
}  // namespace kv
