/*
 * Grid-cell and menu actions on tracks and song settings. Edits that record undo follow one order:
 * PrepareTrackUndo takes a snapshot, the record or cells change, CommitTrackUndo records the step,
 * and then TrackEdited, or a repaint hook for settings, notifies the studio. EditTrack and
 * EditSettings wrap that order for single-record edits. The functions ending in Rows build ListRow
 * entries with the current choice marked. The matching Choose functions apply a picked value and
 * return 1 when they apply it, or 0 when they refuse it.
 */
#include "app/grid_actions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/grid_values.h"
#include "audio/audio_devices.h"
#include "audio/effect_codes.h"
#include "edit/runs.h"
#include "edit/undo.h"
#include "sequences/play_mode.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kPatternRow = 12;

// Checks the index range only; the track's type is checked by each caller.
bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

// Runs one edit of a track between its undo snapshot and the commit, then tells the players.
template <class Edit>
void EditTrack(Studio& studio, int track, int kind, Edit edit, bool sendMidi = false) {
  // The snapshot must come before the edit, or undo would capture the already-changed record.
  PrepareTrackUndo(studio, track, kind);
  edit(studio.song.track(track));
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, sendMidi);
}

template <class Edit>
void EditSettings(Studio& studio, int kind, Edit edit) {
  PrepareTrackUndo(studio, kSongSettingsTrack, kind);
  edit(studio.song.settings);
  CommitTrackUndo(studio, kSongSettingsTrack);
  // Settings belong to no track, so the song is marked modified here and every track is repainted
  // (-1) instead of calling TrackEdited.
  studio.song.modified = true;
  CallHook(studio.hooks.repaintTrack, -1);
}

std::string Format(const char* format, int n) {
  char text[48];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// The three pattern resolutions of cutoff sequences and shuffle, in 32- or 24-step bars.
int NextResolution(int value, bool threeFour) {
  // Example: 16 in a 32-step bar becomes 32, and 32 wraps to 8. A value not in the list, such as
  // 33, becomes the first entry (8 or 6).
  static constexpr int k32[] = {8, 16, 32};
  static constexpr int k24[] = {6, 12, 24};
  const int* list = threeFour ? k24 : k32;
  for (int i = 0; i < 3; ++i)
    if (list[i] == value) return list[(i + 1) % 3];
  return list[0];
}

}  // namespace

int ToggleRunAt(Studio& studio, int track, int bar, bool autoSequence, int fillLast) {
  Song& song = studio.song;
  if (!ValidTrack(track) || bar < 0 || bar >= kMaxBars || !IsRunTrack(song, track)) return 0;
  int cell = CellAt(song, track, bar);
  // A click removes the run when the bar is a run start (1) or a marker (signed -2). Otherwise it
  // places a run.
  bool remove = bar < song.barCount() && (cell == 1 || SignedCell(song.cell(bar, track)) == -2);
  int length = RunLength(song, track);
  // The run ends early at the next start or end marker; the song grows to hold the rest.
  int end = bar + 1;
  // Example: length 4 at bar 10 with a start at bar 12 stops end at 12. Without such a cell, end
  // reaches 14.
  while (end < bar + length && !(end < song.barCount() && (song.cell(end, track) == 1 ||
                                                           song.cell(end, track) == kEndOfRun)))
    ++end;
  if (!remove && end > song.barCount()) {
    // The song grows only when a placement needs it. If growing fails or would pass kMaxBars, the
    // message is shown and no undo step is begun.
    if (end > kMaxBars || !SetBarCount(studio, end, 1)) {
      studio.user.ShowMessage("Cannot place sample here\nnot enough memory!", "Out of Memory",
                              Icon::Warning, Buttons::Ok);
      return 0;
    }
  }
  PrepareTrackUndo(studio, track, kUndoKindBar);
  if (remove) {
    RemoveRun(studio, track, bar);
  } else {
    PlaceRun(studio, track, bar);
    if (autoSequence) {
      // Filling never goes past the song's last bar, whatever fillLast asks for.
      int last = std::min(fillLast, song.barCount() - 1);
      // Runs follow back to back while their bars are empty.
      for (int b = bar + length; b <= last; b += length) {
        bool empty = true;
        for (int j = b; j < b + length && j < song.barCount() && empty; ++j)
          empty = song.cell(j, track) == 0;
        if (!empty) break;
        PlaceRun(studio, track, b);
      }
    }
  }
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, false);
  return 1;
}

