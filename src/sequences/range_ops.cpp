/*
 * Edits a selected span of a track's steps in one of three views: note bits, envelope bytes, or
 * per-bar effect level cells. Each edit clamps the selection with Clamp. When nothing is left it
 * returns 0 and records nothing; otherwise it records undo through Begin, changes the song, and
 * calls Finish. Steps are addressed globally as g = note bar × steps per bar + step, and note step
 * s is bit 31 − s of a row word.
 */
#include "sequences/range_ops.h"

#include <algorithm>
#include <utility>

#include "sequences/sequence_store.h"

namespace kv {

namespace {

// Undo kinds of the edits, to which the view is added.
constexpr int kKindClear = 109;
constexpr int kKindCut = 115;
constexpr int kKindTranspose = 118;
constexpr int kKindFlip = 118;
constexpr int kKindMirror = 120;
constexpr int kKindFill = 122;
constexpr int kKindLine = 124;

// These arrays are indexed by the view, in the order notes, envelope, bar levels, and each edit's
// undo kind is its base plus the same view.
constexpr const char* kClearNames[] = {"Note Clear", "Envelope Clear", "Effect level Clear"};
constexpr const char* kCutNames[] = {"Note Cut", "Envelope Cut", "Effect level Cut"};
constexpr const char* kFlipNames[] = {"Note Flip", "Envelope Flip", "Effect level Flip"};
constexpr const char* kMirrorNames[] = {"Note Mirror", "Envelope Mirror", "Effect level Mirror"};
constexpr const char* kFillNames[] = {"Note Pattern", "Envelope Pattern", "Effect level Pattern"};
constexpr const char* kLineNames[] = {"Note Line", "Envelope Line", "Effect level Line"};

// The selection clamped to what the view holds; empty (first > last) when nothing is left.
struct Span {
  int first;
  int last;
  int steps;  // steps per note bar or envelope row
  // The selected pitch rows matter only for the notes view.
  int rowFirst;
  int rowLast;
  bool empty() const { return first > last; }
  int count() const { return last - first + 1; }
};

// barLimit bounds only the bar-levels view; the other views end at the last step of the last note
// bar. Clamping can leave first > last, for example when a selection starts past the limit, and
// callers then do nothing.
Span Clamp(const Song& song, int track, const StepRange& range, int barLimit) {
  Span span{range.first, range.last, StepsPerBar(song, track), range.firstRow, range.lastRow};
  int limit = range.view == kViewBarLevels ? barLimit : kNoteBarsPerTrack * span.steps;
  span.first = std::max(span.first, 0);
  span.last = std::min(span.last, limit - 1);
  span.rowFirst = std::max(span.rowFirst, 0);
  span.rowLast = std::min(span.rowLast, kPitchRows - 1);
  // A notes selection with no pitch row left is made empty, so callers return without recording
  // undo.
  if (range.view == kViewNotes && span.rowFirst > span.rowLast) span.last = span.first - 1;
  return span;
}

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}
bool ValidView(int view) {
  return view >= kViewNotes && view <= kViewBarLevels;
}

void Begin(Studio& studio, int track, int kind, const char* name) {
  CallHook(studio.hooks.recordSequenceUndo, track, kind, name);
}

// Runs after every change: it marks the song modified and recomputes the sequence length, and it
// requests a repaint only for the bar-levels view.
void Finish(Studio& studio, int track, int view) {
  studio.song.modified = true;
  RecomputeSequenceLength(studio, track);
  if (view == kViewBarLevels) CallHook(studio.hooks.repaintTrack, track);
}

// The bits of note bar n's steps that fall inside the selection.
uint32_t StepMask(const Span& span, int n) {
  uint32_t mask = 0;
  int base = n * span.steps;
  for (int s = 0; s < span.steps; ++s)
    if (base + s >= span.first && base + s <= span.last) mask |= 1u << (31 - s);
  return mask;
}

// Envelope bytes are addressed like note steps: g = 70 with 32 steps per row is byte 6 of row 2.
int8_t& EnvelopeByte(Song& song, int track, int g, int steps) {
  return song.envelopeRow(track, g / steps)[g % steps];
}

// A level 0..127 is stored as kLevelCellBase + level; Flip leaves other cell values alone and Line
// reads them as 0.
bool HoldsLevel(int cell) {
  return cell >= kLevelCellBase && cell <= kLevelCellBase + 127;
}

// Moves linearly from start toward end with integer division. Since i runs 0..n−1, the last step
// stops short of end: start 0, end 40 and n 4 give 0, 10, 20, 30.
int BandValue(int start, int end, int i, int n) {
  return start + (end - start) * i / n;
}

}  // namespace

