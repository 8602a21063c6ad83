#pragma once
// The file dialogs' kinds (title, filter, default extension, mode and the [Paths] key of the
// folder each kind remembers), the recent-folders list shown beside them, and the recent-songs
// list of the File menu. Toolkit-free: the studio's user seam shows the dialog itself.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/user_seam.h"
#include "song/config.h"
#include "song/studio.h"

namespace kv {

// Dialog kinds.
constexpr int kDialogOpenSong = 50;
constexpr int kDialogSaveSong = 51;
constexpr int kDialogTrackAudio = 52;
constexpr int kDialogSampleFile = 53;  // track != -1: Record Sample File
constexpr int kDialogMidiFile = 55;
constexpr int kDialogMidiSounds = 56;
constexpr int kDialogMidiEffects = 57;
constexpr int kDialogImportMidi = 58;
constexpr int kDialogDrumKit = 59;
constexpr int kDialogCopySong = 61;
constexpr int kDialogPercussionSet = 62;
constexpr int kDialogWaveEditor = 64;
constexpr int kDialogSetSample = 65;

struct FileDialogKind {
  std::string title;
  // Pairs of description and patterns, each followed by "|": "Song files (*.trk)|*.trk|".
  std::string filter;
  std::string defaultExtension;  // without the dot; empty for none
  bool save = false;
  bool mustExist = false;
  bool samplePreview = false;  // plays WAV files as they are chosen
  bool songPreview = false;    // has a Play button that previews the chosen song
  std::optional<FolderKey> folderKey;
};

// What a dialog of `request.kind` shows. An unknown kind gives an open dialog for any file.
FileDialogKind DescribeFileDialog(Studio& studio, const FileDialogRequest& request);

// The filter's (description, patterns) pairs; patterns separated by ";".
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);

// Fills the request's starting folder (the kind's last folder, or the song's folder for a
// sample copy in a loop editor instance) and, for the wave editor, the current editor.
void PrepareFileDialog(Studio& studio, const FileDialogKind& kind, FileDialogRequest& request);
// After OK: the chosen file's folder becomes the kind's folder; copies and percussion sets
// also put it at the top of the recent folders.
void RememberChosenFile(Studio& studio, const FileDialogKind& kind, const std::string& path);

// Puts the key's folder at the top of [Paths] Recent1..Recent8.
void AddRecentFolder(Studio& studio, FolderKey key);
// Recent1.. up to the first empty one.
std::vector<std::string> RecentFolders(const Config& config);

// Puts `path` at the top of [MRU Files] MRU1..MRU8, moving the ones above its old place down.
void PushRecentSong(const Config& config, const std::string& path);
// MRU1.. up to the first empty one.
std::vector<std::string> RecentSongs(const Config& config);
// "&%1d %s": n and the path without the extension of its file name.
std::string RecentSongMenuText(int n, const std::string& path);

}  // namespace kv