int ToggleRunMarker(Studio& studio, int track, int bar) {
  Song& song = studio.song;
  if (!ValidTrack(track) || bar < 0 || bar >= song.barCount() || !IsRunTrack(song, track)) return 0;
  PrepareTrackUndo(studio, track, kUndoKindBar);
  // A marker is removed; any other cell becomes a marker.
  if (SignedCell(song.cell(bar, track)) == -2)
    RemoveRun(studio, track, bar);
  else
    SetRunMarker(studio, track, bar);
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, false);
  return 1;
}

int InstalledOutputs(Studio& studio) {
  return InstalledOutputCount(studio);
}

bool OutputAssigned(Studio& studio, int output) {
  // Output numbers are 1-based. Numbers beyond the installed count are never assigned.
  if (output < 1 || output > kMaxOutputDevices || output > InstalledOutputCount(studio))
    return false;
  return DevicesOf(studio).outputIds[output - 1] != kUnassignedOutput;
}

int StepAudioChannelCell(Studio& studio, int track, int bar) {
  Song& song = studio.song;
  if (!ValidTrack(track) || bar < 0 || bar >= song.barCount()) return 0;
  if (song.track(track).type != kTypeAudioChannel || InstalledOutputs(studio) < 2) return 0;
  int cell = song.cell(bar, track);
  int next = cell + 1;
  // Cycles to the next output if it is assigned, otherwise back to 0. Example: with outputs 1 and
  // 2 assigned, 0→1→2→0. An unassigned output ends the cycle even if later ones are assigned.
  int value = next >= 1 && next <= kMaxOutputDevices && OutputAssigned(studio, next) ? next : 0;
  // Returning 0 here leaves no undo step when nothing changes.
  if (value == cell) return 0;
  PrepareTrackUndo(studio, track, kUndoKindBar);
  song.cell(bar, track) = static_cast<uint16_t>(value);
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, false);
  return 1;
}

// Maps a y position inside a box with a 1-pixel border to 127 at the top and 0 at the bottom,
// rounding to the nearest value. Example: h=12 gives inner 10, and y=6 gives from 5, so
// (4*127+4)/9 = 56.
int LevelFromHeight(int y, int h) {
  if (h <= 2) return 127;
  int inner = h - 2;
  int from = std::clamp(y - 1, 0, inner - 1);
  // The max() keeps the divisor at least 1 when the inner height is a single pixel.
  return std::clamp(((inner - 1 - from) * 127 + (inner - 1) / 2) / std::max(inner - 1, 1), 0, 127);
}

// Numbers the cells after each run start 2..bars, stopping at another start or at an end of run,
// then clears the continuation cells left after them. Example with bars=3: 1,2,3,4 becomes
// 1,2,3,0. No undo step is recorded.
void SetSingleNoteSpan(Studio& studio, int track, int bars) {
  Song& song = studio.song;
  if (!ValidTrack(track) || bars < 1) return;
  for (int b = 0; b < song.barCount(); ++b) {
    if (song.cell(b, track) != 1) continue;
    int j = b + 1;
    for (int v = 2; v <= bars && j < song.barCount(); ++v, ++j) {
      uint16_t c = song.cell(j, track);
      if (c == 1 || c == kEndOfRun) break;
      song.cell(j, track) = static_cast<uint16_t>(v);
    }
    for (; j < song.barCount() && IsContinuation(song.cell(j, track)); ++j) song.cell(j, track) = 0;
  }
  song.modified = true;
}

