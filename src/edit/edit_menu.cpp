/*
 * Works out the Edit menu in two steps: GatherEditMenuInputs reads the song's selection and both
 * clipboards into an EditMenuInputs, and UpdateEditMenu turns those inputs plus an undo item into
 * menu items. UpdateEditMenu picks one object word per command from the focused window (note
 * window or grid), and Item turns each word into an enabled entry or, when there is none, a
 * disabled one. The caller compares EditMenuInputs values to decide when a rebuild is due.
 */
#include "edit/edit_menu.h"

#include <algorithm>

#include "edit/clipboard.h"
#include "edit/clipboard_internal.h"
#include "edit/track_clip.h"
#include "song/song_model.h"

namespace kv {

namespace {

// The object is inserted before the accelerator, e.g. Item("&Copy", 'C', "Track") gives "&Copy
// Track\tCtrl+C", enabled; a null object gives just "&Copy\tCtrl+C", disabled.
MenuItem Item(const char* prefix, char key, const char* object) {
  std::string accel = std::string("\tCtrl+") + key;
  if (!object) return {prefix + accel, false};
  return {std::string(prefix) + " " + object + accel, true};
}

// One object word per command; a field left null disables that command.
struct Objects {
  const char* cut = nullptr;
  const char* copy = nullptr;
  const char* clear = nullptr;
  const char* paste = nullptr;
  const char* insert = nullptr;
};

// Bar levels offer no cut or insert, and paste only when the note clipboard holds levels; the
// envelope view enables cut, copy, clear and paste without checking its clipboard.
Objects NoteWindowObjects(const EditMenuInputs& in) {
  Objects o;
  switch (in.noteView) {
    case NoteView::BarLevels:
      o.copy = o.clear = "Bar Effects";
      if (in.noteClipboardHoldsLevels) o.paste = "Bar Effects";
      break;
    case NoteView::Notes:
    case NoteView::Pattern: {
      const char* word = in.noteView == NoteView::Notes ? "Notes" : "Pattern";
      o.cut = o.copy = o.clear = word;
      if (in.noteClipboardFits) o.paste = word;
      if (in.noteInsertAllowed) o.insert = word;
      break;
    }
    case NoteView::Envelope:
      o.cut = o.copy = o.clear = o.paste = "Envelope";
      break;
  }
  return o;
}

Objects GridObjects(const EditMenuInputs& in) {
  Objects o;
  // Whole-track commands apply only when tracks are selected outside selected-tracks mode; in that
  // mode the selected tracks only narrow the bar commands.
  bool trackOp = in.selectedTracks > 0 && !in.selectedTracksMode;
  if (trackOp && in.selectedTracks == 1) {
    o.cut = o.copy = o.clear = o.insert = "Track";
    if (in.systemClipTracks == 1) o.paste = "Track";
    if (in.systemClipTracks > 1) o.paste = "Tracks";
    return o;
  }
  // With several tracks selected there is no paste or insert.
  if (trackOp) {
    o.cut = o.copy = o.clear = "Tracks";
    return o;
  }
  // Bar commands need a bar selection and stopped playback.
  if (in.firstSelectedBar < 0 || in.playing) return o;
  if (in.selectedTracksMode && in.selectedTracks == 0) return o;
  bool selectedOnly = in.selectedTracksMode;
  // True whenever the last bar is not after the first: first 3 with last 3, or with last 2, counts
  // as one bar.
  bool oneBar = std::max(in.lastSelectedBar, in.firstSelectedBar) == in.firstSelectedBar;
  if (oneBar) {
    o.cut = o.copy = o.clear = o.insert = selectedOnly ? "Bar for selected Tracks" : "Bar";
    // Paste needs the internal clipboard to hold bars; its bar count picks singular or plural.
    if (in.clipboardKind == kClipBars) {
      bool one = in.clipboardBarCount == 1;
      o.paste = selectedOnly ? (one ? "Bar for selected Tracks" : "Bars for selected Tracks")
                             : (one ? "Bar" : "Bars");
    }
  } else {
    o.cut = o.copy = o.clear = selectedOnly ? "Bars for selected Tracks" : "Bars";
  }
  return o;
}

}  // namespace

EditMenuInputs GatherEditMenuInputs(Studio& studio) {
  const Song& song = studio.song;
  ClipboardState& c = GetClipboard(studio);
  EditMenuInputs in;
  in.selectedTracks = SelectedTrackCount(song);
  in.firstSelectedBar = song.firstSelectedBar;
  in.lastSelectedBar = song.lastSelectedBar;
  in.selectedTracksMode = song.selectedTracksMode;
  // Used only when exactly one track is selected.
  int only = FirstSelectedTrack(song);
  in.onePercussionSetSelected =
      in.selectedTracks == 1 && IsAudioFileTrack(song, only) && song.track(only).isSet;
  in.clipboardKind = c.kind;
  in.clipboardBarCount = c.clipboardBarCount;
  std::vector<uint8_t> clip;
  int tracks = 0, bars = 0;
  // The system clipboard's track count is taken only when its data passes CheckTrackClip;
  // otherwise it stays 0 and grid paste of tracks is off.
  if (c.system->Get(kTrackClipFormat, clip) && CheckTrackClip(clip, &tracks, &bars))
    in.systemClipTracks = tracks;
  return in;
}

// With the focus on another editor no object is chosen, so cut, copy, clear, paste and insert all
// come out disabled.
EditMenu UpdateEditMenu(const EditMenuInputs& in, const MenuItem& undo) {
  Objects o;
  if (in.focus == EditFocus::NoteWindow) o = NoteWindowObjects(in);
  if (in.focus == EditFocus::Grid) o = GridObjects(in);
  EditMenu m;
  m.undo = undo;
  m.cut = Item("Cu&t", 'X', o.cut);
  m.copy = Item("&Copy", 'C', o.copy);
  m.clear = Item("Clea&r", 'K', o.clear);
  m.paste = Item("&Paste", 'V', o.paste);
  m.insert = Item("&Insert", 'I', o.insert);
  m.levelDetect = {"&Level Detect", in.firstSelectedBar >= 0};
  m.convertSet = {"Convert &Set to multiple tracks", in.onePercussionSetSelected};
  if (in.firstSelectedBar < 0) {
    m.copyToSample = {"Copy to &Sample File", false};
    m.copyToMidi = {"Copy to &MIDI File", false};
  } else if (std::max(in.lastSelectedBar, in.firstSelectedBar) == in.firstSelectedBar) {
    m.copyToSample = {"Copy Bar to &Sample File", true};
    m.copyToMidi = {"Copy Bar to &MIDI File", in.midiEnabled};
  } else {
    m.copyToSample = {"Copy Bars to &Sample File", true};
    m.copyToMidi = {"Copy Bars to &MIDI File", in.midiEnabled};
  }
  return m;
}

}  // namespace kv
