#pragma once
// Helpers for the song file tests: a scratch folder per test, whole-file reads and writes, and
// hand-built song files in the layouts older versions wrote.
#include <cstdint>
#include <string>
#include <vector>

#include "song/studio.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with everything in it when the object goes.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> Names() const;
  std::string path;
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// korvella-cli run with `args` as the user runs it: exit code and stdout and stderr together.
struct CliRun {
  int exitCode;
  std::string out;
};
CliRun RunCli(const std::string& args);

// Saves the studio's song under `path` (mode 0); true when written.
bool SaveAs(Studio& studio, const std::string& path);

// A song file of `version` laid out as that version did, holding two MIDI tracks (3 and 7) with
// a marker in every note bar row, envelope step and cell (see the Expected* functions), and the
// blocks a version skips filled with 0x55. `bars` bars, trackCount 128.
Bytes OldLayoutFile(int version, int bars = 3);
uint32_t ExpectedRow(int track, int noteBar, int row);
int8_t ExpectedStep(int track, int row, int step);
uint16_t ExpectedCell(int bar, int track);
constexpr uint16_t kSpareCellMarker = 0xBEEF;  // the unused 129th cell of each old row

}  // namespace kv::test