void ToggleTrackActive(Studio& studio, int track) {
  if (!IsTrackUsed(studio.song, track)) return;
  EditTrack(studio, track, kUndoKindSwitch, [](TrackRecord& r) { r.active = r.active ? 0 : 1; });
}

void ToggleThreeFour(Studio& studio, int track) {
  if (!IsRunTrack(studio.song, track)) return;
  EditTrack(studio, track, kUndoKindPattern, [&](TrackRecord& r) {
    r.threeFourMode = r.threeFourMode ? 0 : 1;
    // Pattern lengths of the other bar size become their nearest equivalents.
    static constexpr int k32[] = {2, 4, 8, 16, 32};
    // Lengths 2,4,8,16,32 pair with 3,6,12,24,24. Going back, 24 maps to 16, so 32→24→16 is not a
    // round trip. Lengths not in the table stay unchanged.
    static constexpr int k24[] = {3, 6, 12, 24, 24};
    for (int i = 0; i < 5; ++i) {
      int from = r.threeFourMode ? k32[i] : k24[i];
      int to = r.threeFourMode ? k24[i] : k32[i];
      if (r.noteLength == from) {
        r.noteLength = static_cast<uint16_t>(to);
        break;
      }
    }
  });
  // The sequence length depends on the pattern length, so it is recomputed after the new length is
  // stored.
  RecomputeSequenceLength(studio, track);
}

void ToggleSwitch(Studio& studio, int track) {
  Song& song = studio.song;
  if (!IsTrackUsed(song, track)) return;
  EditTrack(studio, track, kUndoKindCrossDelay, [](TrackRecord& r) {
    // Both toggles share the cross-delay undo kind: effects tracks flip crossDelay, and every
    // other type flips flags169.
    if (r.type == kTypeEffects)
      r.crossDelay = r.crossDelay ? 0 : 1;
    else
      r.flags169 = r.flags169 ? 0 : 1;
  });
}

void ToggleAutoBpm(Studio& studio, int track) {
  if (!IsAudioFileTrack(studio.song, track)) return;
  EditTrack(studio, track, kFieldTrackBpm, [](TrackRecord& r) { r.autoBpm = r.autoBpm ? 0 : 1; });
}

void StepRepeatCount(Studio& studio, int track, int delta) {
  Song& song = studio.song;
  if (!ValidTrack(track) || song.track(track).type != kTypeEffects) return;
  EditTrack(studio, track, kUndoKindLength, [&](TrackRecord& r) {
    // A length above 32 stores a repeat count as 32 + count. Example: 33 (count 1) with delta -1
    // wraps to 16, giving 48; count 16 plus 1 wraps to 1, giving 33.
    int count = r.noteLength > 32 ? r.noteLength - 32 : 1;
    count += delta;
    if (count > 16) count = 1;
    if (count < 1) count = 16;
    r.noteLength = static_cast<uint16_t>(32 + count);
  });
}

void StepShuffleResolution(Studio& studio, int track) {
  Song& song = studio.song;
  if (!ValidTrack(track) || song.track(track).type != kTypeEffects) return;
  EditTrack(studio, track, kUndoKindLength, [&](TrackRecord& r) {
    r.noteLength = static_cast<uint16_t>(NextResolution(r.noteLength, r.threeFourMode != 0));
  });
}

void StepCutoffResolution(Studio& studio, int track) {
  Song& song = studio.song;
  if (!ValidTrack(track) || song.track(track).type != kTypeCutoff) return;
  TrackRecord& r = song.track(track);
  int from = r.noteLength;
  // 24-step bars use the 6/12/24 resolutions.
  int to = NextResolution(from, StepsPerBar(song, track) == 24);
  PrepareTrackUndo(studio, track, kUndoKindLength);
  // The cells are converted while the record still holds the old length; the new length is stored
  // afterwards.
  ConvertForPlayMode(studio, track, from, r.patternMode, to, r.patternMode);
  r.noteLength = static_cast<uint16_t>(to);
  RecomputeSequenceLength(studio, track);
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, false);
}

