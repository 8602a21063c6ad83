/*
 * Builds the play-mode list rows for a source track and reshapes its note bars when the mode
 * changes. A row's noteLength is N for 1/N of a bar, or 33 for single note or single play.
 * patternMode is 1 for pattern rows and 0 for note rows, and multiplier is the number of bars per
 * note. ConvertForPlayMode edits note bars and the following envelopes and calls window hooks; the
 * caller stores the new mode.
 */
#include "sequences/play_mode.h"

#include <cstdio>

#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kSingleNote = 33;  // note lengths above 32 are single note / single play
constexpr int kPatternRow = 12;
constexpr uint8_t kNoteLengthEffect = 124;

std::string Format(const char* format, int n) {
  char text[32];
  // Results longer than 31 characters are cut off by snprintf.
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// Keeps only the row-12 bits at steps 0, S/len, 2·S/len, … of every note bar.
void KeepPatternGrid(Song& song, int track, int length) {
  const int steps = StepsPerBar(song, track);
  // With 32 steps and length 8 the interval is 4, keeping steps 0, 4, … 28. Length 0, or a length
  // above the steps per bar, keeps every step.
  int interval = length > 0 ? steps / length : 1;
  if (interval < 1) interval = 1;
  uint32_t mask = 0;
  // Step s is bit 31 − s.
  for (int s = 0; s < steps; s += interval) mask |= 1u << (31 - s);
  for (int n = 0; n < kNoteBarsPerTrack; ++n) song.noteBar(track, n).rows[kPatternRow] &= mask;
}

}  // namespace

std::vector<PlayModeRow> PlayModeRows(const Song& song, int track) {
  std::vector<PlayModeRow> rows;
  if (!IsSourceTrack(song, track)) return rows;
  const TrackRecord& r = song.track(track);
  const bool midi = r.type == kTypeMidi;
  // A bar of 24 steps marks 3/4 time, which offers lengths that divide 24.
  const bool threeFour = StepsPerBar(song, track) == 24;
  static constexpr int kLengths32[] = {2, 4, 8, 16, 32};
  static constexpr int kLengths24[] = {3, 6, 12, 24};
  const int* lengths = threeFour ? kLengths24 : kLengths32;
  const int lengthCount = threeFour ? 4 : 5;
  // Percussion sets (a set that is not MIDI) offer neither single play nor pattern rows, so their
  // list starts at the note rows.
  if (!(r.isSet && !midi)) {
    rows.push_back({midi ? "Single Note\tBars" : "Single Play\tBars", kSingleNote, 1, 1});
    for (int i = 0; i < lengthCount; ++i)
      rows.push_back(
          {Format("1/%d bar\tPattern", lengths[i]), static_cast<uint16_t>(lengths[i]), 1, 1});
  }
  if (midi) {
    // MIDI tracks can hold one note over 8, 4, 2 or 1 bars through the multiplier; other sources
    // offer only one bar.
    for (int bars : {8, 4, 2, 1})
      rows.push_back({Format("%d bar     \tNotes", bars), 1, 0, static_cast<uint8_t>(bars)});
  } else {
    rows.push_back({Format("%d bar     \tNotes", 1), 1, 0, 1});
  }
  for (int i = 0; i < lengthCount; ++i)
    rows.push_back(
        {Format("1/%d bar\tNotes", lengths[i]), static_cast<uint16_t>(lengths[i]), 0, 1});
  return rows;
}

void ConvertForPlayMode(Studio& studio, int track, int oldLength, int oldPatternMode, int newLength,
                        int newPatternMode) {
  if (track < 0 || track >= kMaxTracks) return;
  Song& song = studio.song;
  // Switching to single note or single play drops every stored note bar. From one single span to
  // another, the hook gets the span as newLength − 32, so 34 gives 2.
  if (newLength >= kSingleNote) {
    CallHook(studio.hooks.closePatternWindow, track);
    ClearTrackNoteBars(song, track);
    if (oldLength >= kSingleNote) CallHook(studio.hooks.setSingleNoteSpan, track, newLength - 32);
  }
  if (newPatternMode == 0 && oldPatternMode == 1) CallHook(studio.hooks.closePatternWindow, track);
  // From notes to pattern, only row 12 survives, thinned to the new length's grid, and every other
  // pitch row is cleared.
  if (oldPatternMode == 0 && newPatternMode == 1 && newLength < kSingleNote) {
    KeepPatternGrid(song, track, newLength);
    for (int n = 0; n < kNoteBarsPerTrack; ++n)
      for (int row = 0; row < kPitchRows; ++row)
        if (row != kPatternRow) song.noteBar(track, n).rows[row] = 0;
  }
  // oldLength > 0 guards the division below.
  if (oldPatternMode == 0 && newPatternMode == 0 && newLength < kSingleNote && oldLength > 0) {
    // Note-length envelopes of the old effects kind follow the track's note length.
    for (int t = track + 1; t < kMaxTracks && !IsSourceTrack(song, t); ++t) {
      // Only the tracks after this one, up to the next source track, are visited.
      const TrackRecord& r = song.track(t);
      if (r.type != kTypeObsoleteEffects || r.effect != kNoteLengthEffect) continue;
      for (int row = 0; row < kEnvelopeRows; ++row) {
        int8_t* bytes = song.envelopeRow(t, row);
        for (int s = 0; s < kEnvelopeRowSteps; ++s) {
          if (bytes[s] < 0) continue;  // no point, or a default point: nothing to rescale
          // Rescales by newLength/oldLength with truncation: 64 going from length 16 to 8 gives
          // 32. Results above 127 are held at 127.
          int v = bytes[s] * newLength / oldLength;
          bytes[s] = static_cast<int8_t>(v > 127 ? 127 : v);
        }
      }
    }
  }
  if (song.track(track).type == kTypeCutoff) {
    // Hits spread onto the finer grid: each hit gains one halfway to the next.
    int shift = (oldLength == 8 && newLength == 16)    ? 2
                : (oldLength == 16 && newLength == 32) ? 1
                                                       : 0;
    // With 32 steps, 1/8 hits sit 4 steps apart, so shifting by 2 puts a copy halfway; 1/16 hits
    // are 2 apart and shift by 1. The return skips the grid thinning below.
    if (shift) {
      for (int n = 0; n < kNoteBarsPerTrack; ++n) {
        uint32_t& row = song.noteBar(track, n).rows[kPatternRow];
        row |= row >> shift;
      }
      return;
    }
  }
  // Within the same non-zero pattern mode, a length no finer than before thins row 12 to the new
  // grid; a finer length keeps every bit.
  if (newLength < kSingleNote && oldPatternMode == newPatternMode && newPatternMode != 0 &&
      newLength <= oldLength)
    KeepPatternGrid(song, track, newLength);
}

}  // namespace kv
