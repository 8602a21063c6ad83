/*
 * Maps each dialog kind to its title, filter, default extension, flags and remembered folder key,
 * and keeps the config's recent-folder and recent-song lists. DescribeFileDialog builds the kind.
 * PrepareFileDialog then seeds the starting folder from it. After the user confirms,
 * RememberChosenFile writes the chosen folder back and adds folders for copies and percussion sets
 * to the recent list. Both recent lists share PushToTop, which reorders eight numbered config
 * entries in place.
 */
#include "app/file_dialogs.h"

#include <cstdio>

#include "app/audio_engine.h"
#include "song/path_resolve.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kRecentEntries = 8;
constexpr const char* kSongFilter = "Song files (*.trk)|*.trk|Loop Editor files (*.tkl)|*.tkl|";

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Format(const char* pattern, int n) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, n);
  return text;
}

// Moves `entry` to the top of a most-recent-first list of `count` entries read and written
// through the two functions: found at position i, entries 1..i-1 move down one place; not
// found, entries 1..count-1 move down and the last drops out.
template <class Read, class Write>
void PushToTop(const std::string& entry, Read read, Write write) {
  // Only entries 1..7 are searched. Entries that are absent or in slot 8 leave found at 8, so
  // everything shifts down and the old slot 8 is overwritten. Example: A,B,C in slots 1..3,
  // pushing C gives C,A,B.
  int found = kRecentEntries;
  for (int i = 1; i < kRecentEntries; ++i) {
    if (read(i) == entry) {
      found = i;
      break;
    }
  }
  // The copy runs from the bottom slot upward. Each slot is therefore read before it is
  // overwritten; copying downward from slot 1 would spread entry 1 into every slot.
  for (int i = found; i > 1; --i) write(i, read(i - 1));
  write(1, entry);
}

}  // namespace

FileDialogKind DescribeFileDialog(Studio& studio, const FileDialogRequest& request) {
  FileDialogKind k;
  const Song& song = studio.song;
  switch (request.kind) {
    case kDialogOpenSong:
      // Fields in order: title, filter, extension, save, mustExist, samplePreview, songPreview,
      // folder key.
      k = {"Open Song File", kSongFilter, "trk", false, true, false, true, FolderKey::kTracks};
      break;
    case kDialogSaveSong:
      // The same kind serves Save and Open: when request.save is false it opens an existing file.
      k = {"Save Song File", kSongFilter, "trk", request.save,
           !request.save,    false,       false, FolderKey::kTracks};
      break;
    case kDialogTrackAudio: {
      k = {"",    "Audio files (*.wav,*.set)|*.wav;*.set|",
           "wav", false,
           false, true,
           false, FolderKey::kSamples};
      const int t = request.track;
      // The range check comes before song.track(t), so a bad index is never read; the title still
      // shows t + 1.
      const bool named = t >= 0 && t < kMaxTracks && song.track(t).fileName[0] != 0;
      k.title = Format("Track %d audio file", t + 1);
      // Example: track index 2 gives "Track 3 audio file", followed by the lower-cased file name
      // part when the track has a file.
      if (named) k.title += " - " + Lower(FileNamePart(song.track(t).fileName));
      break;
    }
    case kDialogSampleFile: {
      // Track -1 means copying bars; any other track means recording.
      const bool record = request.track != -1;
      const bool severalBars = song.lastSelectedBar > song.firstSelectedBar;
      k = {record ? "Record Sample File"
                  : (severalBars ? "Copy Bars to Sample File" : "Copy Bar to Sample File"),
           "Sample files|*.wav|",
           "wav",
           true,
           false,
           false,
           false,
           FolderKey::kCopies};
      break;
    }
    case kDialogMidiFile:
      k = {"Save MIDI Data to File", "MIDI files (*.mid)|*.mid|", "mid", true, false, false, false,
           FolderKey::kMidi};
      break;
    case kDialogMidiSounds:
      // An empty folder key means these dialogs neither start in a remembered folder nor store
      // one.
      k = {"Sound File", "Sound files (*.kvs)|*.kvs|", "kvs", true, false, false, false, {}};
      break;
    case kDialogMidiEffects:
      k = {"Effects File", "Effects files (*.kvc)|*.kvc|", "kvc", true, false, false, false, {}};
      break;
    case kDialogImportMidi:
      k = {"Import MIDI File", "MIDI files (*.mid)|*.mid|", "mid", false, true, false, false,
           FolderKey::kMidi};
      break;
    case kDialogDrumKit:
      k = {"Drumkit File", "Drumkit files (*.kvd)|*.kvd|", "kvd", true, false, false, false, {}};
      break;
    case kDialogCopySong:
      k = {"Destination Song File", kSongFilter, "trk", true, false, false, false,
           FolderKey::kSongs};
      break;
    case kDialogPercussionSet:
      k = {request.track >= 0 ? Format("Track %d Percussion set", request.track + 1)
                              : std::string("New Percussion set"),
           "Percussion sets|*.set|",
           "set",
           true,
           false,
           false,
           false,
           FolderKey::kPsets};
      break;
    case kDialogWaveEditor:
      // Programs here carry no extension: every file is offered.
      k = {"Wave Editor", "Program files|*|", "", false, true, false, false, {}};
      break;
    case kDialogSetSample:
      k = {"Percussion set sample file", "Sample files|*.wav|", "wav", false, false, true, false,
           FolderKey::kSamples};
      break;
    default:
      k = {"Open", "All files|*|", "", request.save, false, false, false, {}};
      break;
  }
  return k;
}

