#pragma once
// Edits of a selected range of one track's sequence, as the note window and the Effects
// Toolbox make them: on note bars, on envelope steps, or on the song bars' level cells. Each
// records one undo step first and ends by recomputing the track's sequence length.
#include <functional>

#include "song/song_records.h"
#include "song/studio.h"

namespace kv {

// What the note window shows; the undo kinds of the edits count from it.
enum SequenceView : int { kViewNotes = 0, kViewEnvelope = 1, kViewBarLevels = 2 };

// A selection: global steps first..last (noteBar × StepsPerBar + step, or envelope row ×
// StepsPerBar + step), or song bars in the bar-level view; for note bars also the pitch rows.
struct StepRange {
  int view = kViewNotes;
  int first = 0;
  int last = -1;
  int firstRow = 0;
  int lastRow = kPitchRows - 1;
};

// The value band of Flip and the fill, at the selection's left and right edges (0..127).
struct ValueBand {
  int lowStart = 0;
  int highStart = 127;
  int lowEnd = 0;
  int highEnd = 127;
};

// Gives the value (0..127) of the index-th of count selected steps.
using FillGenerator = std::function<int(int index, int count)>;

// Each returns 1 when it edited, 0 when it did nothing (empty selection, no track, an edit
// that does not apply to the view, or a refused transpose).
int ClearRange(Studio& studio, int track, const StepRange& range);
int CutRange(Studio& studio, int track, const StepRange& range);
int TransposeRange(Studio& studio, int track, const StepRange& range, bool up);
int FlipRange(Studio& studio, int track, const StepRange& range, const ValueBand& band);
int MirrorRange(Studio& studio, int track, const StepRange& range);
int LineRange(Studio& studio, int track, const StepRange& range);
int FillRange(Studio& studio, int track, const StepRange& range, const FillGenerator& value);

}  // namespace kv
