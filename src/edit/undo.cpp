/*
 * Keeps a ring of kUndoSteps steps plus one pending track snapshot, created on first use by
 * GetUndoHistory. A step holds a byte block (one track or the song settings, every used track, or
 * rows of the bar grid, or nothing for added tracks and bars) and a restore class that ApplyStep
 * dispatches on. Track edits call PrepareTrackUndo before the change and CommitTrackUndo after it,
 * which moves the pending snapshot into the ring and takes a fresh one. While Undo restores a step
 * the applying flag makes every recording function return early. Non-empty blocks are counted when
 * allocated and when released.
 */
#include "edit/undo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "edit/clipboard.h"
#include "edit/runs.h"
#include "edit/track_bytes.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Undo data comes from the counted large-block allocator: the counts are compared at exit.
bool AllocBlock(Studio& studio, std::vector<uint8_t>& block, size_t size) {
  // The block is emptied first, and a size of 0 succeeds without being counted. On failure the
  // block is left empty with its storage freed, and false tells the caller to drop the history.
  block.clear();
  if (size == 0) return true;
  try {
    block.assign(size, 0);
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(block);
    return false;
  }
  ++studio.blocks.allocated;
  return true;
}

void ReleaseBlock(Studio& studio, std::vector<uint8_t>& block) {
  // Empty blocks are not counted, matching the size-0 case of AllocBlock, so the two counts stay
  // equal.
  if (block.empty()) return;
  std::vector<uint8_t>().swap(block);
  ++studio.blocks.released;
}

void MenuChanged(Studio& studio) {
  CallHook(GetEditHooks(studio).editMenuChanged);
}

bool TakeTrackSnapshot(Studio& studio, int track, std::vector<uint8_t>& block) {
  const Song& song = studio.song;
  // The settings slot holds only the song settings, restored by UndoTrackSnapshot through
  // applySongSettings.
  if (track == kSongSettingsTrack) {
    if (!AllocBlock(studio, block, sizeof(SongSettings))) return false;
    std::memcpy(block.data(), &song.settings, sizeof(SongSettings));
    return true;
  }
  // A track snapshot covers the song's current bar count; CommitTrackUndo later recovers that
  // count from the size.
  if (!AllocBlock(studio, block, TrackSnapshotSize(song.barCount()))) return false;
  PutTrackSnapshot(song, track, song.barCount(), block.data());
  return true;
}

void ReleasePending(Studio& studio, UndoHistory& h) {
  ReleaseBlock(studio, h.pendingData);
  h.pendingTrack = -1;
  h.pendingStale = false;
}

void TakePending(Studio& studio, UndoHistory& h, int track, int kind) {
  ReleasePending(studio, h);
  // Without memory for the snapshot the whole history is dropped and no pending snapshot remains.
  if (!TakeTrackSnapshot(studio, track, h.pendingData)) {
    ClearUndo(studio);
    return;
  }
  h.pendingTrack = static_cast<int16_t>(track);
  h.pendingKind = static_cast<uint8_t>(kind);
}

// The slot at `head`, emptied for a new step; null while an undo is applied.
UndoStep* BeginStep(Studio& studio) {
  UndoHistory& h = GetUndoHistory(studio);
  if (h.applying) return nullptr;
  // Once the ring is full the slot at head still holds the oldest step; its block is released
  // before reuse.
  UndoStep& step = h.steps[h.head];
  ReleaseBlock(studio, step.data);
  step = UndoStep{};
  return &step;
}

void FinishStep(Studio& studio) {
  UndoHistory& h = GetUndoHistory(studio);
  // Depth stops at kUndoSteps, so past that each new step overwrites the oldest.
  h.head = static_cast<int8_t>((h.head + 1) % kUndoSteps);
  if (h.depth < kUndoSteps) ++h.depth;
  MenuChanged(studio);
}

