/*
 * Writes and removes multi-bar samples in a track's bar cells, numbering each cell by its bar
 * within the sample.
 */
#include "audio/place_sample.h"

#include "song/song_model.h"

namespace kv {

namespace {

int SpanBars(const TrackRecord& r) {
  // A note length of 33 or more counts bars, so 36 gives 4 bars; anything shorter fills one bar.
  return r.noteLength >= 33 ? r.noteLength - 32 : 1;
}

bool IsStart(uint16_t cell) {
  return cell == kSampleStart || cell == kSpecialStart;
}

bool IsContinuation(uint16_t cell) {
  // Values 2 and up continue a sample, except kSpecialStart, which begins one.
  return cell >= 2 && cell != kSpecialStart;
}

}  // namespace

int PlaceSample(Studio& studio, int bar, int track) {
  Song& song = studio.song;
  if (track < 0 || track >= kMaxTracks || bar < 0 || bar >= kMaxBars) return 0;
  const int span = SpanBars(song.track(track));
  int end = bar + 1;  // one past the last cell written
  while (end < bar + span && !(end < song.barCount() && IsStart(song.cell(end, track)))) ++end;
  if (end > song.barCount() && !SetBarCount(studio, end, 1)) {
    studio.user.ShowMessage(kMsgCannotPlaceSample, kTitleOutOfMemory, Icon::Warning);
    return 0;
  }
  for (int b = bar; b < end; ++b) song.cell(b, track) = static_cast<uint16_t>(b - bar + 1);
  song.modified = true;
  return 1;
}

int RemoveSample(Studio& studio, int bar, int track) {
  Song& song = studio.song;
  if (track < 0 || track >= kMaxTracks || bar < 0 || bar >= song.barCount()) return 0;
  if (!IsStart(song.cell(bar, track))) return 0;
  const int span = SpanBars(song.track(track));
  int before = bar > 0 ? song.cell(bar - 1, track) : 0;
  // A special start just before counts as the first bar of its sample.
  if (before == kSpecialStart) before = 1;
  // Example: with span 4 and a 2 before, this bar gets 3, the next continuation gets 4, and the
  // rest get 0.
  int next = before >= 1 && before < span ? before + 1 : 0;
  for (int b = bar; b < song.barCount(); ++b) {
    if (b > bar && !IsContinuation(song.cell(b, track))) break;
    song.cell(b, track) = static_cast<uint16_t>(next);
    next = next > 0 && next < span ? next + 1 : 0;
  }
  song.modified = true;
  return 1;
}

}  // namespace kv