void ShiftOctave(Studio& studio, int track, int direction) {
  Song& song = studio.song;
  if (!IsTrackUsed(song, track)) return;
  const TrackRecord& r = song.track(track);
  // MIDI and modulator tracks step 12 within ±48, delay effects step 12 within ±12, and audio file
  // tracks step 120 within ±120. Tracks of any other type are left alone.
  int step = 12;
  int limit = 48;
  if (IsAudioFileTrack(song, track)) {
    step = 120;
    limit = 120;
  } else if (r.type == kTypeEffects && r.effect == effect::kDelay) {
    limit = 12;
  } else if (!(r.type == kTypeMidi || (r.type == kTypeEffects && r.effect == effect::kModulator))) {
    return;
  }
  int pitch = std::clamp(r.pitch + (direction >= 0 ? step : -step), -limit, limit);
  // At a limit the pitch does not change, so no undo step is recorded.
  if (pitch == r.pitch) return;
  EditTrack(studio, track, kFieldPitch,
            [&](TrackRecord& rec) { rec.pitch = static_cast<int16_t>(pitch); });
  UpdateSampleLength(studio, track);
}

int PatternStepCount(const Song& song, int track) {
  if (!ValidTrack(track) || !IsRunTrack(song, track)) return 0;
  const TrackRecord& r = song.track(track);
  bool pattern = r.type == kTypeCutoff || r.patternMode == 1;
  // Steps exist only for cutoff tracks or pattern mode 1 with lengths 2..32; every other case
  // gives 0.
  if (!pattern || r.noteLength < 2 || r.noteLength > 32) return 0;
  return r.noteLength;
}

void TogglePatternStep(Studio& studio, int track, int step) {
  Song& song = studio.song;
  int count = PatternStepCount(song, track);
  if (count == 0 || step < 0 || step >= count) return;
  // Spreads the steps over the bar. Example: 8 steps in a 32-step bar put step 3 at position 12.
  int s = step * (StepsPerBar(song, track) / count);
  PrepareTrackUndo(studio, track, kUndoKindPattern);
  // The pattern is stored as notes in row 12 of bar 0.
  SetNoteAt(song, track, 0, kPatternRow, s, !NoteAt(song, track, 0, kPatternRow, s));
  RecomputeSequenceLength(studio, track);
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, false);
}

void StepTempo(Studio& studio, int delta) {
  // Tempo is kept in tenths of BPM. Example: 1205 gives 120, plus 1 is 121, stored as 1210; the
  // tenth digit is dropped.
  int bpm = studio.song.settings.tempo / 10 + delta;
  bpm = std::clamp(bpm, 60, 480);
  EditSettings(studio, 7, [&](SongSettings& s) { s.tempo = static_cast<uint16_t>(bpm * 10); });
  for (int t = 0; t < kMaxTracks; ++t) UpdateSampleLength(studio, t);
  // Bars change length: playback starts again at the new tempo, as after an undo.
  CallHook(GetEditHooks(studio).applySongSettings);
}

void StepFrequency(Studio& studio, int delta) {
  // Frequency codes run 1..4. An unchanged code records no step.
  int code = std::clamp(static_cast<int>(studio.song.settings.frequency) + delta, 1, 4);
  if (code == studio.song.settings.frequency) return;
  EditSettings(studio, kUndoKindFrequency,
               [&](SongSettings& s) { s.frequency = static_cast<uint16_t>(code); });
  CallHook(GetEditHooks(studio).applySongSettings);
}

void SetMasterVolume(Studio& studio, int level) {
  // Level 0..255. An unchanged level records nothing and leaves the audio tracks as they are.
  level = std::clamp(level, 0, 255);
  if (level == studio.song.settings.masterVolume) return;
  EditSettings(studio, kUndoKindMasterLevel,
               [&](SongSettings& s) { s.masterVolume = static_cast<uint16_t>(level); });
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsAudioFileTrack(studio.song, t)) InvalidateTrackAudio(studio, t);
}

