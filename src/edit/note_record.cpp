/*
 * Runs a note-recording session on one track, keeping all of its state in NoteRecordState and
 * reading time only through the nowMs hook. BeginRecordingRun opens a run in step or loop mode;
 * RecordKey maps keys to pitch rows and passes them to RecordNote, which sounds them and, once
 * ToggleCapture has started a take, stores them through CaptureNote. Step takes write straight
 * into the song and move on as each chord is released; looping takes collect quantised notes in
 * `take` and wait for a count-in first. Release times become played lengths and velocities, which
 * CommitTake copies into the song, places as a run when the bar is empty and writes into
 * note-length and velocity effect tracks. EndRecordingRun commits any open take, silences held
 * keys and restores rendering.
 */
#include "edit/note_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/effect_codes.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "edit/clipboard.h"
#include "edit/runs.h"
#include "edit/undo.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Count-in length in bars; ToggleCapture rounds it up to a whole loop.
constexpr int kCountInBars = 4;  // a looping take counts in at least 16 beats

bool Held(const NoteRecordState& st, int row) {
  return st.heldSince[static_cast<size_t>(row)] >= 0;
}

// Without a clock hook every time reads 0.
int64_t Now(const NoteRecordState& st) {
  return st.hooks.nowMs ? st.hooks.nowMs() : 0;
}

void Changed(const NoteRecordState& st) {
  CallHook(st.hooks.stateChanged);
}

// -1 marks a 32nd at which no note was played.
void ClearRecorded(NoteRecordState& st) {
  for (auto& bar : st.recordedLength) bar.fill(-1);
  for (auto& bar : st.recordedVelocity) bar.fill(-1);
}

void CopyTrackBars(const Song& song, int track, NoteBarSet& to) {
  for (int n = 0; n < kNoteBarsPerTrack; ++n) to[static_cast<size_t>(n)] = song.noteBar(track, n);
}

int StepsOf(const Studio& studio, const NoteRecordState& st) {
  return StepsPerBar(studio.song, st.recordTrack);
}

// A note of the track lasts 1/noteLength bar (whole bars past 32), unless the player knows
// better (the prepared sound of an audio-file track).
double NoteDurationMs(const Studio& studio, const NoteRecordState& st, int row) {
  // Examples with msPerBar 2000: noteLength 4 lasts 500 ms, noteLength 34 lasts 2 bars (4000 ms),
  // and noteLength 1 with multiplier 3 lasts 6000 ms. A hook result of 0 or less falls back to
  // these rules.
  if (st.hooks.noteDurationMs) {
    const int ms = st.hooks.noteDurationMs(st.recordTrack, row);
    if (ms > 0) return ms;
  }
  const TrackRecord& r = studio.song.track(st.recordTrack);
  if (r.noteLength == 1) return st.msPerBar * std::max<int>(r.multiplier, 1);
  if (r.noteLength > 32) return st.msPerBar * (r.noteLength - 32);
  return st.msPerBar / std::max<int>(r.noteLength, 1);
}

// The loop-relative time of now, with the record delay for audio-file tracks.
int64_t LoopTime(const Studio& studio, const NoteRecordState& st) {
  // Measured from the latest loop start that LoopStarted recorded.
  int64_t t = Now(st) - st.loopStartMs;
  if (IsAudioFileTrack(studio.song, st.recordTrack)) t += st.recordDelayMs;
  return t;
}

void StorePlayed(NoteRecordState& st, int row, int length) {
  // keyStart counts 32nds across note bars: 70 is bar 2, step 6.
  const int at = st.keyStart[static_cast<size_t>(row)];
  const int steps = 32;
  const int bar = at / steps, step = at % steps;
  // Notes that CaptureNote dropped (-1) or that lie past the last note bar record nothing.
  if (at < 0 || bar >= kNoteBarsPerTrack) return;
  st.recordedLength[static_cast<size_t>(bar)][static_cast<size_t>(step)] =
      static_cast<int8_t>(length);
  st.recordedVelocity[static_cast<size_t>(bar)][static_cast<size_t>(step)] =
      static_cast<int8_t>(st.heldVelocity[static_cast<size_t>(row)]);
}

