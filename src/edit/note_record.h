#pragma once
// Note recording: notes played on the computer keyboard or a MIDI keyboard go into a source
// track's note bars. Without playback each chord is stored at the record position, which then
// moves on by the step size (step recording); with playback one to 16 bars loop and the notes
// are quantised to the step size by the time they were played (real-time recording). Notes are
// only heard until capture is switched on; the lengths and velocities played go into "Note
// Length" and "Note Velocity" effects tracks below the recorded track when the take is
// committed. The time comes from a clock hook, so all of it runs headless against a fake clock.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgTooManyLoopBars =
    "Maximum of 16 song bars should be selected for playback while recording.";
inline constexpr const char* kTitleNoteRecord = "Note Record";
inline constexpr const char* kMsgNoRoomForTrack = "Not enough room to insert track";
inline constexpr int kUndoNoteRecordMore = 105;  // a take committed while recording goes on
inline constexpr int kMaxLoopBars = 16;

// Keys as note recording sees them: printable keys by their upper-case character, the others
// by these codes.
enum RecordKeyCode : int {
  kRecKeyBackspace = 8,
  kRecKeyTab = 9,
  kRecKeyEnter = 13,
  kRecKeySpace = 32,
  kRecKeyLeft = 0x100,
  kRecKeyUp,
  kRecKeyRight,
  kRecKeyDown,
  kRecKeyOther,
};

// What note recording asks of the windows and players; each does nothing until filled in.
struct NoteRecordHooks {
  std::function<int64_t()> nowMs;  // the millisecond clock
  // A played note sounds (velocity 1..127) or stops (velocity 0).
  std::function<void(int track, int row, int velocity)> sound;
  // The velocity of a key without one: the MIDI channel's default for MIDI tracks.
  std::function<int(int track)> defaultVelocity;
  // The full duration of a note of the track at the row in ms (the prepared sound of an
  // audio-file track); without it (or 0), the track's note length.
  std::function<int(int track, int row)> noteDurationMs;
  std::function<int()> firstVisibleStep;
  std::function<void(int step)> scrollTo;
  std::function<void()> stateChanged;           // retitle the note window
  std::function<void(int track)> trackChanged;  // redraw and render the track again
  std::function<void()> everyTrackChanged;      // render every track again
  // The bar a committed take is placed at when it holds no cell of the track: the grid's
  // selected bar, or -1.
  std::function<int()> selectedBar;
};

using NoteBarSet = std::array<NoteBar, kNoteBarsPerTrack>;
using StepValues = std::array<std::array<int8_t, 32>, kNoteBarsPerTrack>;

struct NoteRecordState {
  bool recording = false;
  bool capturing = false;
  bool looping = false;
  int recordTrack = -1;
  int position = -1;  // global step; -1 while a looping take counts in
  int stepSizeIndex = 3;
  int recordDelayMs = 0;
  int loopBars = 0;
  int loopFirstBar = 0;
  double msPerBar = 0;        // bar length of the looped bars
  int64_t loopStartMs = 0;    // when the loop's first bar started sounding
  int64_t countInFromMs = 0;  // the count-in started here (loop-relative)
  int64_t countInEndMs = 0;   // a looping take captures from here on (loop-relative)
  int captureStart = 0;       // the first position of a step take
  int captureStepSize = 8;    // the step size a take records with
  int restsHeld = 0;          // keys without a note held during a step take
  bool committing = false;    // a take is being written (tracks may move meanwhile)
  NoteBarSet take{};
  NoteBarSet playCopy{};
  std::array<int64_t, 25> heldSince{};  // -1: not held
  std::array<int, 25> heldVelocity{};
  std::array<int, 25> keyStart{};
  StepValues recordedLength{};
  StepValues recordedVelocity{};
  NoteRecordHooks hooks;

  NoteRecordState();
};

// Steps of step size index 0..5 on a track of `stepsPerBar` (32 or 24) steps.
int RecordStepSize(int index, int stepsPerBar);
// "1 bar", "1/8", "1/12".
std::string StepSizeName(int index, int stepsPerBar);
// The pitch row 0..24 of a key, or -1 for keys without a note.
int KeyRow(int key);
// The step t (a fraction of steps) rounded to the nearest multiple of the step size; halfway
// rounds up.
int QuantiseStep(double t, int stepSize);
// The note bar that plays in the loop's first bar: from the nearest run cell at or before it
// (at most 15 bars back), else 0.
int NoteBarAtBar(const Song& song, int track, int bar);

// True when the bars of a recording run sound different from normal playback, so that every
// track is rendered again when a run starts and ends: automatic gain control works with half
// the master level while recording, and a "Note Recording Frequency" other than the song's.
bool RecordingRerendersEveryTrack(Studio& studio);

// Starts a recording run on a source track. With `playing`, bars first..last loop (the caller
// plays them and tells LoopStarted when the first one sounds); 0 or more than 16 bars warn and
// record step by step instead.
void BeginRecordingRun(Studio& studio, NoteRecordState& st, int track, bool playing, int first,
                       int last);
void LoopStarted(NoteRecordState& st, int64_t nowMs);
// Commits a running take, silences held notes and stores the record delay; true when the run
// was looping (the caller restarts normal playback).
bool EndRecordingRun(Studio& studio, NoteRecordState& st);

// A key during a recording run; true when note recording took it, which is every key but Tab
// and the up, right and down arrows while the run lasts. Keypad 0 (start and stop) is the
// caller's.
bool RecordKey(Studio& studio, NoteRecordState& st, int key, bool keypad, bool down);
// A note from the keyboard rows or the MIDI input; rows outside 0..24 are keys without a note.
void RecordNote(Studio& studio, NoteRecordState& st, int row, bool down, int velocity);
void ToggleCapture(Studio& studio, NoteRecordState& st);
void CommitTake(Studio& studio, NoteRecordState& st, bool more);

// "   [Realtime Recording]" and the like, or "" when the track is not being recorded.
std::string RecordingSuffix(const NoteRecordState& st, int track);
// The note bars playback plays for the track during the run, or null.
const NoteBar* LiveNoteBars(const NoteRecordState& st, int track);
// Where the count-in of a looping take stands: whole bars left, and quarter bars done of all
// (all zero when none runs).
struct CountIn {
  int barsLeft = 0;
  int quartersDone = 0;
  int quarters = 0;
};
CountIn CountInProgress(const NoteRecordState& st);
// "Recording Intro - 3 bars", "Recording Intro - 1 bar".
std::string CountInText(int barsLeft);

}  // namespace kv