void StepBaseNote(Studio& studio, int delta) {
  EditSettings(studio, kUndoKindBaseNote, [&](SongSettings& s) {
    // Wraps both ways into 0..11. Example: 0 with delta -1 gives 11, and a delta of 13 acts as 1.
    s.baseNote = static_cast<uint16_t>(((s.baseNote % 12) + 12 + delta % 12) % 12);
  });
}

void StepKeyType(Studio& studio) {
  EditSettings(studio, kUndoKindKeyType,
               [](SongSettings& s) { s.keyType = static_cast<uint16_t>((s.keyType + 1) % 3); });
}

std::vector<ListRow> TrackKindRows(const Song& song, int track) {
  static constexpr struct {
    const char* text;
    int type;
  } kKinds[] = {{"Audio file", kTypeAudioFile},       {"Midi channel", kTypeMidi},
                {"Effects track", kTypeEffects},      {"New section", kTypeSection},
                {"Audio channel", kTypeAudioChannel}, {"Cutoff sequence", kTypeCutoff}};
  std::vector<ListRow> rows;
  bool used = IsTrackUsed(song, track);
  for (const auto& k : kKinds)
    rows.push_back({k.text, k.type, used && ValidTrack(track) && song.track(track).type == k.type});
  return rows;
}

std::vector<ListRow> AudioEffectRows(const Song& song, int track) {
  // The order the effect list has always had, with Flanger after the filters.
  static constexpr int kOrder[] = {
      effect::kAttack,     effect::kCompressor, effect::kDelay,      effect::kDelayShift,
      effect::kDistortion, effect::kHiFilter,   effect::kLowFilter,  effect::kFlanger,
      effect::kModulator,  effect::kNoteLength, effect::kNoteOffset, effect::kNoteVelocity,
      effect::kPan,        effect::kPitchShift, effect::kReverb,     effect::kGatedReverb,
      effect::kReverse,    effect::kShuffle,    effect::kSlide,      effect::kVolume};
  std::vector<ListRow> rows;
  // An invalid track gives -1, so no row is marked.
  int current = ValidTrack(track) ? song.track(track).effect : -1;
  for (int code : kOrder)
    rows.push_back({std::string(effect::NameOf(code)), code, code == current});
  return rows;
}

std::vector<ListRow> CutoffRows(const Song& song, int track) {
  std::vector<ListRow> rows;
  int current = ValidTrack(track) ? song.track(track).effect : -1;
  for (const effect::Name& n : effect::kCutoffNames)
    rows.push_back({std::string(n.name), n.code, n.code == current});
  return rows;
}

std::vector<ListRow> PlayModeListRows(const Song& song, int track) {
  std::vector<ListRow> rows;
  std::vector<PlayModeRow> modes = PlayModeRows(song, track);
  const TrackRecord* r = ValidTrack(track) ? &song.track(track) : nullptr;
  for (size_t i = 0; i < modes.size(); ++i) {
    const PlayModeRow& m = modes[i];
    // Single-play rows (above 32) match any stored length above 32, because that holds a span.
    // Other rows need the same length and mode, and for length 1 the same multiplier.
    bool marked = r && (m.noteLength > 32
                            ? r->noteLength > 32
                            : r->noteLength == m.noteLength && r->patternMode == m.patternMode &&
                                  (m.noteLength != 1 || r->multiplier == m.multiplier));
    rows.push_back({m.text, static_cast<int>(i), marked});
  }
  return rows;
}