bool AnyKeyHeld(const NoteRecordState& st) {
  // Rests held down count as keys, so a chord of rests also holds the step.
  if (st.restsHeld > 0) return true;
  for (int row = 0; row < kPitchRows; ++row)
    if (Held(st, row)) return true;
  return false;
}

// The note window shows the step take's position half a bar in, never before the take's start.
void FollowPosition(Studio& studio, const NoteRecordState& st) {
  // Example with 32 steps, captureStart 0 and position 40: 40 - 16 = 24, inside [0, 480], so the
  // view scrolls to 24.
  const int steps = StepsOf(studio, st);
  CallHook(st.hooks.scrollTo, std::clamp(st.position - steps / 2, st.captureStart,
                                         std::max(st.captureStart, 15 * steps)));
}

// A step take moves on once the last key of a chord (or rest) is released.
void AdvanceStep(Studio& studio, NoteRecordState& st) {
  // Only step takes advance, and only after every key and rest is released, so a chord fills one
  // step.
  if (!st.capturing || st.looping || AnyKeyHeld(st)) return;
  st.position += st.captureStepSize;
  FollowPosition(studio, st);
}

// Stores a note struck now: in step recording straight into the note bars, in real time
// into the take at the quantised position in the loop. Sets keyStart (in 32nds of the
// stored position's bar), or -1 when the note was dropped.
void CaptureNote(Studio& studio, NoteRecordState& st, int row) {
  Song& song = studio.song;
  const int steps = StepsOf(studio, st);
  const size_t r = static_cast<size_t>(row);
  // Cleared first so that each early return leaves the note marked as dropped.
  st.keyStart[r] = -1;
  int noteBar = 0, step = 0;
  if (!st.looping) {
    noteBar = st.position / steps;
    step = st.position % steps;
    if (noteBar >= kNoteBarsPerTrack) return;
    // Step mode changes the song at once; the undo step was taken when the take began.
    SetNoteAt(song, st.recordTrack, noteBar, row, step, true);
    song.modified = true;
    FollowPosition(studio, st);
    CallHook(st.hooks.trackChanged, st.recordTrack);
  } else {
    const int64_t t = LoopTime(studio, st);
    // A negative position means the count-in is still running; the first note after countInEndMs
    // starts the take at position 0.
    if (st.position < 0) {
      if (t < st.countInEndMs) return;  // still counting in: only heard
      st.position = 0;
    }
    const double loopMs = st.msPerBar * st.loopBars;
    if (loopMs <= 0) return;
    // Negative times count as 0 before being wrapped into the loop.
    const double inLoop = std::fmod(static_cast<double>(std::max<int64_t>(t, 0)), loopMs);
    // Milliseconds become steps and are rounded to the step size: msPerBar 2000, 32 steps, step
    // size 8 and 2950 ms give 47.2 steps, which rounds to 48.
    int q = QuantiseStep(inLoop * steps / st.msPerBar, st.captureStepSize);
    // Rounding up past the loop end wraps to its start: with a one-bar loop, q 32 becomes 0.
    if (q >= st.loopBars * steps) q -= st.loopBars * steps;
    noteBar = NoteBarAtBar(song, st.recordTrack, st.loopFirstBar) + q / steps;
    step = q % steps;
    if (noteBar >= kNoteBarsPerTrack) return;
    // Step 0 is the highest bit of the row's 32-bit mask.
    st.take[static_cast<size_t>(noteBar)].rows[r] |= 1u << (31 - step);
  }
  st.keyStart[r] = noteBar * 32 + step;
}

