/*
 * Opens the MIDI setup dialogs and the percussion set editor, window-modal and self-deleting. It
 * also wires the track grid's requests and the new-set menu hook to them. The channel and list
 * dialogs first need the data folder entered and give null otherwise. Callbacks set on the
 * returned dialogs redraw the grid, and a saved set goes to PointTrackAtSet.
 */
#include "app/midi_setup/midi_setup.h"

#include <cstring>

#include "app/grid_actions.h"
#include "app/main_window.h"
#include "app/midi_setup/channel_settings_dialog.h"
#include "app/midi_setup/list_editor_dialog.h"
#include "app/midi_setup/percussion_set_dialog.h"
#include "app/track_grid.h"
#include "edit/edit_hooks.h"
#include "edit/undo.h"
#include "midi/list_editing.h"
#include "song/song_model.h"

namespace kv {

namespace {

// open() returns at once, so callers can still attach their callbacks before the user acts.
template <class Dialog>
Dialog* Show(Dialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

// The channel is masked to 0..15 so it can index the channel table.
int ChannelOf(Studio& studio, int track) {
  return studio.song.track(track).midiChannel & 15;
}

}  // namespace

ChannelSettingsDialog* OpenChannelSettings(Studio& studio, int channel, QWidget* parent) {
  if (!EnterDataDir(studio)) return nullptr;
  return Show(new ChannelSettingsDialog(studio, channel, parent));
}

ListEditorDialog* OpenListEditor(Studio& studio, int kind, int channel, QWidget* parent) {
  if (!EnterDataDir(studio)) return nullptr;
  return Show(new ListEditorDialog(studio, kind, channel, -1, parent));
}

PercussionSetDialog* OpenPercussionSetEditor(Studio& studio, int track, QWidget* parent) {
  return Show(new PercussionSetDialog(studio, track, parent));
}

void PointTrackAtSet(Studio& studio, int track, const std::string& path) {
  if (track < 0 || track >= kMaxTracks || !IsAudioFileTrack(studio.song, track)) return;
  const TrackRecord& r = studio.song.track(track);
  // The stored name is a fixed char array that need not end in a null, so strnlen bounds it. Only
  // a different path records an undo step.
  if (path != std::string(r.fileName, strnlen(r.fileName, sizeof r.fileName))) {
    PrepareTrackUndo(studio, track, kUndoKindType);
    if (!SetTrackFileName(studio, track, path)) {
      // On failure, undo is prepared for no track (-1) and nothing is committed.
      PrepareTrackUndo(studio, -1, 0);
      return;
    }
    studio.song.track(track).isSet = 1;
    CommitTrackUndo(studio, track);
  }
  // The set's file changed even when its name did not: its samples are read again.
  EditHooks& hooks = GetEditHooks(studio);
  // trackReplaced is preferred when installed; only without it is the track just invalidated.
  if (hooks.trackReplaced)
    hooks.trackReplaced(track);
  else
    CallHook(hooks.invalidateTrack, track);
  studio.song.modified = true;
  CallHook(studio.hooks.repaintTrack, track);
}

void ConnectMidiSetup(MainWindow& window, Studio& studio) {
  TrackGrid* grid = window.Grid();
  QObject::connect(grid, &TrackGrid::editChannelSettingsRequested, &window,
                   [&studio, &window, grid](int track) {
                     auto* dialog = OpenChannelSettings(studio, ChannelOf(studio, track), &window);
                     if (!dialog) return;
                     dialog->applied = [grid] { grid->update(); };
                     // A redraw on finished covers every way the dialog closes.
                     QObject::connect(dialog, &QDialog::finished, grid, [grid] { grid->update(); });
                   });
  const auto listEditor = [&studio, &window, grid](int kind, int track) {
    auto* dialog = OpenListEditor(studio, kind, ChannelOf(studio, track), &window);
    if (dialog) dialog->saved = [grid](int) { grid->update(); };
  };
  QObject::connect(grid, &TrackGrid::editSoundListRequested, &window,
                   [listEditor](int track) { listEditor(kSoundList, track); });
  // An effects track edits the effects file of its owner's channel.
  QObject::connect(grid, &TrackGrid::editEffectListRequested, &window,
                   [listEditor, &studio](int track) {
                     const int owner = OwnerOf(studio.song, track);
                     if (owner >= 0) listEditor(kEffectsList, owner);
                   });
  QObject::connect(grid, &TrackGrid::editPercussionSetRequested, &window,
                   [&studio, &window, grid](int track) {
                     auto* dialog = OpenPercussionSetEditor(studio, track, &window);
                     // saved runs only after the set was written; the track is then pointed at the
                     // new path and redrawn.
                     dialog->saved = [&studio, grid, track](const std::string& path) {
                       PointTrackAtSet(studio, track, path);
                       grid->RedrawTrack(track);
                     };
                   });
  // A new set opens for track -1 with no saved callback, so the written set is pointed at no
  // track.
  window.Hooks().newPercussionSet = [&studio, &window] {
    OpenPercussionSetEditor(studio, -1, &window);
  };
}

}  // namespace kv
