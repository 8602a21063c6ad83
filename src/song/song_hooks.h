#pragma once
// What the song model asks of subsystems built above it (editor windows, sample measuring, MIDI
// sound lists, the window title). Each one does nothing until its subsystem fills it in.
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

struct NoteBar;

struct SongHooks {
  // Closes the list popup and every editor window showing this track (-1: all of them).
  std::function<void(int track)> closeTrackEditors;
  // Measures an audio-file track's WAV sample (rawLength and derived lengths); false on failure.
  std::function<bool(int track)> measureTrackSample;
  // The file an audio-file track's stored name refers to on this machine, "" when not found.
  std::function<std::string(int track)> findTrackSample;
  // Loads a track's percussion set and releases it again; false on failure.
  std::function<bool(int track)> loadPercussionSet;
  // First program the channel's sound file defines, 255 for none.
  std::function<uint8_t(int channel)> firstProgram;
  // First controller the channel's effects file defines.
  std::function<uint8_t(int channel)> firstController;
  // While playing: a track became a MIDI track; release its sample and send its program.
  std::function<void(int track)> trackBecameMidi;
  // Copies the song's sample files before a Copy Song Files save; false stops the save.
  std::function<bool()> copySongFiles;
  // Repaints one grid row (-1: the whole grid) and the editors' status.
  std::function<void(int track)> repaintTrack;
  std::function<void()> updateCaption;
  std::function<void(const std::string& path)> addRecentSong;
  // Adds a loaded song to the desktop's own list of recent documents.
  std::function<void(const std::string& path)> addRecentDocument;
  // Reads the configuration's song defaults into Studio::defaults (mode as NewSong's).
  std::function<void(int mode)> readSongDefaults;
  // Scrolls the grid to its origin and repaints it.
  std::function<void()> resetView;

  // Sequence edits: records the undo step of a one-track edit before it is made (kind and
  // name as the Edit menu shows them, e.g. 109 "Note Clear").
  std::function<void(int track, int kind, const char* name)> recordSequenceUndo;
  // Closes the pattern edit window of a track.
  std::function<void(int track)> closePatternWindow;
  // Sets the span of a single-note track's runs in the grid to `bars` bars.
  std::function<void(int track, int bars)> setSingleNoteSpan;
  // A MIDI channel's default value of a controller, -1 when none is set.
  std::function<int(int channel, int controller)> controllerDefault;
  // While note recording runs on this track: the note window's live 16 note bars, else null.
  std::function<const NoteBar*(int track)> liveNoteBars;
};

// Calls a hook when it is set, else gives back `otherwise`.
template <class R, class... A, class... B>
R CallHook(const std::function<R(A...)>& hook, R otherwise, B&&... args) {
  return hook ? hook(std::forward<B>(args)...) : otherwise;
}
template <class... A, class... B>
void CallHook(const std::function<void(A...)>& hook, B&&... args) {
  if (hook) hook(std::forward<B>(args)...);
}

}  // namespace kv
