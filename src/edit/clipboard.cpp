/*
 * Runs the Edit menu's copy, cut, paste, insert and clear commands on a ClipboardState that is
 * created on first use. A bar copy stores one 16-bit cell per track per bar in the state's buffer.
 * A track copy builds a track clip in the buffer and also puts it on the system clipboard under
 * kTrackClipFormat. Paste prefers a valid track clip from the system clipboard and otherwise hands
 * the bar clip to PasteBarsAt. BarsAreSelected decides whether bars or tracks are acted on, and
 * TakesPart limits bar work to the selected tracks while the selected-tracks mode is on.
 */
#include "edit/clipboard.h"

#include <algorithm>
#include <cstring>

#include "edit/clipboard_internal.h"
#include "edit/runs.h"
#include "edit/track_clip.h"
#include "edit/undo.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Each bar takes two bytes per track, so three bars take 3 * kMaxTracks * 2 bytes.
constexpr size_t kBarClipBytesPerBar = kMaxTracks * 2;

// The cell a bar clip keeps: run starts and end markers, and the levels and routings of
// effects tracks, sections and audio channels; run continuations are rebuilt on paste.
int16_t BarClipCell(const Song& song, int track, int bar) {
  if (!TakesPart(song, track) || bar >= song.barCount()) return 0;
  uint16_t cell = song.cell(bar, track);
  // The values 1 and kEndOfRun are kept on every kind of track.
  if (cell == 1 || cell == kEndOfRun) return static_cast<int16_t>(cell);
  uint8_t type = song.track(track).type;
  // The type range covers effects through audio channel inclusively, and only positive signed
  // values are kept.
  if (type >= kTypeEffects && type <= kTypeAudioChannel && SignedCell(cell) >= 1)
    return static_cast<int16_t>(cell);
  return 0;
}

bool CommitBuffer(Studio& studio, ClipboardState& c, size_t size) {
  // An oversized request shows the message and leaves the existing buffer as it was; otherwise the
  // buffer is reset to `size` zero bytes.
  if (size > kClipboardBufferBytes) {
    ShowClipboardError(studio,
                       "Not enough memory to copy data, free up some memory or select less data!");
    return false;
  }
  c.buffer.assign(size, 0);
  return true;
}

int CopyBars(Studio& studio) {
  ClipboardState& c = GetClipboard(studio);
  const Song& song = studio.song;
  int first, count;
  SelectedBars(song, &first, &count);
  if (count == 0) return 0;
  if (!CommitBuffer(studio, c, count * kBarClipBytesPerBar)) return 0;
  for (int i = 0; i < count; ++i) {
    for (int t = 0; t < kMaxTracks; ++t) {
      int16_t cell = BarClipCell(song, t, first + i);
      // Row i holds bar first + i, with track t at byte 2 * t, the same layout that PasteBarClip
      // reads back.
      std::memcpy(&c.buffer[i * kBarClipBytesPerBar + 2 * t], &cell, 2);
    }
  }
  c.clipboardBarCount = static_cast<uint16_t>(count);
  c.kind = kClipBars;
  return 1;
}

int CopyTracks(Studio& studio) {
  ClipboardState& c = GetClipboard(studio);
  const Song& song = studio.song;
  std::vector<int> tracks;
  for (int t = 0; t < kMaxTracks; ++t)
    if (song.trackSelected[t]) tracks.push_back(t);
  if (tracks.empty()) return 0;
  if (!CommitBuffer(studio, c, TrackClipSize(static_cast<int>(tracks.size()), song.barCount())))
    return 0;
  PutTrackClip(song, tracks, c.buffer.data());
  // The track clip also goes on the system clipboard, where PasteClipboard looks for it first.
  c.system->Put(kTrackClipFormat, c.buffer);
  c.clipboardTrackCount = static_cast<uint16_t>(tracks.size());
  c.clipboardBarCount = static_cast<uint16_t>(song.barCount());
  c.kind = kClipTracks;
  return 1;
}

// The track clip on the system clipboard, when there is a sound one.
bool SystemTrackClip(Studio& studio, std::vector<uint8_t>& clip) {
  int tracks, bars;
  // A clip counts only if Get finds one and CheckTrackClip accepts it; the track and bar counts it
  // reports are discarded here.
  return GetClipboard(studio).system->Get(kTrackClipFormat, clip) &&
         CheckTrackClip(clip, &tracks, &bars);
}

}  // namespace

void ShowClipboardError(Studio& studio, const std::string& text) {
  studio.user.ShowMessage(text, kClipboardTitle, Icon::Stop);
}

