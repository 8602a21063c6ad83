#pragma once
// Song files (".trk") and loop editor files (".tkl"): reading every version ever written,
// writing the current one, and the Open / Save / Save As flows with the prompt to save.
#include <string>

#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgSamplesNotFound = "These sample files were not found: ";

// Reads a song or loop editor file into the studio's song; failures are reported to the user.
// 1 when the file was loaded; 0 when it was refused (the song unchanged) or the song was
// replaced by a new one (unreadable or empty file; a loop editor instance exits then). Tracks
// whose sample is missing are kept, silent and marked in Song::sampleMissing, and named in one
// message.
int LoadSong(Studio& studio, const std::string& path);
// Writes the song to its path. mode 0 = Save, 1 = Copy Song Files, 2 = loop editor file.
// The file is replaced only once the whole song is on disk: a failed write leaves the previous
// file as it was. True when every byte was written.
bool WriteSong(Studio& studio, int mode);
// 1 when written (or attempted), 0 when the user cancelled.
int SaveSong(Studio& studio);
int SaveSongAs(Studio& studio);
void OpenSong(Studio& studio);
// 1 = abandon the operation, 0 = go on. `clearModifiedOnNo` is set before New and Open.
int AskToSave(Studio& studio, bool clearModifiedOnNo);

}  // namespace kv
