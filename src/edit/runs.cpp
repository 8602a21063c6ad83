/*
 * Keeps a track's bar cells numbered as runs. Each edit writes the cells at the bar, then
 * RenumberFrom ties the continuation cells after them to whatever now precedes them, using the
 * length from RunLength.
 */
#include "edit/runs.h"

#include "song/song_model.h"

namespace kv {

namespace {

// From `bar` on, continuation cells are renumbered from the cell before them: they go on the
// run that precedes them while it has length left, and are emptied otherwise.
void RenumberFrom(Song& song, int track, int bar, int length) {
  // The walk stops at the first cell below 2, which includes the end marker read as -2, and each
  // cell reads the one just rewritten.
  for (int j = bar; j < song.barCount() && IsContinuation(song.cell(j, track)); ++j) {
    int before = j > 0 ? SignedCell(song.cell(j - 1, track)) : 0;
    song.cell(j, track) = before > 0 && before < length ? static_cast<uint16_t>(before + 1) : 0;
  }
}

}  // namespace

bool IsRunTrack(const Song& song, int track) {
  return IsSourceTrack(song, track) ||
         (track >= 0 && track < kMaxTracks && song.track(track).type == kTypeCutoff);
}

int RunLength(const Song& song, int track) {
  const TrackRecord& r = song.track(track);
  // Above 32 the note length carries the bar count itself, unclamped.
  if (r.noteLength > 32) return r.noteLength - 32;
  return r.sequenceLength < 1 ? 1 : (r.sequenceLength > 16 ? 16 : r.sequenceLength);
}

void PlaceRun(Studio& studio, int track, int bar) {
  Song& song = studio.song;
  if (bar < 0 || bar >= song.barCount()) return;
  int length = RunLength(song, track);
  song.cell(bar, track) = 1;
  int j = bar + 1;
  for (int v = 2; v <= length && j < song.barCount(); ++v, ++j) {
    uint16_t cell = song.cell(j, track);
    if (cell == 1 || cell == kEndOfRun) break;
    song.cell(j, track) = static_cast<uint16_t>(v);
  }
  // Example with length 3 at bar 4: bars 4..6 become 1, 2 and 3, and an old continuation at bar 7
  // now follows a 3, so it is emptied.
  RenumberFrom(song, track, j, length);
  song.modified = true;
}

void RemoveRun(Studio& studio, int track, int bar) {
  Song& song = studio.song;
  if (bar < 0 || bar >= song.barCount()) return;
  int length = RunLength(song, track);
  int before = bar > 0 ? SignedCell(song.cell(bar - 1, track)) : 0;
  song.cell(bar, track) = before > 0 && before < length ? static_cast<uint16_t>(before + 1) : 0;
  RenumberFrom(song, track, bar + 1, length);
  song.modified = true;
}

void SetRunMarker(Studio& studio, int track, int bar) {
  Song& song = studio.song;
  if (bar < 0 || bar >= song.barCount()) return;
  song.cell(bar, track) = kEndOfRun;
  // Continuations after the marker follow -2, so all of them are emptied.
  RenumberFrom(song, track, bar + 1, RunLength(song, track));
  song.modified = true;
}

}  // namespace kv