// The effects track of `effect` among those directly below `track` (up to the next source
// track), or -1.
int FindNoteEffectTrack(const Song& song, int track, int effect) {
  // Looks only at tracks directly below, stopping at the next source track.
  for (int t = track + 1; t < kMaxTracks && !IsSourceTrack(song, t); ++t) {
    const TrackRecord& r = song.track(t);
    if (r.type == kTypeEffects && r.effect == effect) return t;
  }
  return -1;
}

// The bar the run that plays at `bar` starts at.
int RunStartAt(const Song& song, int track, int bar) {
  // Looks back at most kNoteBarsPerTrack - 1 bars for a cell whose signed value is 1; without one,
  // the bar itself is taken as the start.
  for (int b = bar; b >= 0 && b > bar - kNoteBarsPerTrack; --b)
    if (SignedCell(song.cell(b, track)) == 1) return b;
  return bar;
}

// Writes the played lengths or velocities into the effect's track below the recorded one,
// making that track when `make` allows and some value needs it.
void WriteNoteEffect(Studio& studio, NoteRecordState& st, int effect, const StepValues& values,
                     bool make, bool placed, int startBar, bool more) {
  Song& song = studio.song;
  const int track = st.recordTrack;
  bool needed = false, any = false;
  // `any` means some step was played; `needed` means some played value is below full 127, so a
  // take played entirely at 127 does not create a track.
  for (const auto& bar : values)
    for (int8_t v : bar) {
      any = any || v != -1;
      needed = needed || (v != -1 && v != 127);
    }
  int target = FindNoteEffectTrack(song, track, effect);
  bool made = false;
  if (target < 0) {
    if (!make || !needed) return;
    bool inPlace = false;
    // Tracks below are moved down to free the slot right under the recorded track.
    if (!MakeRoomForTracks(studio, track + 1, 1, &inPlace)) {
      studio.user.ShowMessage(kMsgNoRoomForTrack, studio.appTitle, Icon::Warning);
      return;
    }
    // A take that goes on recording undoes only its notes: the new track is its own step.
    if (more) RecordStructureUndo(studio, 0, track + 1, 1, kUndoTrackInsert, inPlace);
    target = track + 1;
    // The new track is set up as an effects track for this effect, active and with its own
    // settings reset first.
    ResetTrack(studio, target);
    TrackRecord& r = song.track(target);
    r.type = kTypeEffects;
    r.effect = static_cast<uint8_t>(effect);
    r.volume = 0;
    r.patternMode = 0;
    r.threeFourMode = 0;
    r.noteLength = 33;
    r.delay = 32;
    r.active = 1;
    r.envelopeMode = 2;  // restart with the sequence
    r.use96ths = 0;
    made = true;
  }
  // With nothing played there is nothing to write to an existing track.
  if (!any && !made) return;
  for (int n = 0; n < kNoteBarsPerTrack; ++n)
    for (int s = 0; s < 32; ++s) {
      const int8_t v = values[static_cast<size_t>(n)][static_cast<size_t>(s)];
      // Only played steps overwrite; all other steps keep the envelope they had.
      if (v != -1) SetEnvelopeAt(song, target, n, s, v);
    }
  RecomputeSequenceLength(studio, target);
  // A new track or a newly placed run gets full level 127 at the run's start bar so the effect is
  // heard.
  if ((made || placed) && startBar >= 0) WriteEffectLevel(studio, target, startBar, 127);
  CallHook(st.hooks.trackChanged, target);
}

// Renders the recorded track again, or every track when the run changes how all of them sound.
void Rerender(Studio& studio, const NoteRecordState& st, int track) {
  if (RecordingRerendersEveryTrack(studio) && st.hooks.everyTrackChanged)
    st.hooks.everyTrackChanged();
  else
    CallHook(st.hooks.trackChanged, track);
}

}  // namespace

NoteRecordState::NoteRecordState() {
  heldSince.fill(-1);
  keyStart.fill(-1);
  for (auto& bar : recordedLength) bar.fill(-1);
  for (auto& bar : recordedVelocity) bar.fill(-1);
}

