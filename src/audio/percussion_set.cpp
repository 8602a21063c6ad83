/*
 * Finds the set file that a track names and checks each sample the set lists by opening and
 * closing it. A set that cannot be found or read is reported with a message that shows its path.
 */
#include "audio/percussion_set.h"

#include <cstring>

#include "audio/sample_state.h"
#include "song/path_resolve.h"

namespace kv {

std::string ResolveTrackFile(Studio& studio, int track, bool& found) {
  const TrackRecord& r = studio.song.track(track);
  // The stored name is a fixed array that may be filled with no terminator, so its length is
  // capped at the array size.
  std::string name(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  std::string folder = SongSampleFolder(studio);
  std::string path = ResolveStoredPath(name, folder, {Samples(studio).lastSampleFolder});
  found = !path.empty();
  // When the file is not found, the stored name made absolute is still returned so that the caller
  // can show it.
  return found ? path : AbsoluteStoredName(name, folder);
}

int LoadPercussionSet(Studio& studio, int track) {
  if (track < 0 || track >= kMaxTracks) return kWavFailed;
  bool found = false;
  std::string setPath = ResolveTrackFile(studio, track, found);
  PercussionSetRows rows;
  if (!found) {
    studio.user.ShowMessage(setPath, kMsgErrorOpening, Icon::Warning);
    return kWavFailed;
  }
  return ReadCheckedPercussionSet(studio, setPath, rows);
}

int ReadCheckedPercussionSet(Studio& studio, const std::string& setPath, PercussionSetRows& rows) {
  rows = {};
  if (!ReadPercussionSetFile(setPath, rows)) {
    // Clearing rows again keeps a partly read set from reaching the caller.
    rows = {};
    studio.user.ShowMessage(setPath, kMsgErrorOpening, Icon::Warning);
    return kWavFailed;
  }
  const std::string songFolder = SongSampleFolder(studio);
  const std::vector<std::string> setFolder = {FolderOf(setPath)};
  int result = kWavOk;
  for (const std::string& row : rows) {
    if (row.empty()) continue;
    WavFileInfo info;
    // Samples are looked for in the song's sample folder and in the set file's own folder.
    int opened = OpenWavFile(studio, row, info, true, false, songFolder, setFolder);
    RiffClose(info.file);
    // A cancel stops at once and leaves later rows unchecked; a failed row only marks the result,
    // and checking goes on.
    if (opened == kWavCancelled) return kWavCancelled;
    if (opened != kWavOk) result = kWavFailed;
  }
  return result;
}

}  // namespace kv