std::vector<ListRow> DelayRows(const Song& song, int track) {
  static constexpr int kFractions[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
  std::vector<ListRow> rows;
  const TrackRecord* r = ValidTrack(track) ? &song.track(track) : nullptr;
  // In millisecond mode (bit 0 of flags169), only the Milliseconds row is marked. Otherwise the
  // fraction equal to delay is marked.
  bool ms = r && (r->flags169 & 1);
  for (int n : kFractions)
    rows.push_back(
        {n == 1 ? std::string("1 bar") : Format("1/%d bar", n), n, r && !ms && r->delay == n});
  rows.push_back({"Milliseconds", kDelayMilliseconds, ms});
  return rows;
}

int ChooseTrackKind(Studio& studio, int track, int type) {
  Song& song = studio.song;
  if (!ValidTrack(track)) return 0;
  // The record and cells are copied first so that a kind change that altered nothing can be
  // detected. The record is compared byte for byte.
  TrackRecord before = song.track(track);
  std::vector<uint16_t> cells(static_cast<size_t>(song.barCount()));
  for (int b = 0; b < song.barCount(); ++b) cells[b] = song.cell(b, track);
  PrepareTrackUndo(studio, track, kUndoKindType);
  ChangeTrackKind(studio, track, type);
  bool changed = std::memcmp(&before, &song.track(track), sizeof before) != 0;
  for (int b = 0; !changed && b < song.barCount() && b < static_cast<int>(cells.size()); ++b)
    changed = cells[b] != song.cell(b, track);
  if (!changed) {
    // The user kept the track (or cancelled the file dialog): no step to record.
    PrepareTrackUndo(studio, -1, 0);
    return 0;
  }
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, true);
  return 1;
}

int ChooseEffect(Studio& studio, int track, int code, int listKind) {
  Song& song = studio.song;
  // The code is stored in a uint8_t, so values above 255 are refused.
  if (!ValidTrack(track) || song.track(track).type != kTypeEffects || code < 0 || code > 255)
    return 0;
  EditTrack(studio, track, kUndoKindEffect, [&](TrackRecord& r) {
    int oldEffect = r.effect;
    int oldMs = r.flags169 & 1;
    // Only when listKind is 5 does the choice reset millisecond mode: on for flanger and both
    // reverbs, off for the rest.
    if (listKind == 5) {
      bool msEffect =
          code == effect::kFlanger || code == effect::kReverb || code == effect::kGatedReverb;
      r.flags169 = msEffect ? 1 : 0;
    }
    r.effect = static_cast<uint8_t>(code);
    switch (code) {
      case effect::kFlanger:
      case effect::kGatedReverb:
        if (listKind == 5) r.delay = 10;
        break;
      case effect::kReverb:
        if (listKind == 5) r.delay = 50;
        break;
      case effect::kDelay:
        // Choosing delay again with the same mode keeps its settings. Otherwise the delay becomes
        // 3 in 3/4 mode or 4, with length 33, which is a repeat count of 1 in StepRepeatCount's
        // form.
        if (listKind == 5 && oldEffect == effect::kDelay && oldMs == (r.flags169 & 1)) break;
        r.delay = r.threeFourMode ? 3 : 4;
        r.noteLength = 33;
        if (listKind == 5) r.pitch = 0;
        break;
      case effect::kShuffle:
        // 16 is one of the 32-step shuffle resolutions that StepShuffleResolution cycles.
        r.noteLength = 16;
        break;
      default:
        break;
    }
  });
  return 1;
}

int ChooseCutoff(Studio& studio, int track, int code) {
  Song& song = studio.song;
  if (!ValidTrack(track) || song.track(track).type != kTypeCutoff) return 0;
  // Picking the current cutoff type records no step.
  if (song.track(track).effect == code) return 0;
  EditTrack(studio, track, kUndoKindCutoffType,
            [&](TrackRecord& r) { r.effect = static_cast<uint8_t>(code); });
  return 1;
}

int ChoosePlayMode(Studio& studio, int track, int row) {
  Song& song = studio.song;
  std::vector<PlayModeRow> modes = PlayModeRows(song, track);
  if (row < 0 || row >= static_cast<int>(modes.size())) return 0;
  PlayModeRow m = modes[row];
  TrackRecord& r = song.track(track);
  int oldLength = r.noteLength;
  int newLength = m.noteLength;
  // Single play keeps the span the sample (or the note) already has.
  if (newLength > 32 && oldLength > 32) newLength = oldLength;
  if (newLength > 32 && oldLength <= 32 && IsAudioFileTrack(song, track) &&
      r.lengthHundredths / 100 != 0)
    newLength = static_cast<int>(
        std::min<uint64_t>(32 + (uint64_t{r.lengthHundredths} + 50) / 100, UINT16_MAX));
  PrepareTrackUndo(studio, track, kUndoKindLength);
  // The cells are converted while the record still holds the old length and mode.
  ConvertForPlayMode(studio, track, oldLength, r.patternMode, newLength, m.patternMode);
  r.noteLength = static_cast<uint16_t>(newLength);
  r.patternMode = m.patternMode;
  r.multiplier = m.multiplier;
  RecomputeSequenceLength(studio, track);
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, false);
  return 1;
}

