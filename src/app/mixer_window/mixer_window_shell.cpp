// The main window's side of the mixer windows: the menu commands that open them, the grid row
// redrawn while a slider moves, the re-render when one is let go, and the redraws after levels
// changed elsewhere (grid edits, undo, the song utilities, track cut and paste).
#include "app/grid_values.h"
#include "app/main_window.h"
#include "app/mixer_window/mixer_window.h"
#include "app/track_grid.h"
#include "edit/undo.h"
#include "song/studio.h"

namespace kv {

void MainWindow::ConnectMixers() {
  for (int kind : {kMixerVolume, kMixerPan}) {
    auto* mixer = new MixerWindow(studio_, kind, this);
    MixerWindowHooks& h = mixer->hooks();
    h.trackChanged = [this](int track) { grid_->RedrawTrack(track); };
    // The full track update: its bars are rendered again with the new level, its MIDI channel
    // hears the new volume or pan.
    h.levelSet = [this](int track) {
      TrackEdited(studio_, track, true);
      grid_->RedrawTrack(track);
    };
    h.forwardKey = [this](int key, Qt::KeyboardModifiers modifiers) {
      return HandleShortcutKey(key, false, modifiers);
    };
    mixers_[static_cast<size_t>(kind)] = mixer;
  }
  auto redraw = [this] {
    for (MixerWindow* mixer : mixers_) mixer->Refresh();
  };
  EditHooks& e = GetEditHooks(studio_);
  e.redrawMixer = redraw;
  auto previousRefresh = e.refreshTrack;
  e.refreshTrack = [previousRefresh, redraw](int track) {
    if (previousRefresh) previousRefresh(track);
    redraw();
  };
  connect(grid_, &TrackGrid::songChanged, this, redraw);
  // A new or opened song brings its own tracks.
  auto previousReset = studio_.hooks.resetView;
  studio_.hooks.resetView = [previousReset, redraw] {
    if (previousReset) previousReset();
    redraw();
  };
}

void MainWindow::OpenMixer(int kind) {
  mixers_[static_cast<size_t>(kind)]->Toggle();
}

}  // namespace kv