int RecordStepSize(int index, int stepsPerBar) {
  // Index 0 is one bar, and each later index a shorter step; 24-step bars use thirds of a bar,
  // with index 5 repeating 1.
  static constexpr int k32[] = {32, 16, 8, 4, 2, 1};
  static constexpr int k24[] = {24, 8, 4, 2, 1, 1};
  // Indexes outside 0..5 are clamped.
  index = std::clamp(index, 0, 5);
  return stepsPerBar == 24 ? k24[index] : k32[index];
}

std::string StepSizeName(int index, int stepsPerBar) {
  // Example: index 2 with 32 steps is 32 / 8, "1/4"; index 1 with 24 steps is 24 / 8, "1/3".
  if (index <= 0) return "1 bar";
  return "1/" + std::to_string(stepsPerBar / RecordStepSize(index, stepsPerBar));
}

int KeyRow(int key) {
  // Characters of this string map to rows 0..20 by position; the switch below covers rows 21..24,
  // and every other key gives -1.
  static constexpr char kRows[] = "QWERTYUIOP[]123456789";
  for (int i = 0; kRows[i] != 0; ++i)
    if (key == kRows[i]) return i;
  switch (key) {
    case '0':
      return 21;
    case '-':
      return 22;
    case '=':
      return 23;
    case kRecKeyBackspace:
    case '\'':
      return 24;
    default:
      return -1;
  }
}

int QuantiseStep(double t, int stepSize) {
  // A step size of 0 or less only truncates.
  if (stepSize <= 0) return static_cast<int>(t);
  // Rounds half up to the nearest multiple: t 47.2 with step size 8 gives 48.
  return static_cast<int>(std::floor(t / stepSize + 0.5)) * stepSize;
}

int NoteBarAtBar(const Song& song, int track, int bar) {
  for (int b = bar; b >= 0 && b > bar - kNoteBarsPerTrack; --b) {
    const int cell = SignedCell(song.cell(b, track));
    // Counts on from the cell that starts the note bar: a cell value of 3 at bar 10 makes bar 12
    // note bar 3 - 1 + 2 = 4. With no such cell, note bar 0.
    if (cell > 0 && cell <= kNoteBarsPerTrack) return cell - 1 + (bar - b);
  }
  return 0;
}

bool RecordingRerendersEveryTrack(Studio& studio) {
  const Config& config = ConfigOf(studio);
  // The setting's codes 1..3 are the song frequency codes 3..1.
  const int setting = config.options.recordFrequency;
  // Setting 0 means the song's own rate; otherwise 4 - setting gives the song frequency code it
  // stands for.
  const bool otherRate = setting != 0 && 4 - setting != studio.song.settings.frequency;
  return GetFlag(config, Flag::kGainControl) || otherRate;
}

void BeginRecordingRun(Studio& studio, NoteRecordState& st, int track, bool playing, int first,
                       int last) {
  const Song& song = studio.song;
  Config& config = ConfigOf(studio);
  // Set before rerendering so the new render already treats the track as recording.
  RenderStateOf(studio).noteRecording = true;
  Rerender(studio, st, track);
  st.recording = true;
  st.capturing = false;
  st.recordTrack = track;
  st.position = -1;
  st.restsHeld = 0;
  st.heldSince.fill(-1);
  st.recordDelayMs = ReadRecordDelay(config);
  const int steps = StepsPerBar(song, track);
  // Clamped to the step sizes this track's bar can use: 0..4 for 24 steps, 0..5 for 32.
  st.stepSizeIndex = std::clamp(config.session.stepSize, 0, steps == 24 ? 4 : 5);
  const int rate = static_cast<int>(PlaybackRate(song.settings.frequency));
  // A rate of 0 leaves msPerBar 0, which stops loop capture in CaptureNote and hides the count-in.
  st.msPerBar = rate > 0 ? SamplesPerBar(song) * 1000.0 / rate : 0;
  st.looping = false;
  st.loopBars = 0;
  st.loopFirstBar = std::max(first, 0);
  CopyTrackBars(song, track, st.playCopy);
  if (playing) {
    const int bars = last - first + 1;
    // Without a valid range of at most kMaxLoopBars bars, the run warns and falls back to step
    // recording.
    if (first < 0 || bars <= 0 || bars > kMaxLoopBars) {
      studio.user.ShowMessage(kMsgTooManyLoopBars, kTitleNoteRecord, Icon::Warning);
    } else {
      st.looping = true;
      st.loopBars = bars;
    }
  }
  // Time counts from now until LoopStarted reports the first loop start.
  st.loopStartMs = Now(st);
  Changed(st);
}

