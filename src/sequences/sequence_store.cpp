/*
 * Bounds-checked reads and writes of a track's note bars, envelope rows and bar cells, plus the
 * step-grid helpers that evaluation and range edits build on. StepsPerBar and TicksPerStep derive
 * a track's grid from its 3/4 and 96ths flags. HasSequence and RecomputeSequenceLength scan the
 * stores, so `sequenceLength` follows the highest non-empty note bar or envelope row. A note row
 * is a 32-bit word with step 0 in its most significant bit, so every bit test shifts by 31 - step.
 * The note and envelope setters do not mark the song modified; WriteEffectLevel does.
 */
#include "sequences/sequence_store.h"

#include "song/song_model.h"

namespace kv {

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

// Whether a track keeps note bars (source tracks and cutoff sequences) rather than an envelope.
bool KeepsNoteBars(const TrackRecord& r) {
  return r.type == kTypeAudioFile || r.type == kTypeMidi || r.type == kTypeCutoff;
}

bool NoteBarHasNotes(const NoteBar& bar) {
  for (uint32_t row : bar.rows)
    if (row != 0) return true;
  return false;
}

}  // namespace

int StepsPerBar(const Song& song, int track) {
  if (!ValidTrack(track)) return 32;
  const TrackRecord& r = song.track(track);
  // Either flag gives 24 steps. An out-of-range track reads as 32, so callers always get a usable
  // count.
  return (r.threeFourMode != 0 || r.use96ths != 0) ? 24 : 32;
}

int TicksPerStep(const Song& song, int track) {
  // Every grid spans 96 ticks: 32 steps × 3, 24 × 4, and for 96ths 24 steps × 1, so one 24-step
  // row covers a quarter bar.
  if (ValidTrack(track) && song.track(track).use96ths != 0) return 1;
  return StepsPerBar(song, track) == 24 ? 4 : 3;
}

int CellAt(const Song& song, int track, int bar) {
  if (!ValidTrack(track) || bar < 0 || bar >= song.barCount()) return 0;
  return song.cell(bar, track);
}

bool HasSequence(const Song& song, int track) {
  if (!ValidTrack(track)) return false;
  const TrackRecord& r = song.track(track);
  // A length of 2 or more already proves content beyond the first row or bar; otherwise only row 0
  // or note bar 0 is inspected. A default point alone in row 0 does not count here, while
  // RecomputeSequenceLength counts it.
  if (r.sequenceLength >= 2) return true;
  if (r.type == kTypeEffects) {
    const int8_t* row = song.envelopeRow(track, 0);
    int steps = StepsPerBar(song, track);
    for (int s = 0; s < steps; ++s)
      if (row[s] >= 0) return true;
    return false;
  }
  return NoteBarHasNotes(song.noteBar(track, 0));
}

void RecomputeSequenceLength(Studio& studio, int track) {
  if (!ValidTrack(track)) return;
  Song& song = studio.song;
  TrackRecord& r = song.track(track);
  if (!KeepsNoteBars(r) && r.type != kTypeEffects) return;
  int highest = -1;
  if (r.type == kTypeEffects) {
    int steps = StepsPerBar(song, track);
    // Scans from the last row down and stops at the first row holding a value or a default point;
    // `highest` stays -1 when every row is empty.
    for (int n = kEnvelopeRows - 1; n >= 0 && highest < 0; --n) {
      const int8_t* row = song.envelopeRow(track, n);
      for (int s = 0; s < steps; ++s)
        if (row[s] >= 0 || row[s] == kDefaultPoint) {
          highest = n;
          break;
        }
    }
  } else {
    for (int n = kNoteBarsPerTrack - 1; n >= 0; --n)
      if (NoteBarHasNotes(song.noteBar(track, n))) {
        highest = n;
        break;
      }
  }
  // Empty stores still give length 1. Example: highest note bar 2, noteLength 1, multiplier 4
  // gives 3 + 3 = 6, capped at kNoteBarsPerTrack.
  int length = 1;
  if (highest >= 0) {
    length = highest + 1;
    if (r.noteLength == 1 && r.multiplier > 1) length += r.multiplier - 1;
    if (length > kNoteBarsPerTrack) length = kNoteBarsPerTrack;
  }
  // The field is written and the repaint hook called only on a change, so repeated calls after an
  // edit cause no redraw.
  if (r.sequenceLength != length) {
    r.sequenceLength = static_cast<uint8_t>(length);
    CallHook(studio.hooks.repaintTrack, track);
  }
}

bool NoteAt(const Song& song, int track, int noteBar, int row, int step) {
  if (!ValidTrack(track) || noteBar < 0 || noteBar >= kNoteBarsPerTrack || row < 0 ||
      row >= kPitchRows || step < 0 || step >= 32)
    return false;
  // Step 0 is the word's most significant bit: step 5 tests bit 26.
  return (song.noteBar(track, noteBar).rows[row] >> (31 - step)) & 1u;
}

void SetNoteAt(Song& song, int track, int noteBar, int row, int step, bool on) {
  if (!ValidTrack(track) || noteBar < 0 || noteBar >= kNoteBarsPerTrack || row < 0 ||
      row >= kPitchRows || step < 0 || step >= 32)
    return;
  uint32_t bit = 1u << (31 - step);
  uint32_t& word = song.noteBar(track, noteBar).rows[row];
  word = on ? (word | bit) : (word & ~bit);
}

// The bounds are the row's storage size, not the track's steps per bar, so a step past a 24-step
// grid still reads its stored byte.
int8_t EnvelopeAt(const Song& song, int track, int row, int step) {
  if (!ValidTrack(track) || row < 0 || row >= kEnvelopeRows || step < 0 ||
      step >= kEnvelopeRowSteps)
    return kNoPoint;
  return song.envelopeRow(track, row)[step];
}

void SetEnvelopeAt(Song& song, int track, int row, int step, int8_t value) {
  if (!ValidTrack(track) || row < 0 || row >= kEnvelopeRows || step < 0 ||
      step >= kEnvelopeRowSteps)
    return;
  song.envelopeRow(track, row)[step] = value;
}

const NoteBar& PlayedNoteBar(const Studio& studio, int track, int noteBar) {
  if (studio.hooks.liveNoteBars) {
    // A non-null live array is indexed by noteBar as given, so the caller keeps noteBar in 0..15.
    if (const NoteBar* live = studio.hooks.liveNoteBars(track)) return live[noteBar];
  }
  return studio.song.noteBar(track, noteBar);
}

int WriteEffectLevel(Studio& studio, int track, int bar, int level) {
  if (!ValidTrack(track) || bar < 0 || bar >= kMaxBars) return 0;
  Song& song = studio.song;
  // Growing to bar + 2 leaves one empty bar after the written one; when SetBarCount fails, nothing
  // is written.
  if (bar >= song.barCount() && !SetBarCount(studio, bar + 2, 1)) return 0;
  uint16_t cell = 0;
  // Levels above 127 are clamped: 200 writes 129 + 127 = 256. -1 writes kLevelOff, and -2 or lower
  // leaves the cell at 0, empty.
  if (level >= 0)
    cell = static_cast<uint16_t>(kLevelCellBase + (level > 127 ? 127 : level));
  else if (level == -1)
    cell = kLevelOff;
  song.cell(bar, track) = cell;
  song.modified = true;
  return 1;
}

}  // namespace kv
