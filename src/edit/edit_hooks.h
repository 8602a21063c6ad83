#pragma once
// What undo and the clipboard ask of the windows and the players above them. Each hook does
// nothing until the studio fills it in, so the editing operations run headless in tests.
#include <functional>

namespace kv {

struct EditHooks {
  // Refreshes every window that shows the track: note window, pattern editor, mixer strip.
  std::function<void(int track)> refreshTrack;
  // Marks the track's rendered bars for rendering again.
  std::function<void(int track)> invalidateTrack;
  // The track number now holds another track (moved, pasted, cleared or restored): what was
  // loaded and rendered for the old one is let go. Without it, invalidateTrack is called.
  std::function<void(int track)> trackReplaced;
  // Sends the track's program, volume and pan to its MIDI channel.
  std::function<void(int track)> sendTrackMidi;
  // Re-applies tempo, frequency, master volume, base note and key type after the song
  // settings were restored.
  std::function<void()> applySongSettings;
  std::function<void()> refreshNoteWindow;
  std::function<void()> redrawMixer;
  // The Edit menu's inputs changed (undo name, clipboard contents, selection).
  std::function<void()> editMenuChanged;
  // True while the grid shows the attack/release columns of audio-file tracks.
  std::function<bool()> attackReleaseShown;
  std::function<bool()> isPlaying;
  std::function<void()> stopPlayback;
  // Ends a running note recording before an edit of the whole song.
  std::function<void()> stopNoteRecording;
  // Reads a cleared audio-file track's sample again.
  std::function<void(int track)> reloadTrackSample;
};

}  // namespace kv