// Called at each loop start; LoopTime and the count-in are measured from the latest one.
void LoopStarted(NoteRecordState& st, int64_t nowMs) {
  st.loopStartMs = nowMs;
}

bool EndRecordingRun(Studio& studio, NoteRecordState& st) {
  if (!st.recording) return false;
  // Commits first, while recordTrack still names the track.
  if (st.capturing) CommitTake(studio, st, false);
  // Any key still held is silenced and forgotten, without a stored length.
  for (int row = 0; row < kPitchRows; ++row)
    if (Held(st, row)) {
      st.heldSince[static_cast<size_t>(row)] = -1;
      CallHook(st.hooks.sound, st.recordTrack, row, 0);
    }
  st.restsHeld = 0;
  const bool looped = st.looping;
  const int track = st.recordTrack;
  st.recording = false;
  st.capturing = false;
  st.looping = false;
  st.recordTrack = -1;
  Changed(st);
  // The delay adjusted during the run is saved to the configuration.
  WriteRecordDelay(ConfigOf(studio), st.recordDelayMs);
  RenderStateOf(studio).noteRecording = false;
  Rerender(studio, st, track);
  return looped;
}

bool RecordKey(Studio& studio, NoteRecordState& st, int key, bool keypad, bool down) {
  if (!st.recording) return false;
  if (keypad) {
    // Keypad keys act on press only; their releases are swallowed.
    if (!down) return true;
    switch (key) {
      case kRecKeyEnter:
        ToggleCapture(studio, st);
        return true;
      case '.':
        if (!st.capturing) {
          const int steps = StepsOf(studio, st);
          // Cycles through the allowed step sizes and saves the choice; ignored while a take is
          // open.
          st.stepSizeIndex = (st.stepSizeIndex + 1) % (steps == 24 ? 5 : 6);
          ConfigOf(studio).session.stepSize = st.stepSizeIndex;
          Changed(st);
        }
        return true;
      case '*': {
        char text[96];
        std::snprintf(text, sizeof text, "Audio Recording delay is currently set to %dms.",
                      st.recordDelayMs);
        studio.user.ShowMessage(text, "System Information", Icon::Information);
        return true;
      }
      case '-':
        st.recordDelayMs += 10;
        return true;
      case '/':
        // Decreases only while at least 10 ms remains.
        if (st.recordDelayMs >= 10) st.recordDelayMs -= 10;
        return true;
      case '+':
        // Commits a looping take and goes on recording a new one.
        if (st.capturing && st.looping) CommitTake(studio, st, true);
        return true;
      default:
        break;
    }
  }
  if (key == kRecKeyEnter) {
    if (down) ToggleCapture(studio, st);
    return true;
  }
  // Navigation keys are left to the caller.
  if (key == kRecKeyTab || key == kRecKeyUp || key == kRecKeyRight || key == kRecKeyDown)
    return false;
  // The run owns every other key: without a row it is a rest while capturing, else nothing.
  const int row = KeyRow(key);
  // Outside a take, keys without a row are swallowed; inside one they become rests.
  if (row < 0 && !st.capturing) return true;
  const int velocity = CallHook(st.hooks.defaultVelocity, 127, st.recordTrack);
  // Releases pass velocity 0.
  RecordNote(studio, st, row, down, down ? velocity : 0);
  return true;
}

