/*
 * Provides helpers for the song tests: a temporary folder removed on destruction, a runner that
 * captures the tool's output and exit code, whole-file byte reads and writes, and OldLayoutFile.
 * OldLayoutFile writes a header, settings, a presence table and MIDI tracks 3 and 7, then picks
 * the note bar, envelope and cell layout by version. The Expected* functions compute the stored
 * values, so tests can check loaded entries.
 */
#include "song_test_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "song/song_file.h"

namespace kv::test {

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the X's with a unique suffix and creates the folder.
  char name[] = "/tmp/korvella-song-XXXXXX";
  path = mkdtemp(name);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

std::vector<std::string> ScratchFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  return names;
}

CliRun RunCli(const std::string& args) {
  // Stderr is joined to stdout so failure messages reach out.
  std::string command = std::string(KORVELLA_CLI) + " " + args + " 2>&1";
  CliRun run{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) run.out.append(block, got);
  int status = pclose(pipe);
  // A failed popen or a run ended by a signal gives exit code -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
      bytes.insert(bytes.end(), block, block + got);
    std::fclose(f);
  }
  return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  // An empty vector still leaves an empty file behind.
  if (!bytes.empty()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

bool SaveAs(Studio& studio, const std::string& path) {
  studio.song.path = path;
  return WriteSong(studio, 0);
}

// Packs track, note bar and row into one value: ExpectedRow(3, 0, 1) = 0x03000101 = 50331905.
uint32_t ExpectedRow(int track, int noteBar, int row) {
  return static_cast<uint32_t>(track) << 24 | static_cast<uint32_t>(noteBar) << 16 |
         static_cast<uint32_t>(row) << 8 | 1u;
}
int8_t ExpectedStep(int track, int row, int step) {
  return static_cast<int8_t>((track + row * 3 + step) % 120);
}
uint16_t ExpectedCell(int bar, int track) {
  return static_cast<uint16_t>(100 * track + bar + 1);
}

namespace {

// Appends value's bytes as held in memory, so output follows the host's byte order and struct
// layout.
template <class T>
void Put(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

void PutFill(Bytes& out, size_t count, uint8_t value) {
  out.insert(out.end(), count, value);
}

TrackRecord MidiTrack(int t) {
  TrackRecord r{};
  r.type = kTypeMidi;
  r.active = 1;
  r.midiChannel = static_cast<uint8_t>(t);
  r.pan = static_cast<int8_t>(t == 3 ? -30 : 40);
  r.volume = 100;
  r.noteLength = 33;
  r.patternMode = 1;
  r.sequenceLength = 2;
  r.effect = 255;
  r.flags169 = 1;
  r.multiplier = 1;
  r.delay = 25;
  return r;
}

}  // namespace

Bytes OldLayoutFile(int version, int bars) {
  const int present[] = {3, 7};
  Bytes out;
  SongHeader header{};
  header.headerSize = 48;
  std::memcpy(header.magic, "ORN-TRK", 8);
  header.trackCount = kMaxTracks;
  header.barCount = static_cast<uint16_t>(bars);
  header.version = static_cast<uint16_t>(version);
  Put(out, header);
  SongSettings settings{};
  std::memset(&settings, 0x11, sizeof settings);  // view geometry, never taken
  settings.settingsSize = 144;
  settings.tempo = 1350;
  settings.frequency = 2;
  settings.masterVolume = 200;
  settings.baseNote = 3;
  settings.keyType = 2;
  settings.loopStartBar = 2;
  settings.loopEndBar = 2;
  settings.loopTracksOnly = 0;
  Put(out, settings);
  uint8_t presence[kMaxTracks] = {};
  for (int t : present) presence[t] = 1;
  Put(out, presence);
  for (int t : present) Put(out, MidiTrack(t));

  // Before 110, note bars are one block of kPitchRows rows for each of the 128 tracks, present or
  // not.
  if (version < 110) {
    for (int t = 0; t < kMaxTracks; ++t) {
      uint32_t rows[kPitchRows] = {};
      if (t == 3) rows[12] = 0xC0010000u;  // old steps 0, 1 and 15
      if (t == 5) rows[0] = 0xFFFF0000u;   // a slot that is not used
      Put(out, rows);
    }
  } else {
    for (int t : present)
      for (int n = 0; n < kNoteBarsPerTrack; ++n)
        for (int r = 0; r < kPitchRows; ++r) Put(out, ExpectedRow(t, n, r));
  }
  if (version >= 111) {
    // Filler after each track's envelope is 512 bytes up to version 200, 1024 at 201, and none
    // after that.
    const size_t skipped = version <= 200 ? 512 : version == 201 ? 1024 : 0;
    for (int t : present) {
      for (int row = 0; row < kEnvelopeRows; ++row)
        for (int s = 0; s < kEnvelopeRowSteps; ++s) Put(out, ExpectedStep(t, row, s));
      PutFill(out, skipped, 0x55);
    }
  }
  // Before 203, cells form a grid of 129 entries per bar ending in kSpareCellMarker; from 203 on,
  // present tracks store their cells track by track.
  if (version < 203) {
    for (int b = 0; b < bars; ++b)
      for (int t = 0; t <= kMaxTracks; ++t) {
        uint16_t cell = t == 3 || t == 7 ? ExpectedCell(b, t) : 0;
        Put(out, t == kMaxTracks ? kSpareCellMarker : cell);
      }
  } else {
    for (int t : present)
      for (int b = 0; b < bars; ++b) Put(out, ExpectedCell(b, t));
  }
  return out;
}

}  // namespace kv::test