int ChooseDelay(Studio& studio, int track, int value) {
  Song& song = studio.song;
  if (!ValidTrack(track) || song.track(track).type != kTypeEffects) return 0;
  EditTrack(studio, track, 39, [&](TrackRecord& r) {
    if (value == kDelayMilliseconds) {
      // The 250 ms default is set only when entering millisecond mode; an existing millisecond
      // delay is kept.
      if (!(r.flags169 & 1)) {
        r.flags169 |= 1;
        r.delay = 250;
      }
    } else {
      // A fraction clears millisecond mode and stores the denominator as the delay.
      r.flags169 &= static_cast<uint8_t>(~1);
      r.delay = static_cast<int16_t>(value);
    }
  });
  return 1;
}

int ChooseMidiChannel(Studio& studio, int track, int channel) {
  if (!IsMidiTrack(studio.song, track) || channel < 0 || channel > 15) return 0;
  EditTrack(
      studio, track, 5, [&](TrackRecord& r) { r.midiChannel = static_cast<uint8_t>(channel); },
      true);
  return 1;
}

int ChooseProgram(Studio& studio, int track, int program) {
  // Accepts programs 0..127 and 255.
  if (!IsMidiTrack(studio.song, track) || program < 0 || (program > 127 && program != 255))
    return 0;
  EditTrack(
      studio, track, kUndoKindEffect,
      [&](TrackRecord& r) { r.effect = static_cast<uint8_t>(program); }, true);
  return 1;
}

std::vector<ListRow> OutputDeviceRows(Studio& studio) {
  std::vector<ListRow> rows;
  AudioDevices& d = DevicesOf(studio);
  const auto& devices = d.system->WaveOutDevices();
  // At most 16 devices are listed. Slot 0 always counts; other slots count only below the
  // installed count, and the last matching slot gives the label, such as "Out 2\tname".
  for (size_t i = 0; i < devices.size() && i < 16; ++i) {
    int output = 0;
    for (int n = 0; n < kMaxOutputDevices; ++n)
      if (d.outputIds[n] == static_cast<int>(i) && (n == 0 || n < InstalledOutputCount(studio)))
        output = n + 1;
    std::string text =
        output ? Format("Out %d\t", output) + devices[i].name : "\t" + devices[i].name;
    rows.push_back({text, static_cast<int>(i), output != 0});
  }
  return rows;
}

int ToggleOutputDevice(Studio& studio, int device) {
  AudioDevices& d = DevicesOf(studio);
  const int installed = InstalledOutputCount(studio);
  // Output 1 cannot be toggled here, and toggling needs at least two installed outputs.
  if (device < 0 || installed < 2 || d.outputIds[0] == device) return 0;
  for (int n = 1; n < installed; ++n) {
    if (d.outputIds[n] != device) continue;
    // Later outputs move up one place, as when output 1 is chosen.
    for (int k = n; k < installed; ++k)
      AssignOutputDevice(studio, k + 1, k + 1 < installed ? d.outputIds[k + 1] : kUnassignedOutput);
    return 1;
  }
  for (int n = 1; n < installed; ++n) {
    // Otherwise the device takes the first free output. If every installed output is taken,
    // nothing changes and 0 is returned.
    if (d.outputIds[n] == kUnassignedOutput) {
      AssignOutputDevice(studio, n + 1, device);
      return 1;
    }
  }
  return 0;
}

}  // namespace kv