std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Only text followed by "|" becomes a part, so text after the last "|" is dropped. Example:
  // "A|*.a|B|*.b|" gives four parts and two pairs.
  for (size_t at = filter.find('|'); at != std::string::npos; at = filter.find('|', start)) {
    parts.push_back(filter.substr(start, at - start));
    start = at + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // With an odd number of parts, the last one has no partner and is left out.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

void PrepareFileDialog(Studio& studio, const FileDialogKind& kind, FileDialogRequest& request) {
  const Config& config = ConfigOf(studio);
  if (kind.folderKey) request.initialFolder = ReadFolder(config, *kind.folderKey);
  // In a loop editor instance, a bar copy starts in the song's own folder instead of the
  // remembered copies folder.
  if (request.kind == kDialogSampleFile && request.track == -1 && studio.isLoopEditor)
    request.initialFolder = FolderOf(studio.song.path);
  if (request.kind == kDialogWaveEditor) request.initialFile = ReadEditorPath(config);
}

void RememberChosenFile(Studio& studio, const FileDialogKind& kind, const std::string& path) {
  if (!kind.folderKey) return;
  const std::string folder = FolderOf(path);
  WriteFolder(ConfigOf(studio), *kind.folderKey, folder);
  // Sample folders are also kept in the sample state's last folder.
  if (*kind.folderKey == FolderKey::kSamples) Samples(studio).lastSampleFolder = folder;
  if (*kind.folderKey == FolderKey::kCopies || *kind.folderKey == FolderKey::kPsets)
    AddRecentFolder(studio, *kind.folderKey);
}

void AddRecentFolder(Studio& studio, FolderKey key) {
  const Config& config = ConfigOf(studio);
  // Folder names keep their case: two names that differ in case are two folders here.
  const std::string folder = ReadFolder(config, key);
  // An empty folder is never pushed. An empty slot would end the list early in RecentFolders.
  if (folder.empty()) return;
  PushToTop(
      folder, [&](int n) { return ReadRecentFolder(config, n); },
      [&](int n, const std::string& value) { WriteRecentFolder(config, n, value); });
}

std::vector<std::string> RecentFolders(const Config& config) {
  std::vector<std::string> folders;
  for (int n = 1; n <= kRecentEntries; ++n) {
    std::string folder = ReadRecentFolder(config, n);
    // Reading stops at the first empty slot, so any entries after a gap are not returned.
    if (folder.empty()) break;
    folders.push_back(folder);
  }
  return folders;
}

void PushRecentSong(const Config& config, const std::string& path) {
  PushToTop(
      path, [&](int n) { return ReadRecentSong(config, n); },
      [&](int n, const std::string& value) { WriteRecentSong(config, n, value); });
}

std::vector<std::string> RecentSongs(const Config& config) {
  std::vector<std::string> songs;
  for (int n = 1; n <= kRecentEntries; ++n) {
    std::string path = ReadRecentSong(config, n);
    if (path.empty()) break;
    songs.push_back(path);
  }
  return songs;
}

std::string RecentSongMenuText(int n, const std::string& path) {
  std::string shown = path;
  const size_t nameStart = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // The extension is removed only when the dot lies after the last path separator. Example:
  // "C:\songs\mix.trk" becomes "C:\songs\mix", while "C:\a.b\song" keeps its full text.
  if (dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart))
    shown.resize(dot);
  char prefix[8];
  // The "&" makes the digit the menu item's mnemonic, for example "&3 C:\songs\mix".
  std::snprintf(prefix, sizeof prefix, "&%1d ", n);
  return prefix + shown;
}

}  // namespace kv