void RecordWholeSong(Studio& studio, int kind) {
  UndoStep* step = BeginStep(studio);
  if (!step) return;
  Song& song = studio.song;
  // The snapshot is taken over an even number of bars.
  if (song.barCount() % 2 == 1) SetBarCount(studio, song.barCount() + 1, 1);
  int bars = song.barCount();
  // Layout: one used flag per slot, then a snapshot of each used track in slot order; count holds
  // the bar count the snapshots cover.
  size_t size = kMaxTracks;
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsTrackUsed(song, t)) size += TrackSnapshotSize(bars);
  if (!AllocBlock(studio, step->data, size)) {
    ClearUndo(studio);
    return;
  }
  uint8_t* p = step->data.data() + kMaxTracks;
  for (int t = 0; t < kMaxTracks; ++t) {
    bool used = IsTrackUsed(song, t);
    step->data[t] = used ? 1 : 0;
    if (!used) continue;
    PutTrackSnapshot(song, t, bars, p);
    p += TrackSnapshotSize(bars);
  }
  step->restoreClass = kUndoWholeSong;
  step->kind = static_cast<uint8_t>(kind);
  step->first = 0;
  step->count = static_cast<int16_t>(bars);
  FinishStep(studio);
}

void RecordRows(Studio& studio, int which, int first, int count, int kind, bool wholeTail) {
  UndoStep* step = BeginStep(studio);
  if (!step) return;
  int rows = count;
  // A whole tail covers every used bar from first on: first 4, count 2 and 10 used bars give 6
  // rows.
  if (wholeTail) rows = std::max(count, UsedBarCount(studio.song) - first);
  if (rows < 0) rows = 0;
  if (!AllocBlock(studio, step->data, static_cast<size_t>(rows) * kRowBytes)) {
    ClearUndo(studio);
    return;
  }
  PutBarRows(studio.song, first, rows, step->data.data());
  // Cut bars are inserted again before their rows come back; other row steps are written over the
  // bars in place.
  step->restoreClass = which == 2 ? kUndoCutBars : kUndoBarRows;
  step->kind = static_cast<uint8_t>(kind);
  step->first = static_cast<int16_t>(first);
  step->count = static_cast<int16_t>(count);
  step->rows = rows;
  step->wholeTail = wholeTail;
  FinishStep(studio);
}

// True when a restored record differs from `before` in more than volume and pan, which the
// players can follow without loading the track's sample again.
bool ReplacesTrack(const TrackRecord& before, const TrackRecord& after) {
  // Volume and pan are copied from after into the copy of before, so the bytewise compare sees
  // only the other fields.
  TrackRecord a = before, b = after;
  a.volume = b.volume;
  a.pan = b.pan;
  return std::memcmp(&a, &b, sizeof a) != 0;
}

// After a track came back: windows, rendering and the MIDI channel catch up with it.
// `before`: its record as it was before the undo.
void RefreshRestoredTrack(Studio& studio, int track, const TrackRecord& before) {
  const TrackRecord& r = studio.song.track(track);
  EditHooks& hooks = GetEditHooks(studio);
  // The pattern window is closed for a track not in pattern mode or with a note length above 32.
  if (r.patternMode == 0 || r.noteLength > 32) CallHook(studio.hooks.closePatternWindow, track);
  CallHook(hooks.refreshTrack, track);
  CallHook(studio.hooks.repaintTrack, track);
  // A changed record goes through TracksReplaced; a volume or pan change only invalidates the
  // track.
  if (ReplacesTrack(before, r))
    TracksReplaced(studio, track, track);
  else
    CallHook(hooks.invalidateTrack, track);
  if (IsMidiTrack(studio.song, track)) CallHook(hooks.sendTrackMidi, track);
}

void RestoreTail(Studio& studio, const UndoStep& step) {
  Song& song = studio.song;
  GetBarRows(song, step.first, step.rows, step.data.data());
  // Bars after the restored rows are zeroed, so the song holds nothing beyond where it ended when
  // the tail was taken.
  for (int b = std::max(0, step.first + step.rows); b < song.barCount(); ++b)
    std::fill_n(&song.grid[static_cast<size_t>(b) * kGridStride], kGridStride, uint16_t{0});
}

