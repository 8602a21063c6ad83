#include "audio/percussion_set.h"

#include <cstdio>
#include <cstring>

#include "audio/sample_state.h"
#include "song/path_resolve.h"

namespace kv {

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Collects the rows from a stream of characters; `next` gives -1 at the end.
template <class Next>
PercussionSetRows ParseRows(Next next) {
  PercussionSetRows rows;
  int c = next();
  for (int row = 0; row < kSetRows && c >= 0; ++row) {
    std::string line;
    bool cut = false;
    for (; c >= 0 && c != '\n'; c = next()) {
      if (cut || IsControl(static_cast<unsigned char>(c))) {
        cut = true;
        continue;
      }
      if (line.size() < kSetLineChars) line += static_cast<char>(c);
    }
    rows[row] = std::move(line);
    if (c == '\n') c = next();
  }
  return rows;
}

}  // namespace

PercussionSetRows ParsePercussionSet(std::string_view text) {
  size_t i = 0;
  return ParseRows(
      [&]() -> int { return i < text.size() ? static_cast<unsigned char>(text[i++]) : -1; });
}

bool ReadPercussionSetFile(const std::string& path, PercussionSetRows& rows) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  rows = ParseRows([&]() -> int {
    int c = std::fgetc(fp);
    return c == EOF ? -1 : c;
  });
  std::fclose(fp);
  return true;
}

bool WritePercussionSetFile(const std::string& path, const PercussionSetRows& rows) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = true;
  for (const std::string& row : rows)
    ok = ok && std::fwrite(row.data(), 1, row.size(), fp) == row.size() &&
         std::fputc('\n', fp) != EOF;
  return std::fclose(fp) == 0 && ok;
}

std::string ResolveTrackFile(Studio& studio, int track, bool& found) {
  const TrackRecord& r = studio.song.track(track);
  std::string name(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  std::string folder = SongSampleFolder(studio);
  std::string path = ResolveStoredPath(name, folder, {Samples(studio).lastSampleFolder});
  found = !path.empty();
  return found ? path : AbsoluteStoredName(name, folder);
}

int LoadPercussionSet(Studio& studio, int track) {
  if (track < 0 || track >= kMaxTracks) return kWavFailed;
  bool found = false;
  std::string setPath = ResolveTrackFile(studio, track, found);
  PercussionSetRows rows;
  if (!found || !ReadPercussionSetFile(setPath, rows)) {
    studio.user.ShowMessage(setPath, kMsgErrorOpening, Icon::Warning);
    return kWavFailed;
  }
  const std::string songFolder = SongSampleFolder(studio);
  const std::vector<std::string> setFolder = {FolderOf(setPath)};
  int result = kWavOk;
  for (const std::string& row : rows) {
    if (row.empty()) continue;
    WavFileInfo info;
    int opened = OpenWavFile(studio, row, info, true, false, songFolder, setFolder);
    RiffClose(info.file);
    if (opened == kWavCancelled) return kWavCancelled;
    if (opened != kWavOk) result = kWavFailed;
  }
  return result;
}

}  // namespace kv