void RecordNote(Studio& studio, NoteRecordState& st, int row, bool down, int velocity) {
  if (!st.recording) return;
  if (row < 0 || row >= kPitchRows) {
    // A key without a note: in a step take, a rest.
    if (!st.capturing) return;
    if (down) {
      ++st.restsHeld;
    } else if (st.restsHeld > 0) {
      --st.restsHeld;
      AdvanceStep(studio, st);
    }
    return;
  }
  const size_t r = static_cast<size_t>(row);
  if (down) {
    // A repeated press of a key already held is ignored.
    if (Held(st, row)) return;
    velocity = std::clamp(velocity, 1, 127);
    CallHook(st.hooks.sound, st.recordTrack, row, velocity);
    st.heldSince[r] = Now(st);
    st.heldVelocity[r] = velocity;
    // Reset so that a press outside a take, or a dropped note, stores no length on release.
    st.keyStart[r] = -1;
    if (st.capturing) CaptureNote(studio, st, row);
    return;
  }
  if (!Held(st, row)) return;
  CallHook(st.hooks.sound, st.recordTrack, row, 0);
  const int64_t held = Now(st) - st.heldSince[r];
  st.heldSince[r] = -1;
  if (!st.capturing) return;
  // Only notes that CaptureNote placed get a length.
  if (st.keyStart[r] >= 0) {
    const double duration = NoteDurationMs(studio, st, row);
    // Length is the held share of the note's duration on a 0..127 scale: 250 ms held of 500 ms
    // gives 63, while holding for the full duration or longer gives 127.
    const int length =
        duration <= 0 || held >= duration ? 127 : static_cast<int>(127.0 * held / duration);
    StorePlayed(st, row, length);
  }
  AdvanceStep(studio, st);
}

void ToggleCapture(Studio& studio, NoteRecordState& st) {
  if (!st.recording) return;
  if (st.capturing) {
    CommitTake(studio, st, false);
    return;
  }
  const Song& song = studio.song;
  const int steps = StepsOf(studio, st);
  st.captureStepSize = RecordStepSize(st.stepSizeIndex, steps);
  // Both copies start from the track's current bars; `take` collects the new notes while
  // `playCopy` keeps what is played meanwhile.
  CopyTrackBars(song, st.recordTrack, st.take);
  CopyTrackBars(song, st.recordTrack, st.playCopy);
  ClearRecorded(st);
  st.restsHeld = 0;
  if (st.looping) {
    // The take starts at the first loop start at least the count-in away.
    const double loopMs = st.msPerBar * st.loopBars;
    st.countInFromMs = Now(st) - st.loopStartMs;
    const double earliest = static_cast<double>(LoopTime(studio, st)) + kCountInBars * st.msPerBar;
    // Rounded up to a whole loop: msPerBar 2000 and 2 loop bars give loopMs 4000; a loop time of
    // 1500 gives earliest 9500, so the take starts at 12000.
    st.countInEndMs = loopMs > 0 ? static_cast<int64_t>(std::ceil(earliest / loopMs) * loopMs) : 0;
    st.position = -1;
    CallHook(st.hooks.scrollTo, 0);
  } else {
    // Notes go straight into the song: the undo step is taken before the first one.
    RecordBlockUndo(studio, 0, 0, 0, kUndoNoteRecording);
    // Step recording starts at the first step the note window shows, clamped to the track's note
    // bars.
    st.position =
        std::clamp(CallHook(st.hooks.firstVisibleStep, 0), 0, kNoteBarsPerTrack * steps - 1);
    st.captureStart = st.position;
  }
  st.capturing = true;
  Changed(st);
}