// Notes lose their selected bits in the selected rows, envelope bytes become kNoPoint, and
// bar-level cells become 0. A bar-levels selection ends at the song's bar count.
int ClearRange(Studio& studio, int track, const StepRange& range) {
  if (!ValidTrack(track) || !ValidView(range.view)) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, song.barCount());
  if (span.empty()) return 0;
  Begin(studio, track, kKindClear + range.view, kClearNames[range.view]);
  if (range.view == kViewNotes) {
    for (int n = 0; n < kNoteBarsPerTrack; ++n) {
      uint32_t keep = ~StepMask(span, n);
      for (int r = span.rowFirst; r <= span.rowLast; ++r) song.noteBar(track, n).rows[r] &= keep;
    }
  } else if (range.view == kViewEnvelope) {
    for (int g = span.first; g <= span.last; ++g)
      EnvelopeByte(song, track, g, span.steps) = kNoPoint;
  } else {
    for (int b = span.first; b <= span.last; ++b) song.cell(b, track) = 0;
  }
  Finish(studio, track, range.view);
  return 1;
}

int CutRange(Studio& studio, int track, const StepRange& range) {
  if (!ValidTrack(track) || range.view == kViewBarLevels || !ValidView(range.view)) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, 0);
  if (span.empty()) return 0;
  Begin(studio, track, kKindCut + range.view, kCutNames[range.view]);
  const int total = kNoteBarsPerTrack * span.steps;
  const int shift = span.count();
  if (range.view == kViewNotes) {
    // Walking forward works in place because each source from = g + shift lies ahead of g and has
    // not been overwritten yet.
    for (int g = span.first; g < total; ++g) {
      int from = g + shift;
      uint32_t bit = 1u << (31 - g % span.steps);
      NoteBar& to = song.noteBar(track, g / span.steps);
      for (int r = span.rowFirst; r <= span.rowLast; ++r) {
        bool on = from < total &&
                  (song.noteBar(track, from / span.steps).rows[r] >> (31 - from % span.steps)) & 1u;
        to.rows[r] = on ? (to.rows[r] | bit) : (to.rows[r] & ~bit);
      }
    }
  } else {
    for (int g = span.first; g < total; ++g) {
      int from = g + shift;
      EnvelopeByte(song, track, g, span.steps) =
          from < total ? EnvelopeByte(song, track, from, span.steps) : kNoPoint;
    }
  }
  Finish(studio, track, range.view);
  return 1;
}

// "Up" moves each selected note from row r to row r + 1 within the selected rows; rows and steps
// outside the selection are untouched.
int TransposeRange(Studio& studio, int track, const StepRange& range, bool up) {
  if (!ValidTrack(track) || range.view != kViewNotes) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, 0);
  if (span.empty()) return 0;
  // Notes on the edge row in the direction of the move would be lost: refuse.
  const int edge = up ? span.rowLast : span.rowFirst;
  // The check runs before Begin, so a refused transpose records no undo.
  for (int n = 0; n < kNoteBarsPerTrack; ++n)
    if (song.noteBar(track, n).rows[edge] & StepMask(span, n)) return 0;
  Begin(studio, track, kKindTranspose, "Note Transpose");
  for (int n = 0; n < kNoteBarsPerTrack; ++n) {
    uint32_t mask = StepMask(span, n);
    if (!mask) continue;
    uint32_t* rows = song.noteBar(track, n).rows;
    if (up) {
      // Runs top-down so each row copies its lower neighbour before that neighbour is overwritten;
      // the lowest selected row is then emptied.
      for (int r = span.rowLast; r > span.rowFirst; --r)
        rows[r] = (rows[r] & ~mask) | (rows[r - 1] & mask);
      rows[span.rowFirst] &= ~mask;
    } else {
      for (int r = span.rowFirst; r < span.rowLast; ++r)
        rows[r] = (rows[r] & ~mask) | (rows[r + 1] & mask);
      rows[span.rowLast] &= ~mask;
    }
  }
  Finish(studio, track, range.view);
  return 1;
}

