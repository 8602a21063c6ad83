#pragma once
// Copy Song Files: writes the song into another folder together with every sample file and
// percussion set it uses, and points the copied tracks at the copies by bare file names, so
// that the folder can be moved as a whole. Clashing names are stored as wav%05d.wav /
// set%05d.set. No source file is ever changed.
#include <cstdint>
#include <string>
#include <vector>

#include "song/set_file.h"
#include "song/studio.h"

namespace kv {

inline constexpr const char* kCopySongTitle = "Copy Song Files";

// Where the song's stored names are found: the folder bare and relative names resolve in
// (the song's folder before the copy) and the folders searched after it.
struct CopySource {
  std::string folder;
  std::vector<std::string> searchFolders;
};

// One file of the copy list.
struct CopyEntry {
  std::string source;         // full path of the file to copy; empty = no entry
  std::string destName;       // file name (no folder) the copy gets
  uint8_t copyState = 0;      // 0 nothing to copy, 1 copy, 255 same file as entry `repeats`
  bool rename = false;        // the plain name clashed and a new one was chosen
  int repeats = -1;           // copyState 255: the entry that copies the file
  bool sourceExists = false;  // a missing file is not copied (its track still gets the name)
};

// A percussion set track's new set file.
struct SetCopy {
  int track = -1;
  int duplicateOf = -1;   // an earlier set track with exactly the same fileName
  std::string source;     // the set file as found
  bool readable = false;  // a set that cannot be read keeps its track's fileName
  bool rename = false;
  std::string newName;     // its file name in the destination folder
  PercussionSetRows rows;  // the new file's lines: bare names of the copied samples
};

// Entries 0..127 belong to tracks 0..127; then 25 entries per percussion-set track in track
// order (`firstEntry` of the set's track).
struct SongCopyPlan {
  std::string destFolder;
  std::vector<CopyEntry> entries;
  std::vector<SetCopy> sets;
};

inline constexpr int kCopyTrackEntries = kMaxTracks;

// Works out what the copy into `destFolder` does, touching nothing.
SongCopyPlan PlanSongCopy(const Song& song, const CopySource& from, const std::string& destFolder);

// Every destination file the plan would write: copies first, then the new set files.
struct PlannedFile {
  std::string source;       // empty for a set file, which is written anew
  std::string destination;  // full path
  std::string contents;     // a set file's new text
};
std::vector<PlannedFile> PlannedFiles(const SongCopyPlan& plan);
// True when writing `file` would replace something: the destination exists, is not the source
// itself and holds other bytes.
bool WouldReplace(const PlannedFile& file);

// Copies the samples and sets the song uses into the folder of the song's (new) path and
// rewrites the tracks' fileName to the bare names of the copies. Reports renames and failures
// through the user seam, with progress. False when a copy failed or was cancelled: the
// tracks then keep their names.
bool CopySongSamples(Studio& studio, const CopySource& from);

// Makes `destPath` the song's path and writes the song there with its files copied beside it
// (WriteSong mode 1). True when everything was written.
bool WriteSongCopy(Studio& studio, const std::string& destPath, const CopySource& from);

// Bytes copied so far out of the total, for the progress shown while copying.
struct CopyProgress {
  uint64_t done = 0;
  uint64_t total = 0;
};

// Copies one file, asking before it replaces another. 1 = go on (copied or skipped), 0 = stop
// copying (the destination could not be written, or the user cancelled).
int CopyOneFile(Studio& studio, const std::string& source, const std::string& destination,
                CopyProgress* progress = nullptr);

}  // namespace kv
