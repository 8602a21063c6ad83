/*
 * Copies a track's parts between the song and flat byte buffers in fixed orders, so each Get reads
 * back exactly what its Put wrote into a buffer of the same layout. The snapshot pair chains the
 * record, note bytes, envelope bytes and cells one after another. The bar-row pair copies whole
 * grid rows across all tracks. MoveTrack copies slot to slot without a buffer.
 */
#include "edit/track_bytes.h"

#include <algorithm>
#include <cstring>

namespace kv {

// Row outer, note bar inner: with 16 note bars, row 1 of note bar 0 lands at byte (1 * 16 + 0) * 4
// = 64. Each u32 keeps the machine's byte order.
void PutNoteBytes(const Song& song, int track, uint8_t* out) {
  for (int row = 0; row < kPitchRows; ++row)
    for (int n = 0; n < kNoteBarsPerTrack; ++n, out += 4)
      std::memcpy(out, &song.noteBar(track, n).rows[row], 4);
}

void GetNoteBytes(Song& song, int track, const uint8_t* in) {
  for (int row = 0; row < kPitchRows; ++row)
    for (int n = 0; n < kNoteBarsPerTrack; ++n, in += 4)
      std::memcpy(&song.noteBar(track, n).rows[row], in, 4);
}

// Step outer, row inner: with 16 rows, row 3 of step 2 is byte 2 * 16 + 3 = 35. Each signed level
// is stored as a byte and cast back by GetEnvelopeBytes.
void PutEnvelopeBytes(const Song& song, int track, uint8_t* out) {
  for (int step = 0; step < kEnvelopeRowSteps; ++step)
    for (int row = 0; row < kEnvelopeRows; ++row)
      *out++ = static_cast<uint8_t>(song.envelopeRow(track, row)[step]);
}

void GetEnvelopeBytes(Song& song, int track, const uint8_t* in) {
  for (int step = 0; step < kEnvelopeRowSteps; ++step)
    for (int row = 0; row < kEnvelopeRows; ++row)
      song.envelopeRow(track, row)[step] = static_cast<int8_t>(*in++);
}

size_t TrackSnapshotSize(int bars) {
  return kTrackSnapshotFixed + 2 * static_cast<size_t>(bars);
}

void PutTrackSnapshot(const Song& song, int track, int bars, uint8_t* out) {
  std::memcpy(out, &song.track(track), sizeof(TrackRecord));
  out += sizeof(TrackRecord);
  PutNoteBytes(song, track, out);
  out += kNoteBytes;
  PutEnvelopeBytes(song, track, out);
  out += kEnvelopeBytes;
  // Bars past the song's end are written as 0, so a snapshot may cover more bars than the song
  // holds.
  for (int b = 0; b < bars; ++b, out += 2) {
    uint16_t cell = b < song.barCount() ? song.cell(b, track) : 0;
    std::memcpy(out, &cell, 2);
  }
}

void GetTrackSnapshot(Song& song, int track, int bars, const uint8_t* in) {
  std::memcpy(&song.track(track), in, sizeof(TrackRecord));
  in += sizeof(TrackRecord);
  GetNoteBytes(song, track, in);
  in += kNoteBytes;
  GetEnvelopeBytes(song, track, in);
  in += kEnvelopeBytes;
  // Snapshot cells beyond the song's bar count are not read, and the song is not grown here.
  int kept = std::min(bars, song.barCount());
  for (int b = 0; b < kept; ++b, in += 2) std::memcpy(&song.cell(b, track), in, 2);
  // Cells past the snapshot are zeroed, so nothing of the track's later bars survives the restore.
  for (int b = kept; b < song.barCount(); ++b) song.cell(b, track) = 0;
}

void PutBarRows(const Song& song, int first, int rows, uint8_t* out) {
  for (int r = 0; r < rows; ++r, out += kRowBytes) {
    int bar = first + r;
    // Rows outside the song are written as zeros and skipped by GetBarRows, while the pointer
    // still advances, so row r always sits at r * kRowBytes.
    if (bar >= 0 && bar < song.barCount())
      std::memcpy(out, &song.grid[static_cast<size_t>(bar) * kGridStride], kRowBytes);
    else
      std::memset(out, 0, kRowBytes);
  }
}

void GetBarRows(Song& song, int first, int rows, const uint8_t* in) {
  for (int r = 0; r < rows; ++r, in += kRowBytes) {
    int bar = first + r;
    if (bar >= 0 && bar < song.barCount())
      std::memcpy(&song.grid[static_cast<size_t>(bar) * kGridStride], in, kRowBytes);
  }
}

void MoveTrack(Song& song, int from, int to) {
  // The source slot is left as it was; callers reset or overwrite it.
  if (from == to) return;
  song.track(to) = song.track(from);
  song.sampleMissing[to] = song.sampleMissing[from];
  for (int b = 0; b < song.barCount(); ++b) song.cell(b, to) = song.cell(b, from);
  for (int n = 0; n < kNoteBarsPerTrack; ++n) song.noteBar(to, n) = song.noteBar(from, n);
  std::memcpy(song.envelopeRow(to, 0), song.envelopeRow(from, 0),
              kEnvelopeRows * kEnvelopeRowSteps);
}

}  // namespace kv
