#include "sequences/sequence_eval.h"

#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kTicksPerBar = 96;
constexpr int kLastEnvelopeBar = 15;  // a note-following envelope advances at most this far

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

// Walks back from (row, step), 0-based, through earlier rows from their last step; the first
// byte that is a point (a value or a default point), or kNoPoint.
int WalkBack(const Song& song, int track, int row, int step, int steps) {
  for (int r = row; r >= 0; --r) {
    const int8_t* bytes = song.envelopeRow(track, r);
    for (int s = step; s >= 0; --s)
      if (bytes[s] >= 0 || bytes[s] == kDefaultPoint) return bytes[s];
    step = steps - 1;
  }
  return kNoPoint;
}

// Ticks since the owner's most recent note start before or at (bar, tick) and the envelope
// bar (1-based) they fall in; false when the owner plays no note there.
bool TicksSinceNote(const Studio& studio, int owner, int bar, int tick, int& elapsed,
                    int& envelopeBar) {
  const Song& song = studio.song;
  if (!IsSourceTrack(song, owner)) return false;
  const int steps = StepsPerBar(song, owner);
  const int ticksPerStep = steps == 24 ? 4 : 3;
  int c = CellAt(song, owner, bar);
  int k = tick;
  elapsed = tick % ticksPerStep;
  if (bar > 0 && c == 0) {
    c = CellAt(song, owner, bar - 1);
    elapsed = tick + 1;
    k = kTicksPerBar - 1;
  }
  if (c < 1 || c > kNoteBarsPerTrack) return false;
  int step = k / ticksPerStep;
  bool found = false;
  for (int n = c - 1; n >= 0 && !found; --n) {
    const NoteBar& notes = PlayedNoteBar(studio, owner, n);
    uint32_t any = 0;
    for (uint32_t row : notes.rows) any |= row;
    for (int s = step; s >= 0; --s) {
      if ((any >> (31 - s)) & 1u) {
        found = true;
        break;
      }
      elapsed += ticksPerStep;
    }
    step = steps - 1;
  }
  if (!found) return false;
  envelopeBar = 1;
  while (elapsed >= kTicksPerBar && envelopeBar < kLastEnvelopeBar) {
    elapsed -= kTicksPerBar;
    ++envelopeBar;
  }
  return true;
}

// The raw envelope byte in force at (songBar, tick): a value, kDefaultPoint or kNoPoint.
int EnvelopeByteAt(const Studio& studio, int track, int songBar, int tick, int levelBar) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  const bool use96ths = r.use96ths != 0;
  const int steps = StepsPerBar(song, track);
  const int ticksPerStep = TicksPerStep(song, track);
  int rows = r.sequenceLength;
  if (rows < 1) rows = 1;
  if (rows > kEnvelopeRows) rows = kEnvelopeRows;
  const int bars = use96ths ? (rows - 1) / 4 + 1 : rows;

  int s = tick / ticksPerStep;
  int e = 1;
  int mode = r.envelopeMode;
  if (mode == 2) {
    int owner = OwnerOf(song, track);
    if (!IsSourceTrack(song, owner)) {
      mode = 0;
    } else {
      int start = songBar < song.barCount() ? songBar : song.barCount() - 1;
      while (start >= 0 && song.cell(start, owner) != 1) --start;
      e = songBar - start + 1;  // no start yet: counted from the song's beginning
    }
  }
  switch (mode) {
    case 1:
      e = songBar - levelBar + 1;
      break;
    case 2:
      break;
    case 3: {
      int elapsed = 0;
      if (!TicksSinceNote(studio, OwnerOf(song, track), songBar, tick, elapsed, e)) return kNoPoint;
      s = elapsed / ticksPerStep;
      break;
    }
    default:
      e = songBar % bars + 1;
      break;
  }

  int row = e;
  if (use96ths) {
    row = 4 * e - 3 + s / 24;
    s %= 24;
  }
  // Rows beyond the envelope are empty, so walking back reads its last point; past the 16
  // stored rows row 16 plays again, step by step, in every bar.
  if (row > kEnvelopeRows) row = kEnvelopeRows;
  if (s >= steps) s = steps - 1;
  return WalkBack(song, track, row - 1, s, steps);
}

int Scale(int value, int level, int scale) {
  switch (scale) {
    case 1:
      return 127 - (127 - value) * level / 127;
    case 2:
      return value > 64 ? 64 + (value - 64) * level / 127 : 64 - (64 - value) * level / 127;
    default:
      return value * level / 127;
  }
}

}  // namespace

int NotesForBar(const Song& song, int track, int songBar) {
  int c = CellAt(song, track, songBar);
  return (c >= 1 && c <= kNoteBarsPerTrack) ? c - 1 : kNone;
}

int EffectLevelAt(const Song& song, int track, int songBar, int* levelBar) {
  if (levelBar) *levelBar = -1;
  if (!ValidTrack(track) || songBar < 0) return kNone;
  int b = songBar < song.barCount() ? songBar : song.barCount() - 1;
  for (; b >= 0; --b) {
    int c = song.cell(b, track);
    if (c == 0) continue;
    if (levelBar) *levelBar = b;
    // "Off", and any cell that is no level (damaged files), stop the effect.
    if (c < kLevelCellBase || c > kLevelCellBase + 127) return kNone;
    return c - kLevelCellBase;
  }
  return kNone;
}

int DefaultPointValue(const Studio& studio, int track) {
  const Song& song = studio.song;
  if (!ValidTrack(track)) return kNone;
  int effect = song.track(track).effect;
  int owner = OwnerOf(song, track);
  if (IsMidiTrack(song, owner)) {
    if (!studio.hooks.controllerDefault) return kNone;
    int value = studio.hooks.controllerDefault(song.track(owner).midiChannel, effect);
    return (value >= 0 && value < 255) ? value : kNone;
  }
  switch (effect) {
    case 2:  // Hi Filter
      return 127;
    case 11:  // Low Filter
    case 16:  // Reverb
    case 18:  // Gated Reverb
      return 0;
    default:
      return kNone;
  }
}

int EnvelopeValueAt(const Studio& studio, int track, int songBar, int tick) {
  const Song& song = studio.song;
  if (tick < 0 || tick >= kTicksPerBar) return kNone;
  int levelBar = -1;
  int level = EffectLevelAt(song, track, songBar, &levelBar);
  if (level == kNone) return kNone;
  if (!HasSequence(song, track)) return level;
  int v = EnvelopeByteAt(studio, track, songBar, tick, levelBar);
  if (v == kNoPoint) return kNone;
  if (v == kDefaultPoint) return DefaultPointValue(studio, track);
  return Scale(v, level, song.track(track).envelopeScale);
}

bool CutoffHitAt(const Song& song, int track, int songBar, int tick) {
  int n = NotesForBar(song, track, songBar);
  if (n == kNone || tick < 0 || tick >= kTicksPerBar) return false;
  uint32_t row = song.noteBar(track, n).rows[12];
  if (row == 0) return false;
  int step;
  switch (song.track(track).noteLength) {
    case 32:
      if (tick % 3) return false;
      step = tick / 3;
      break;
    case 16:
      if (tick % 6) return false;
      step = 2 * (tick / 6);
      break;
    case 8:
      if (tick % 12) return false;
      step = 4 * (tick / 12);
      break;
    default:
      return false;
  }
  return (row >> (31 - step)) & 1u;
}

}  // namespace kv