void UndoTrackSnapshot(Studio& studio, const UndoStep& step) {
  Song& song = studio.song;
  if (step.first == kSongSettingsTrack) {
    // A block of the wrong size is ignored, leaving the settings as they are.
    if (step.data.size() != sizeof(SongSettings)) return;
    std::memcpy(&song.settings, step.data.data(), sizeof(SongSettings));
    CallHook(GetEditHooks(studio).applySongSettings);
    return;
  }
  // A slot out of range, or a block whose size does not match the bar count in count, makes the
  // undo do nothing.
  if (step.first < 0 || step.first >= kMaxTracks ||
      step.data.size() != TrackSnapshotSize(step.count))
    return;
  // The song grows to hold every snapshot bar; a longer song has its extra cells zeroed by
  // GetTrackSnapshot.
  if (song.barCount() < step.count) SetBarCount(studio, step.count, 1);
  const TrackRecord before = song.track(step.first);
  InvalidateTracks(studio, step.first, step.first);  // what it acted on before
  GetTrackSnapshot(song, step.first, step.count, step.data.data());
  RefreshRestoredTrack(studio, step.first, before);
}

void UndoRemoveTracks(Studio& studio, const UndoStep& step) {
  Song& song = studio.song;
  int end = std::min<int>(step.first + step.count, kMaxTracks);
  // In place, the slots were free before: they are reset where they are and each is refreshed
  // against its record from before.
  if (step.inPlace) {
    InvalidateTracks(studio, step.first, end - 1);
    const std::vector<TrackRecord> before(song.tracks.begin() + step.first,
                                          song.tracks.begin() + end);
    for (int t = step.first; t < end; ++t) ResetTrack(studio, t);
    for (int t = step.first; t < end; ++t)
      RefreshRestoredTrack(studio, t, before[static_cast<size_t>(t - step.first)]);
    CallHook(GetEditHooks(studio).redrawMixer);
    return;
  }
  // Otherwise exactly the added slots are selected and removed, which shifts the later tracks back
  // up; any other track selection is lost.
  for (int t = 0; t < kMaxTracks; ++t) song.trackSelected[t] = t >= step.first && t < end;
  RemoveSelectedTracks(studio);
}

void UndoRemoveBars(Studio& studio, const UndoStep& step) {
  Song& song = studio.song;
  // The bar selection is set to the added bars around RemoveBars and put back after it.
  int firstBar = song.firstSelectedBar, lastBar = song.lastSelectedBar;
  song.firstSelectedBar = step.first;
  song.lastSelectedBar = step.first + step.count - 1;
  RemoveBars(studio, step.first, step.count, true);
  song.firstSelectedBar = firstBar;
  song.lastSelectedBar = lastBar;
  // After bars were added, the tail rows saved by TakeBarTail are written back.
  if (step.wholeTail) RestoreTail(studio, step);
  for (int t = 0; t < kMaxTracks; ++t) CallHook(GetEditHooks(studio).invalidateTrack, t);
  CallHook(studio.hooks.repaintTrack, -1);
}

void UndoWholeSong(Studio& studio, const UndoStep& step) {
  Song& song = studio.song;
  int bars = step.count;
  // The block must be exactly the flag bytes plus one snapshot per flagged slot at the step's bar
  // count; otherwise nothing is restored.
  if (bars < 1 || step.data.size() < static_cast<size_t>(kMaxTracks)) return;
  size_t need = kMaxTracks;
  for (int t = 0; t < kMaxTracks; ++t)
    if (step.data[t]) need += TrackSnapshotSize(bars);
  if (need != step.data.size()) return;
  if (song.barCount() < bars) SetBarCount(studio, bars, 1);
  InvalidateTracks(studio, 0, kMaxTracks - 1);
  // The records before restoring, so each slot's refresh can tell a full replacement from a volume
  // or pan change.
  const std::vector<TrackRecord> before(song.tracks.begin(), song.tracks.end());
  const uint8_t* p = step.data.data() + kMaxTracks;
  for (int t = 0; t < kMaxTracks; ++t) {
    if (step.data[t]) {
      GetTrackSnapshot(song, t, bars, p);
      p += TrackSnapshotSize(bars);
    } else {
      // A slot that was unused when the step was taken is emptied.
      ResetTrack(studio, t);
    }
  }
  for (int t = 0; t < kMaxTracks; ++t) RefreshRestoredTrack(studio, t, before[t]);
  EditHooks& hooks = GetEditHooks(studio);
  // Some kinds also need the note window or the mixer redrawn.
  if (step.kind == kUndoNoteRecording) CallHook(hooks.refreshNoteWindow);
  if (step.kind == kUndoRandomPan || step.kind == kUndoTrackLevels) CallHook(hooks.redrawMixer);
  CallHook(studio.hooks.repaintTrack, -1);
}

