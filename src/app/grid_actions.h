#pragma once
// What the grid's controls and bar cells do to the song, without the widget: placing and
// removing runs, levels and audio routings in bar cells, the track switches, the song
// controls, and the choices of the list popup. Each records its undo step, invalidates the
// rendered bars of the track and marks the song modified.
#include <string>
#include <vector>

#include "song/studio.h"

namespace kv {

// Undo kinds of the grid's one-track steps.
constexpr int kUndoKindBar = 0;
constexpr int kUndoKindPattern = 1;
constexpr int kUndoKindLength = 2;
constexpr int kUndoKindSwitch = 4;
constexpr int kUndoKindFrequency = 8;
constexpr int kUndoKindMasterLevel = 9;
constexpr int kUndoKindEffect = 13;
constexpr int kUndoKindBaseNote = 25;
constexpr int kUndoKindKeyType = 26;
constexpr int kUndoKindType = 36;
constexpr int kUndoKindCrossDelay = 46;
constexpr int kUndoKindLevelCells = 104;
constexpr int kUndoKindCutoffType = 134;

// Left click in a run track's cell: removes the run starting (or the marker) there, else
// starts a run, growing the song to hold it. With AutoSequence runs are placed back to back up
// to `fillLast` (stopping at the first cell already in use). 1 when the song changed.
int ToggleRunAt(Studio& studio, int track, int bar, bool autoSequence, int fillLast);
// Right click in a run track's cell: sets the end marker there, or takes it away again.
int ToggleRunMarker(Studio& studio, int track, int bar);
// Audio channel cell: the next assigned audio output, else 0 (stays 0 with fewer than two
// installed outputs).
int StepAudioChannelCell(Studio& studio, int track, int bar);
int InstalledOutputs(Studio& studio);
bool OutputAssigned(Studio& studio, int output);  // output 1..4
// Effects track cell level from the height of a click: y from the top of a cell h high.
int LevelFromHeight(int y, int h);
// Sets the runs of a single-note track to `bars` bars from each start.
void SetSingleNoteSpan(Studio& studio, int track, int bars);

// Track switches.
void ToggleTrackActive(Studio& studio, int track);
void ToggleThreeFour(Studio& studio, int track);
void ToggleSwitch(Studio& studio, int track);  // Cross Delay (effects) or Sustain (flags169)
void ToggleAutoBpm(Studio& studio, int track);
void StepRepeatCount(Studio& studio, int track, int delta);  // Delay effects track
void StepShuffleResolution(Studio& studio, int track);
void StepCutoffResolution(Studio& studio, int track);
void ShiftOctave(Studio& studio, int track, int direction);
// Switches one step of note bar 0's pattern row (a one-bar pattern or cutoff rhythm).
void TogglePatternStep(Studio& studio, int track, int step);
// The steps of the one-bar pattern a pattern track or cutoff sequence shows (0 when none).
int PatternStepCount(const Song& song, int track);

// Song controls.
void StepTempo(Studio& studio, int delta);  // whole beats per minute, within 60..480
void StepFrequency(Studio& studio, int delta);
void SetMasterVolume(Studio& studio, int level);
void StepBaseNote(Studio& studio, int delta);
void StepKeyType(Studio& studio);

// List popup choices.
struct ListRow {
  std::string text;
  int value = 0;
  bool marked = false;  // the track's current choice
};
// Track kinds offered by the kind list: Audio file, Midi channel, Effects track, New section,
// Audio channel, Cutoff sequence.
std::vector<ListRow> TrackKindRows(const Song& song, int track);
// Audio effects in list order (kind 5), controllers of the owner's channel (kind 4).
std::vector<ListRow> AudioEffectRows(const Song& song, int track);
std::vector<ListRow> CutoffRows(const Song& song, int track);
std::vector<ListRow> PlayModeListRows(const Song& song, int track);
std::vector<ListRow> DelayRows(const Song& song, int track);
constexpr int kDelayMilliseconds = 0;  // DelayRows value of the "ms" row

int ChooseTrackKind(Studio& studio, int track, int type);
// listKind 5: audio effect (flags169 set first), 4: MIDI controller.
int ChooseEffect(Studio& studio, int track, int code, int listKind);
int ChooseCutoff(Studio& studio, int track, int code);
int ChoosePlayMode(Studio& studio, int track, int row);
int ChooseDelay(Studio& studio, int track, int value);
int ChooseMidiChannel(Studio& studio, int track, int channel);
int ChooseProgram(Studio& studio, int track, int program);

// The installed output devices, marked where assigned to an output ("Out 2  name").
std::vector<ListRow> OutputDeviceRows(Studio& studio);
// Assigns a device to the first free output 2..4, or takes it off the output it has (output 1
// is chosen from the device menu and stays). 1 when something changed.
int ToggleOutputDevice(Studio& studio, int device);

}  // namespace kv
