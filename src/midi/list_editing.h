#pragma once
// Editing the MIDI lists and channel settings from the setup dialogs, without a toolkit: the
// entries as the entry dialog stores them, the list files a folder offers, a channel's choices
// applied, saved and read back at once, and an edited list put back into the loaded table so
// every channel using it sees the new names.
#include <string>
#include <vector>

#include "midi/midi_state.h"

namespace kv {

inline constexpr const char* kMsgInstallDir = "Error locating Install directory!";
inline constexpr const char* kMsgEffectNotEditable = "This effect cannot be edited";
inline constexpr const char* kMsgMidiSettingsTitle = "Midi Settings";

constexpr size_t kEntryNameChars = 20;    // a list entry's description
constexpr size_t kChannelNameChars = 14;  // a channel's description
constexpr const char* kNoListFile = "None";

// True when the data folder can be entered; otherwise tells the user "Error locating Install
// directory!" and returns false.
bool EnterDataDir(Studio& studio);

// The list files of `extension` ("kvs", "kvc", "kvd") in a folder, sorted without regard to
// case; only names the table can hold (plain names of at most 20 characters).
std::vector<std::string> ListFilesIn(const std::string& folder, const std::string& extension);

// Controllers whose defaults the studio fixes: volume 7, pan 10 and the note effects 121..127.
bool IsReservedController(int number);

// "%s Sound File - %s", "%s Effects File - %s" (channel name, file) or "Drum Kit - %s"; the
// file is "New File" when none is chosen.
std::string ListEditorTitle(int kind, const std::string& channelName, const std::string& file);
// "Sound %d Settings", "Effect %d Settings" or "Note %d Drum".
std::string EntryDialogTitle(int kind, int number);

// A description as a list line can carry it: no control characters or commas (the comma
// starts the extra field), no leading "=" or surrounding spaces, at most 20 characters.
std::string CleanEntryName(const std::string& text);
// The default value typed for an effect: empty or not a number gives kNoValue, above 127 gives
// 127.
uint8_t ParseDefaultValue(const std::string& text);

// Stores an entry (name cleaned; kit and defaultValue as given); true when anything changed.
bool StoreListEntry(ListFile& list, int number, const std::string& name, uint8_t kit,
                    uint8_t defaultValue);

// The table index of a list file, loading it when absent; -1 for "None", an empty name or a
// file that cannot be loaded.
int UseListFile(Studio& studio, const std::string& fileName, int kind);
// The file name of a table index, or "None".
std::string ListFileName(Studio& studio, int index);

// What the channel settings dialog shows and sets.
struct ChannelChoice {
  std::string description;
  std::string soundFile;    // "None" for none
  std::string effectsFile;  // "None" for none
  int velocity = 64;
};

ChannelChoice ChannelChoiceOf(Studio& studio, int channel);
// Takes the description (at most 14 characters) and velocity (above 127: 127, below 0: 0),
// points the channel at the chosen files, saves the channel and reads the settings again.
void ApplyChannelChoice(Studio& studio, int channel, const ChannelChoice& choice);

// After an edited list was saved to `path`: when the file lies in the data folder, its loaded
// table entry takes the edited entries (indices stay valid) or a new entry is registered for
// it. The table index, or -1 when the file is elsewhere or the table is full.
int InstallSavedList(Studio& studio, const std::string& path, const ListFile& list);

}  // namespace kv
