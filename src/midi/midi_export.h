#pragma once
// MIDI file export: writes bars of the song's MIDI tracks as a standard MIDI file of format 1
// (a tempo track, then one track per exported MIDI track) at 96 ticks per quarter note. The
// notes and controllers come from the playback scheduler in export mode, its slots serving as
// the sorting buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "song/studio.h"

namespace kv {

inline constexpr const char* kMidiSaveTitle = "Save Midi file";
inline constexpr const char* kMsgMidiNoData = "No data to save";
inline constexpr const char* kMidiSaveErrorTitle = "save midi file";
constexpr int kSaveMidiFileDialog = 55;  // the file dialog kind that asks for the file
constexpr int kMidiFileDivision = 96;    // ticks per quarter note: 384 per 4/4 bar

// True when the track goes into an export: a MIDI track that is active and audible.
bool IsExportedMidiTrack(const Song& song, int track);
int CountExportedMidiTracks(const Song& song);

// The file's bytes for song bars first..last (0-based, inclusive). Every channel's last
// controller values and owner track are cleared before the export and before each track.
std::vector<uint8_t> BuildMidiFile(Studio& studio, int firstBar, int lastBar);

// Writes bars first..last to `path`: 1 when written, 0 after a message ("No data to save",
// "error opening file").
int ExportMidiFile(Studio& studio, const std::string& path, int firstBar, int lastBar);

// The "Copy to &MIDI File" command: the selected bars, to a file the user chooses.
int ExportMidiFileCommand(Studio& studio);

}  // namespace kv
