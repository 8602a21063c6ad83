#include "app/utility_commands.h"

#include <QDateTime>

#include "app/main_window.h"
#include "app/track_grid.h"
#include "edit/song_utilities.h"
#include "edit/undo.h"
#include "midi/midi_export.h"
#include "midi/midi_import.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

// The grid's single selected track, -1 unless exactly one is selected.
int SingleSelectedTrack(const Song& song) {
  int selected = -1;
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!song.trackSelected[t]) continue;
    if (selected >= 0) return -1;
    selected = t;
  }
  return selected;
}

}  // namespace

void InstallUtilityCommands(MainWindow& window, Studio& studio) {
  ShellHooks& hooks = window.Hooks();
  Studio* s = &studio;
  hooks.copySongFiles = [s] { CopySongFilesCommand(*s); };
  hooks.tidyEffectLevels = [s] { TidyEffectLevels(*s); };
  hooks.reduceTrackLevels = [s] { ReduceTrackLevels(*s); };
  // Each run of the studio pans differently.
  hooks.randomisePan =
      [s, seed = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch())]() mutable {
        RandomisePan(*s, seed);
      };
  // An imported file is a new song: nothing before it can be undone.
  hooks.importMidiFile = [s, w = &window] {
    if (!ImportMidiFileCommand(*s)) return;
    ClearUndo(*s);
    w->Grid()->ResetView();
    w->UpdateCaption();
  };
  hooks.copyToMidiFile = [s] { ExportMidiFileCommand(*s); };
  hooks.convertSetToTracks = [s] {
    const int track = SingleSelectedTrack(s->song);
    if (track >= 0) ConvertSetToTracks(*s, track, true);
  };
}

}  // namespace kv
