/*
 * Writes and checks the clipboard layout of tracks set out in the header: two u16 counts, then one
 * block per track at a stride fixed by the bar count. PasteTracks reads blocks at this same stride
 * once CheckTrackClip has accepted the clip.
 */
#include "edit/track_clip.h"

#include <cstring>

#include "edit/runs.h"
#include "edit/track_bytes.h"

namespace kv {

size_t TrackClipStride(int bars) {
  // The 228 bytes before the cells, plus 1600 of notes, 512 of envelope and 4 unused, make 2344;
  // 10 bars give 2364.
  return 2344 + 2 * static_cast<size_t>(bars);
}

size_t TrackClipSize(int tracks, int bars) {
  return 4 + static_cast<size_t>(tracks) * TrackClipStride(bars);
}

uint16_t TrackClipCell(uint8_t type, uint16_t cell) {
  // Run starts and end markers are kept for every type; other cells survive only on
  // effects-to-cutoff types when not negative, and everything else becomes 0.
  if (cell == 1 || cell == kEndOfRun) return cell;
  if (type >= kTypeEffects && type <= kTypeCutoff && SignedCell(cell) >= 0) return cell;
  return 0;
}

void PutTrackClip(const Song& song, const std::vector<int>& tracks, uint8_t* out) {
  int bars = song.barCount();
  // Zeroing the whole buffer first leaves the unused byte after the record and the four trailing
  // bytes at 0.
  std::memset(out, 0, TrackClipSize(static_cast<int>(tracks.size()), bars));
  uint16_t header[2] = {static_cast<uint16_t>(tracks.size()), static_cast<uint16_t>(bars)};
  std::memcpy(out, header, sizeof header);
  uint8_t* block = out + 4;
  for (int t : tracks) {
    const TrackRecord& r = song.track(t);
    std::memcpy(block, &r, sizeof r);
    uint8_t* cells = block + 228;
    for (int b = 0; b < bars; ++b) {
      uint16_t cell = TrackClipCell(r.type, song.cell(b, t));
      std::memcpy(cells + 2 * b, &cell, 2);
    }
    PutNoteBytes(song, t, cells + 2 * bars);
    PutEnvelopeBytes(song, t, cells + 2 * bars + kNoteBytes);
    block += TrackClipStride(bars);
  }
}

bool CheckTrackClip(const std::vector<uint8_t>& clip, int* tracks, int* bars) {
  if (clip.size() < 4) return false;
  uint16_t header[2];
  std::memcpy(header, clip.data(), sizeof header);
  if (header[0] < 1 || header[0] > kMaxTracks || header[1] < 1 || header[1] > kMaxBars)
    return false;
  if (clip.size() < TrackClipSize(header[0], header[1])) return false;
  for (int i = 0; i < header[0]; ++i) {
    const uint8_t* block = clip.data() + 4 + i * TrackClipStride(header[1]);
    // Each block's type byte is read at its offset inside the record, before any block is used.
    if (block[offsetof(TrackRecord, type)] > kTypeCutoff) return false;
  }
  *tracks = header[0];
  *bars = header[1];
  return true;
}

}  // namespace kv