void CommitTake(Studio& studio, NoteRecordState& st, bool more) {
  // The committing flag stops a hook called during the commit from starting a second one.
  if (!st.recording || !st.capturing || st.committing) return;
  st.committing = true;
  Song& song = studio.song;
  const int track = st.recordTrack;
  if (st.looping) {
    // Recording on keeps the undo to this track; a final commit records a block step instead. Step
    // takes already took theirs in ToggleCapture.
    if (more) {
      PrepareTrackUndo(studio, track, kUndoNoteRecordMore);
      CommitTrackUndo(studio, track);
    } else {
      RecordBlockUndo(studio, 0, 0, 0, kUndoNoteRecording);
    }
    for (int n = 0; n < kNoteBarsPerTrack; ++n)
      song.noteBar(track, n) = st.take[static_cast<size_t>(n)];
    song.modified = true;
  }
  RecomputeSequenceLength(studio, track);
  // A take where the track plays nowhere near is placed at the selected (or looped) bar.
  int bar = st.looping ? st.loopFirstBar : CallHook(st.hooks.selectedBar, -1);
  bool placed = false;
  // A run is placed only at a bar inside the song where the track has no cell.
  if (bar >= 0 && bar < song.barCount() && CellAt(song, track, bar) == 0) {
    PlaceRun(studio, track, bar);
    placed = true;
  }
  const int startBar = bar >= 0 ? RunStartAt(song, track, bar) : -1;
  const Options& o = ConfigOf(studio).options;
  WriteNoteEffect(studio, st, effect::kNoteLength, st.recordedLength, true, placed, startBar, more);
  // Velocities may make a track only when both the keyboard and velocity options are on; lengths
  // always may.
  WriteNoteEffect(studio, st, effect::kNoteVelocity, st.recordedVelocity, o.keyboard && o.velocity,
                  placed, startBar, more);
  if (more) {
    // The next take starts from the bars just committed, with no played values.
    CopyTrackBars(song, track, st.take);
    CopyTrackBars(song, track, st.playCopy);
    ClearRecorded(st);
  } else {
    st.capturing = false;
    st.position = -1;
  }
  st.committing = false;
  CallHook(st.hooks.trackChanged, track);
  Changed(st);
}

std::string RecordingSuffix(const NoteRecordState& st, int track) {
  if (!st.recording || track != st.recordTrack) return {};
  if (st.capturing) return st.looping ? "   [Realtime Recording]" : "   [Step Recording]";
  return st.looping ? "   [Realtime Record Preview]" : "   [Step Record Preview]";
}

const NoteBar* LiveNoteBars(const NoteRecordState& st, int track) {
  // A looping run plays `playCopy`, the bars as they were when the take began, rather than the
  // take being filled.
  return st.recording && st.looping && track == st.recordTrack ? st.playCopy.data() : nullptr;
}

CountIn CountInProgress(const NoteRecordState& st) {
  CountIn c;
  if (!st.recording || !st.capturing || !st.looping || st.position >= 0 || st.msPerBar <= 0)
    return c;
  const int64_t now = Now(st) - st.loopStartMs;
  const double left = static_cast<double>(st.countInEndMs - now) / st.msPerBar;
  if (left <= 0) return c;
  // Whole bars left, rounded up.
  c.barsLeft = static_cast<int>(std::ceil(left));
  const double quarter = st.msPerBar / 4;
  // Example: countInFromMs 1500, countInEndMs 12000 and msPerBar 2000 give quarters of 500 ms and
  // ceil(10500 / 500) = 21 quarters.
  c.quarters = std::max(1, static_cast<int>(std::ceil(
                               static_cast<double>(st.countInEndMs - st.countInFromMs) / quarter)));
  c.quartersDone = std::clamp(
      static_cast<int>(std::floor(static_cast<double>(now - st.countInFromMs) / quarter)), 0,
      c.quarters);
  return c;
}

std::string CountInText(int barsLeft) {
  return barsLeft == 1 ? "Recording Intro - 1 bar"
                       : "Recording Intro - " + std::to_string(barsLeft) + " bars";
}

}  // namespace kv
