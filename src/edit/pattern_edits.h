#pragma once
// The pattern edit windows' edits of a track's rhythm: one box per 1/N-bar hit of pitch row 12
// in each note bar, switched by clicks and drags, and the windows' Cut, Copy, Clear, Paste and
// Insert on whole note bars through the note window's clipboard. Each records its undo step.
#include "song/studio.h"

namespace kv {

constexpr int kPatternRow = 12;  // the row a pattern or cutoff rhythm plays
constexpr int kMaxPatternWindows = 8;

// Undo kinds: a box click or drag, then the Edit menu's commands.
constexpr int kUndoPatternEdit = 1;
constexpr int kUndoPatternPaste = 127;
constexpr int kUndoPatternClear = 128;
constexpr int kUndoPatternCut = 129;
constexpr int kUndoPatternInsert = 130;

// True for a track a pattern window edits: a source track in "Pattern" play mode with a
// 1/N-bar length, or a cutoff sequence.
bool IsPatternTrack(const Song& song, int track);
// Boxes per note bar: the track's `noteLength` N; 0 when the track has no pattern.
int PatternBoxes(const Song& song, int track);
// The step (0..StepsPerBar-1) that box b switches: StepsPerBar × b / N.
int PatternBoxStep(const Song& song, int track, int box);
bool PatternBoxOn(const Song& song, int track, int noteBar, int box);
// Sets or clears box b of a note bar; true when it changed.
bool SetPatternBox(Studio& studio, int track, int noteBar, int box, bool on);

// A mouse edit is one undo step from press to release; the release recomputes the track's
// sequence length when anything changed.
void BeginPatternEdit(Studio& studio, int track);
void EndPatternEdit(Studio& studio, int track, bool changed);

// Note bars shown: 16, or with autosize the fewest of 4, 8 and 16 that hold the sequence.
int PatternRowsShown(const Song& song, int track, bool autoSize);
// The caption's size cycle: 16 → 4 (sequences up to 4 bars) or 8 (up to 8 bars), 4 → 8,
// 8 → 16.
int NextPatternRows(int rows, int sequenceLength);

// The Edit menu's commands on note bars first..last; 1 when done. Copy puts all 25 rows of
// the bars on the note window's clipboard.
int CopyPatternBars(Studio& studio, int track, int first, int last);
int CutPatternBars(Studio& studio, int track, int first, int last);
int ClearPatternBars(Studio& studio, int track, int first, int last);
// Inserts the clipboard's row-12 hits at note bar `at`, moving the later steps on; tells the
// user why when it cannot.
int PastePatternBars(Studio& studio, int track, int at);
// Inserts as many empty steps as the clipboard holds at note bar `at`.
int InsertPatternBars(Studio& studio, int track, int at);
bool CanPastePattern(Studio& studio, int track);

}  // namespace kv
