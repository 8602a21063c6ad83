#pragma once
// The grid's inline value edit: which value a column holds for a track, the text the edit field
// opens with, and applying the typed text with the ranges and messages of each field. A value
// is stored only when it is in range; every store records its undo step, invalidates the
// track's rendered bars and marks the song modified.
#include <string>

#include "song/studio.h"

namespace kv {

// Field codes of the edited values (also the undo kinds of their steps).
enum GridField : int {
  kFieldNone = 0,
  kFieldPan = 3,    // pan, or release in the attack display
  kFieldLevel = 4,  // volume / effect level, or attack in the attack display
  kFieldTempo = 7,  // the song tempo
  kFieldTrackBpm = 14,
  kFieldPitch = 23,
  kFieldTime = 39,  // delay (ms or effect time), or the bar cutoff in the cutoff display
};

struct GridDisplay {
  bool attackRelease = false;  // the level columns show Attack and Release
  bool barCutoff = false;      // the time column of audio-file tracks shows the bar cutoff
};

// True when the field can be edited on the track (track ignored for the tempo).
bool FieldEditable(const Song& song, int field, int track, const GridDisplay& display);
// The current value as the edit field shows it ("120.5", "-0.5", "3", ...).
std::string FieldText(const Song& song, int field, int track, const GridDisplay& display);

enum EditResult : int { kEditUnchanged = -1, kEditRefused = 0, kEditStored = 1 };

// Reads `text` as the field's value and stores it when valid. Text equal to `original` does
// nothing. A value out of range (or text that is no number) shows the field's message with the
// warning icon and the application title, and stores nothing.
int ApplyFieldText(Studio& studio, int field, int track, const GridDisplay& display,
                   const std::string& original, const std::string& text);

// The track's rendered bars are to be rendered again.
void InvalidateTrackAudio(Studio& studio, int track);
// A track changed: its rendered bars are invalidated and a MIDI track's channel is told.
void TrackEdited(Studio& studio, int track, bool sendMidi);

// The sample length (and the span of a single-play track) after its tempo or pitch changed.
void UpdateSampleLength(Studio& studio, int track);

// Pitch shown in a row: tenths of a semitone for audio-file tracks ("+1.5"), else semitones.
std::string PitchText(const Song& song, int track);

}  // namespace kv