void UndoBarRows(Studio& studio, const UndoStep& step) {
  Song& song = studio.song;
  if (step.data.size() != static_cast<size_t>(step.rows) * kRowBytes) return;
  if (step.wholeTail) {
    RestoreTail(studio, step);
  } else {
    // Runs that start in the restored bars are placed again, which rebuilds the cells they
    // reach beyond them; tracks whose cells in these bars did not change are left as they are.
    int from = std::max(0, static_cast<int>(step.first));
    int end = std::min(step.first + step.rows, song.barCount());
    std::array<bool, kMaxTracks> changed{};
    // Compared before GetBarRows writes over the cells: bytes 2 * t of a saved row hold track t's
    // cell.
    for (int b = from; b < end; ++b) {
      const uint8_t* row = step.data.data() + static_cast<size_t>(b - step.first) * kRowBytes;
      for (int t = 0; t < kMaxTracks; ++t)
        changed[t] = changed[t] || std::memcmp(row + 2 * t, &song.cell(b, t), 2) != 0;
    }
    GetBarRows(song, step.first, step.rows, step.data.data());
    for (int t = 0; t < kMaxTracks; ++t) {
      if (!changed[t] || !IsRunTrack(song, t)) continue;
      for (int b = from; b < end; ++b) {
        // Each run start is cleared and placed again, so PlaceRun rebuilds the cells the run
        // reaches beyond the restored bars.
        if (song.cell(b, t) != 1) continue;
        song.cell(b, t) = 0;
        PlaceRun(studio, t, b);
      }
    }
  }
  for (int t = 0; t < kMaxTracks; ++t) CallHook(GetEditHooks(studio).invalidateTrack, t);
  CallHook(studio.hooks.repaintTrack, -1);
}

void ApplyStep(Studio& studio, const UndoStep& step) {
  switch (step.restoreClass) {
    case kUndoTrackSnapshot:
      UndoTrackSnapshot(studio, step);
      break;
    case kUndoRemoveTracks:
      UndoRemoveTracks(studio, step);
      break;
    case kUndoRemoveBars:
      UndoRemoveBars(studio, step);
      break;
    case kUndoWholeSong:
      UndoWholeSong(studio, step);
      break;
    case kUndoCutBars:
      // The cut bars come back empty first, then their rows are written into them.
      InsertBars(studio, step.first, step.count, true);
      UndoBarRows(studio, step);
      break;
    case kUndoBarRows:
      UndoBarRows(studio, step);
      break;
    default:
      break;
  }
}

}  // namespace

UndoHistory& GetUndoHistory(Studio& studio) {
  // Created on first use and owned by the studio; every other function here reaches the history
  // through this call.
  if (!studio.undo) studio.undo = MakeOwned<UndoHistory>();
  return *studio.undo;
}

EditHooks& GetEditHooks(Studio& studio) {
  return GetUndoHistory(studio).hooks;
}

void InvalidateTracks(Studio& studio, int first, int last) {
  const EditHooks& hooks = GetEditHooks(studio);
  for (int t = std::max(first, 0); t <= last && t < kMaxTracks; ++t)
    CallHook(hooks.invalidateTrack, t);
}

void TracksReplaced(Studio& studio, int first, int last) {
  const EditHooks& hooks = GetEditHooks(studio);
  for (int t = std::max(first, 0); t <= last && t < kMaxTracks; ++t) {
    // The trackReplaced hook is used when set; otherwise the slot is only invalidated.
    if (hooks.trackReplaced)
      hooks.trackReplaced(t);
    else
      CallHook(hooks.invalidateTrack, t);
  }
}