int SelectedTrackCount(const Song& song) {
  return static_cast<int>(std::count_if(song.trackSelected.begin(), song.trackSelected.end(),
                                        [](uint8_t s) { return s != 0; }));
}

int FirstSelectedTrack(const Song& song) {
  for (int t = 0; t < kMaxTracks; ++t)
    if (song.trackSelected[t]) return t;
  return -1;
}

bool BarsAreSelected(const Song& song) {
  // With tracks selected and the selected-tracks mode off, the tracks are the object even when
  // bars are selected.
  return song.firstSelectedBar >= 0 && (SelectedTrackCount(song) == 0 || song.selectedTracksMode);
}

void SelectedBars(const Song& song, int* first, int* count) {
  *first = song.firstSelectedBar;
  // A last bar below the first is treated as the first, which gives a count of 1.
  int last = std::max(song.lastSelectedBar, song.firstSelectedBar);
  *count = *first < 0 ? 0 : last - *first + 1;
}

bool TakesPart(const Song& song, int track) {
  return !song.selectedTracksMode || song.trackSelected[track] != 0;
}

ClipboardState& GetClipboard(Studio& studio) {
  // The clipboard state is created on first use, so every caller gets a valid reference.
  if (!studio.clipboard) studio.clipboard = MakeOwned<ClipboardState>();
  return *studio.clipboard;
}

void SetSystemClipboard(Studio& studio, std::shared_ptr<SystemClipboard> system) {
  GetClipboard(studio).system = std::move(system);
}

int CopySelection(Studio& studio, int forceTracks) {
  ClipboardState& c = GetClipboard(studio);
  // The system clipboard is emptied before the copy, even if the copy then fails.
  c.system->Empty();
  int done = !forceTracks && BarsAreSelected(studio.song) ? CopyBars(studio) : CopyTracks(studio);
  CallHook(studio.hooks.repaintTrack, -1);
  CallHook(GetEditHooks(studio).editMenuChanged);
  return done;
}

int CutSelection(Studio& studio, int withCopy) {
  bool bars = BarsAreSelected(studio.song);
  if (!bars && SelectedTrackCount(studio.song) == 0) return 0;
  if (withCopy) {
    // Nothing is cut that could not be copied first.
    if (!CopySelection(studio, 0)) return 0;
    // Playback is stopped and the track editors are closed only after the copy has succeeded.
    CallHook(GetEditHooks(studio).stopPlayback);
    CallHook(studio.hooks.closeTrackEditors, -1);
  }
  // The choice between bars and tracks was made before the copy ran, so the copy cannot change
  // what is cut.
  int done = bars ? CutBars(studio) : CutTracks(studio);
  CallHook(GetEditHooks(studio).editMenuChanged);
  return done;
}

int PasteClipboard(Studio& studio, int which, int at, int emptyOnly) {
  ClipboardState& c = GetClipboard(studio);
  // emptyOnly ignores `which` and inserts one empty bar at `at`.
  if (emptyOnly) return PasteBarsAt(studio, at, 1, false, true);
  std::vector<uint8_t> clip;
  // which 2 skips the system clipboard; otherwise a valid track clip found there wins over the bar
  // clip.
  if (which != 2 && SystemTrackClip(studio, clip)) {
    c.kind = kClipTracks;
    // The clip starts with its track count and then its bar count, as two 16-bit values.
    std::memcpy(&c.clipboardTrackCount, clip.data(), 2);
    std::memcpy(&c.clipboardBarCount, clip.data() + 2, 2);
    return PasteTracks(studio, clip);
  }
  if (which == 1) {
    ShowClipboardError(studio, "No tracks to paste.");
    return 0;
  }
  if (c.kind != kClipBars) {
    if (which == 2) ShowClipboardError(studio, "No bars to paste.");
    return 0;
  }
  // For which 2 the bars go to `at`; otherwise they go to the first selected bar, and no selection
  // returns 0.
  int d = which == 2 ? at : studio.song.firstSelectedBar;
  if (d < 0) return 0;
  return PasteBarsAt(studio, d, c.clipboardBarCount, true, false);
}

int InsertEmpty(Studio& studio) {
  const Song& song = studio.song;
  if (BarsAreSelected(song)) return PasteBarsAt(studio, song.firstSelectedBar, 1, false, true);
  return InsertTrack(studio);
}

int ClearSelection(Studio& studio) {
  const Song& song = studio.song;
  // Tracks are cleared only when some are selected and the selected-tracks mode is off; otherwise
  // any bar selection is cleared.
  if (!song.selectedTracksMode && SelectedTrackCount(song) > 0) return ClearTracks(studio);
  if (song.firstSelectedBar >= 0) return ClearBars(studio);
  return 0;
}

}  // namespace kv
