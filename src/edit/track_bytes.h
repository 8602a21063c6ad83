#pragma once
// A track's note bars, envelope and cells as undo snapshots and track clips lay them out, and
// whole bar rows of the grid. Callers size the buffers; these only copy.
#include <cstddef>
#include <cstdint>

#include "song/song.h"

namespace kv {

constexpr size_t kNoteBytes = kPitchRows * kNoteBarsPerTrack * 4;                          // 1600
constexpr size_t kEnvelopeBytes = kEnvelopeRowSteps * kEnvelopeRows;                       // 512
constexpr size_t kRowBytes = kGridStride * sizeof(uint16_t);                               // 258
constexpr size_t kTrackSnapshotFixed = sizeof(TrackRecord) + kNoteBytes + kEnvelopeBytes;  // 2339

// Note bars in pitch-row order: for row 0..24, note bar 0..15, one u32 each.
void PutNoteBytes(const Song& song, int track, uint8_t* out);
void GetNoteBytes(Song& song, int track, const uint8_t* in);
// Envelope in step order: for step 0..31, row 0..15, one byte each.
void PutEnvelopeBytes(const Song& song, int track, uint8_t* out);
void GetEnvelopeBytes(Song& song, int track, const uint8_t* in);

// Record, notes, envelope, then the cells of bars 0..bars-1 (2339 + 2 * bars bytes).
size_t TrackSnapshotSize(int bars);
void PutTrackSnapshot(const Song& song, int track, int bars, uint8_t* out);
// Copies a snapshot back; cells from `bars` to the end of the song become 0.
void GetTrackSnapshot(Song& song, int track, int bars, const uint8_t* in);

// Whole grid rows first..first+rows-1 (rows inside the song only).
void PutBarRows(const Song& song, int first, int rows, uint8_t* out);
void GetBarRows(Song& song, int first, int rows, const uint8_t* in);

// Moves a track (record, cells, note bars, envelope) to another slot.
void MoveTrack(Song& song, int from, int to);

}  // namespace kv