void PrepareTrackUndo(Studio& studio, int track, int kind) {
  UndoHistory& h = GetUndoHistory(studio);
  // Any earlier pending snapshot is dropped first, so an out-of-range track leaves none.
  ReleasePending(studio, h);
  if (track != kSongSettingsTrack && (track < 0 || track >= kMaxTracks)) return;
  // For an audio-file track, while the attackReleaseShown hook reports true, kinds 4 and 3 are
  // recorded as 132 and 133.
  if (track >= 0 && IsAudioFileTrack(studio.song, track) &&
      CallHook(h.hooks.attackReleaseShown, false)) {
    if (kind == 4) kind = 132;
    if (kind == 3) kind = 133;
  }
  TakePending(studio, h, track, kind);
}

void CommitTrackUndo(Studio& studio, int track) {
  UndoHistory& h = GetUndoHistory(studio);
  // Only the pending track commits, and nothing is recorded while an undo is applied.
  if (h.applying || h.pendingTrack == -1 || track != h.pendingTrack) return;
  // A block or whole-song step recorded after the prepare makes the pending snapshot out of date:
  // it is taken again and this edit gets no step.
  if (h.pendingStale) {
    TakePending(studio, h, h.pendingTrack, h.pendingKind);
    MenuChanged(studio);
    return;
  }
  UndoStep& step = h.steps[h.head];
  ReleaseBlock(studio, step.data);
  step = UndoStep{};
  step.restoreClass = kUndoTrackSnapshot;
  step.kind = h.pendingKind;
  step.first = h.pendingTrack;
  // The bar count comes back from the snapshot size: 2339 + 2 * 16 bytes give 16. A settings step
  // keeps 0.
  step.count = static_cast<int16_t>(
      track == kSongSettingsTrack ? 0 : (h.pendingData.size() - kTrackSnapshotFixed) / 2);
  // The block moves into the ring without a copy; it is counted as released only when that step is
  // dropped.
  step.data = std::move(h.pendingData);
  h.pendingData.clear();
  h.head = static_cast<int8_t>((h.head + 1) % kUndoSteps);
  if (h.depth < kUndoSteps) ++h.depth;
  // The next edit of the same track is undoable again without a new prepare.
  int kind = h.pendingKind;
  h.pendingTrack = -1;
  // A fresh snapshot of the track as it now is becomes the pending one.
  TakePending(studio, h, track, kind);
  MenuChanged(studio);
}

void RefreshPendingUndo(Studio& studio) {
  UndoHistory& h = GetUndoHistory(studio);
  if (h.pendingTrack != -1) TakePending(studio, h, h.pendingTrack, h.pendingKind);
}

void RecordStructureUndo(Studio& studio, int which, int first, int count, int kind, bool inPlace) {
  if (GetUndoHistory(studio).applying) return;
  // Added bars in selected-tracks mode are kept as a whole-song snapshot instead.
  if (which == 1 && studio.song.selectedTracksMode) {
    RecordWholeSong(studio, kind);
    return;
  }
  UndoStep* step = BeginStep(studio);
  // These steps carry no data: undo removes count tracks or bars starting at first.
  step->restoreClass = which == 0 ? kUndoRemoveTracks : kUndoRemoveBars;
  step->kind = static_cast<uint8_t>(kind);
  step->first = static_cast<int16_t>(first);
  step->count = static_cast<int16_t>(count);
  step->inPlace = inPlace;
  FinishStep(studio);
  // The pending snapshot is taken again because slots or bars may have moved.
  RefreshPendingUndo(studio);
}

void RecordBlockUndo(Studio& studio, int which, int first, int count, int kind) {
  if (GetUndoHistory(studio).applying) return;
  if (which == 0 || studio.song.selectedTracksMode)
    RecordWholeSong(studio, kind);
  else
    RecordRows(studio, which, first, count, kind, false);
  // A pending snapshot taken before this step is marked stale, so its commit retakes it instead of
  // recording.
  GetUndoHistory(studio).pendingStale = GetUndoHistory(studio).pendingTrack != -1;
}

