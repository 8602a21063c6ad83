#pragma once
// MIDI file import: turns a parsed standard MIDI file into a new song. Each MIDI channel
// becomes MIDI tracks of at most 16 bars of distinct material, each followed by its Note
// Velocity, Note Length and Note Offset effects tracks, with one effects track per controller
// (bar levels or an envelope) and one for pitch bend; repeated bars fold into short sequences.
#include <string>

#include "midi/midi_file_reader.h"
#include "song/studio.h"

namespace kv {

inline constexpr const char* kMidiImportTitle = "Import midi file";
inline constexpr const char* kMsgMidiNoTracks =
    "Insufficient number of channels.\r\n\r\nFile Import not completed.";
inline constexpr const char* kMidiLongFileTitle = "File Import";
constexpr int kImportMidiFileDialog = 58;  // the file dialog kind that asks for the file
// Files longer than this many bars ask before they are imported.
constexpr int kMidiLongFileBars = 64;

// The question a file of `bars` bars asks before it is imported.
std::string LongMidiFileQuestion(const Studio& studio, int bars);

// Maps a parsed file into the song, which the caller has made new. 1 when every channel was
// mapped; 0 when the tracks ran out (after the message; what was mapped stays).
int MapMidiFile(Studio& studio, const MidiFileData& file);

// Reads the file and, unless it is refused (with a message, the song unchanged) or the user
// declines a long file, replaces the song with a new one from the configured defaults holding
// the file's music. 1 when the song was replaced.
int ImportMidiFile(Studio& studio, const std::string& path);

// The "&Import MIDI File" command: asks to save a modified song, then for the file.
int ImportMidiFileCommand(Studio& studio);

}  // namespace kv