// Reflects values inside a band whose low and high edges each slide linearly across the selection.
// A value v with lo ≤ v ≤ hi becomes lo + hi − v, so with lo 10 and hi 100 a 30 becomes 80. Values
// outside the band, envelope bytes without a point (negative) and cells holding no level stay as
// they are.
int FlipRange(Studio& studio, int track, const StepRange& range, const ValueBand& band) {
  if (!ValidTrack(track) || range.view == kViewNotes || !ValidView(range.view)) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, song.barCount());
  if (span.empty()) return 0;
  Begin(studio, track, kKindFlip + range.view, kFlipNames[range.view]);
  const int n = span.count();
  for (int g = span.first; g <= span.last; ++g) {
    int i = g - span.first;
    int lo = BandValue(band.lowStart, band.lowEnd, i, n);
    int hi = BandValue(band.highStart, band.highEnd, i, n);
    if (range.view == kViewEnvelope) {
      int8_t& v = EnvelopeByte(song, track, g, span.steps);
      if (v >= 0 && lo <= v && v <= hi) v = static_cast<int8_t>(lo + hi - v);
    } else {
      uint16_t& cell = song.cell(g, track);
      int v = cell - kLevelCellBase;
      if (HoldsLevel(cell) && lo <= v && v <= hi)
        cell = static_cast<uint16_t>(kLevelCellBase + lo + hi - v);
    }
  }
  Finish(studio, track, range.view);
  return 1;
}

// Reverses the selection by swapping from both ends inward; with an odd count the middle step
// stays. Values are swapped as they are, including empty envelope points and non-level cells.
int MirrorRange(Studio& studio, int track, const StepRange& range) {
  if (!ValidTrack(track) || range.view == kViewNotes || !ValidView(range.view)) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, song.barCount());
  if (span.empty()) return 0;
  Begin(studio, track, kKindMirror + range.view, kMirrorNames[range.view]);
  for (int j = 0; j <= (span.last - span.first) / 2; ++j) {
    int a = span.first + j;
    int b = span.last - j;
    if (range.view == kViewEnvelope)
      std::swap(EnvelopeByte(song, track, a, span.steps), EnvelopeByte(song, track, b, span.steps));
    else
      std::swap(song.cell(a, track), song.cell(b, track));
  }
  Finish(studio, track, range.view);
  return 1;
}

// Draws a straight line between the values at the selection's two ends, which are read before any
// write; an envelope byte without a point and a cell with no level both read as 0. With p 10 and q
// 50 across five steps it writes 10, 20, 30, 40, 50, with fractions truncated.
int LineRange(Studio& studio, int track, const StepRange& range) {
  if (!ValidTrack(track) || range.view == kViewNotes || !ValidView(range.view)) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, kMaxBars);
  if (span.empty()) return 0;
  auto read = [&](int g) {
    if (range.view == kViewEnvelope)
      return std::max<int>(EnvelopeByte(song, track, g, span.steps), 0);
    int cell = CellAt(song, track, g);
    return HoldsLevel(cell) ? cell - kLevelCellBase : 0;
  };
  const int p = read(span.first);
  const int q = read(span.last);
  Begin(studio, track, kKindLine + range.view, kLineNames[range.view]);
  const int width = span.last - span.first;
  for (int i = 0; i <= width; ++i) {
    int v = width == 0 ? p : static_cast<int>(p + static_cast<double>(q - p) * i / width);
    int g = span.first + i;
    if (range.view == kViewEnvelope)
      EnvelopeByte(song, track, g, span.steps) = static_cast<int8_t>(v);
    else if (!WriteEffectLevel(studio, track, g, v))
      break;
  }
  Finish(studio, track, range.view);
  return 1;
}

// value(i, n) gives the level for the i-th of n selected steps. Results are clamped to 0..127, so
// a generator returning 200 writes 127. A null generator is refused, and a refused bar-level write
// ends the fill as it does in LineRange.
int FillRange(Studio& studio, int track, const StepRange& range, const FillGenerator& value) {
  if (!ValidTrack(track) || range.view == kViewNotes || !ValidView(range.view) || !value) return 0;
  Song& song = studio.song;
  Span span = Clamp(song, track, range, kMaxBars);
  if (span.empty()) return 0;
  Begin(studio, track, kKindFill + range.view, kFillNames[range.view]);
  const int n = span.count();
  for (int i = 0; i < n; ++i) {
    int v = std::clamp(value(i, n), 0, 127);
    int g = span.first + i;
    if (range.view == kViewEnvelope)
      EnvelopeByte(song, track, g, span.steps) = static_cast<int8_t>(v);
    else if (!WriteEffectLevel(studio, track, g, v))
      break;
  }
  Finish(studio, track, range.view);
  return 1;
}

}  // namespace kv