void RecordBarTailUndo(Studio& studio, int which, int first, int count, int kind) {
  if (GetUndoHistory(studio).applying) return;
  if (studio.song.selectedTracksMode)
    RecordWholeSong(studio, kind);
  else
    RecordRows(studio, which, first, count, kind, true);
  GetUndoHistory(studio).pendingStale = GetUndoHistory(studio).pendingTrack != -1;
}

BarTail TakeBarTail(Studio& studio, int first) {
  BarTail tail;
  // Nothing is taken while an undo is applied or in selected-tracks mode.
  if (GetUndoHistory(studio).applying || studio.song.selectedTracksMode) return tail;
  tail.rows = std::max(0, UsedBarCount(studio.song) - first);
  if (!AllocBlock(studio, tail.data, static_cast<size_t>(tail.rows) * kRowBytes)) {
    ClearUndo(studio);
    // Rows of -1 mark the failure, so RecordBarsAddedUndo records nothing.
    tail.rows = -1;
    return tail;
  }
  PutBarRows(studio.song, first, tail.rows, tail.data.data());
  return tail;
}

void RecordBarsAddedUndo(Studio& studio, int first, int count, int kind, BarTail tail) {
  UndoHistory& h = GetUndoHistory(studio);
  if (h.applying || tail.rows < 0 || studio.song.selectedTracksMode) {
    ReleaseBlock(studio, tail.data);
    return;
  }
  RecordStructureUndo(studio, 1, first, count, kind);
  // The step just finished sits one slot behind head; the tail is attached to it for
  // UndoRemoveBars.
  UndoStep& step = h.steps[(h.head + kUndoSteps - 1) % kUndoSteps];
  step.data = std::move(tail.data);
  step.rows = tail.rows;
  step.wholeTail = true;
}

void Undo(Studio& studio) {
  UndoHistory& h = GetUndoHistory(studio);
  if (h.depth == 0 || h.applying) return;
  // Head steps back to the newest step, which is restored and then released.
  h.head = static_cast<int8_t>((h.head + kUndoSteps - 1) % kUndoSteps);
  UndoStep& step = h.steps[h.head];
  // While applying is set every recording function returns early, so the restore adds no steps.
  h.applying = true;
  ApplyStep(studio, step);
  h.applying = false;
  ReleaseBlock(studio, step.data);
  step = UndoStep{};
  --h.depth;
  studio.song.modified = true;
  // The pending snapshot is taken again from the restored song.
  RefreshPendingUndo(studio);
  MenuChanged(studio);
}

// Drops the newest step without restoring it.
void DiscardLastUndo(Studio& studio) {
  UndoHistory& h = GetUndoHistory(studio);
  if (h.depth == 0 || h.applying) return;
  h.head = static_cast<int8_t>((h.head + kUndoSteps - 1) % kUndoSteps);
  ReleaseBlock(studio, h.steps[h.head].data);
  h.steps[h.head] = UndoStep{};
  --h.depth;
  MenuChanged(studio);
}

void ClearUndo(Studio& studio) {
  UndoHistory& h = GetUndoHistory(studio);
  for (UndoStep& step : h.steps) {
    ReleaseBlock(studio, step.data);
    step = UndoStep{};
  }
  h.head = 0;
  h.depth = 0;
  // The pending snapshot is dropped with the steps.
  ReleasePending(studio, h);
  MenuChanged(studio);
}

void RecordTrackUndo(Studio& studio, int track, int kind) {
  // Prepare then commit at once: the step holds the track as it is now, before the caller's
  // change.
  PrepareTrackUndo(studio, track, kind);
  CommitTrackUndo(studio, track);
}

void ConnectSequenceUndo(Studio& studio) {
  // The hook keeps a reference to studio and ignores its text argument.
  studio.hooks.recordSequenceUndo = [&studio](int track, int kind, const char*) {
    RecordTrackUndo(studio, track, kind);
  };
}

}  // namespace kv
