#pragma once
// The names the user sees for MIDI programs, controllers and drum notes: sound (.kvs),
// effects (.kvc) and drum-kit (.kvd) list files from the program's data folder, loaded once
// each and found again by name; and the 16 channels' settings in the configuration (name,
// default velocity, sound and effects file) with the default controller values they give.
#include <cstdint>
#include <string>

#include "midi/midi_state.h"

namespace kv {

// The data folder: $KORVELLA_DATA, else the first of <exe dir>/../share/korvella and a "data"
// folder beside the program or above it (the build tree) that holds gm.kvs.
std::string FindDataDir();
// The studio's data folder (MidiState::dataDir, found on first use).
const std::string& DataDirOf(Studio& studio);

// Index of a loaded list file of that name (any case), or -1.
int FindListFile(Studio& studio, const std::string& fileName);
// Loads a list file from the data folder: kind 0 sound, 1 effects, 2 drum kit, 3 drum-kit
// names into the drum-kit editor's list. The table index (kind 3: 0), or -1 when the file
// cannot be opened, its name is not a plain file name of at most 20 characters or 32 files
// are loaded.
int LoadListFile(Studio& studio, const std::string& fileName, int kind);
// Parses list text into `list` (kind 0..2; sound files load their drum kits through `studio`)
// or, for kind 3, into the drum-kit editor's names.
void ParseListText(Studio& studio, const std::string& text, int kind, ListFile* list);
// Writes a list in its kind's line format; false when the file cannot be written.
bool SaveListFile(Studio& studio, const std::string& path, const ListFile& list);

void LoadChannelSettings(Studio& studio);
void SaveChannelSettings(Studio& studio, int channel);
void ComputeDefaultControllers(Studio& studio);

// A channel's default for a controller, -1 when none.
int ControllerDefault(Studio& studio, int channel, int controller);
// The first entry the channel's sound (or effects) file defines; 255 when none.
uint8_t FirstDefined(Studio& studio, int channel, int kind);
// Display names; empty when the channel's list does not define the entry.
std::string ProgramName(Studio& studio, int channel, int program);
std::string ControllerName(Studio& studio, int channel, int controller);
std::string DrumNoteName(Studio& studio, int channel, int program, int note);
std::string ChannelName(Studio& studio, int channel);

}  // namespace kv
