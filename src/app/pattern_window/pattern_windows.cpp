// The eight pattern window slots: toggling a track's window, the selection one window holds,
// and the Edit menu's commands on it.
#include <QApplication>

#include "app/grid_names.h"
#include "app/pattern_window/pattern_window.h"
#include "edit/pattern_edits.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

// Holds no windows yet: slots are created on demand by Toggle and reused after they are closed.
PatternWindows::PatternWindows(Studio& studio, const GridNames* names, QWidget* parent)
    : QObject(parent), studio_(studio), names_(names), parent_(parent) {}

// An open window for the track closes; otherwise the first slot whose window is missing or hidden
// is reused, or created, and opened on the track. Returns false when the track is not a pattern
// track or when every slot already shows another track.
bool PatternWindows::Toggle(int track) {
  if (PatternWindow* open = WindowFor(track)) {
    open->close();
    return true;
  }
  if (!IsPatternTrack(studio_.song, track)) return false;
  for (int slot = 0; slot < kMaxPatternWindows; ++slot) {
    PatternWindow*& w = windows_[static_cast<size_t>(slot)];
    if (w && w->isVisible()) continue;
    if (!w) w = new PatternWindow(studio_, *this, slot, parent_);
    w->OpenFor(track, PatternRowsShown(studio_.song, track, ConfigOf(studio_).options.autoSize));
    return true;
  }
  return false;
}

// A negative track closes every visible window, which is how a song-wide reset reaches them all.
void PatternWindows::Close(int track) {
  for (PatternWindow* w : windows_)
    if (w && w->isVisible() && (track < 0 || w->track() == track)) w->close();
}

// A negative track covers every visible window. A window whose track is no longer a pattern track
// is closed rather than redrawn, so no window is left showing a track of another type.
void PatternWindows::Refresh(int track) {
  for (PatternWindow* w : windows_) {
    if (!w || !w->isVisible() || (track >= 0 && w->track() != track)) continue;
    if (!IsPatternTrack(studio_.song, w->track())) {
      w->close();
      continue;
    }
    w->setWindowTitle(TitleFor(w->track()));
    w->update();
  }
}

PatternWindow* PatternWindows::WindowFor(int track) const {
  for (PatternWindow* w : windows_)
    if (w && w->isVisible() && w->track() == track) return w;
  return nullptr;
}

PatternWindow* PatternWindows::Active() const {
  for (PatternWindow* w : windows_)
    if (w && w->isVisible() && QApplication::activeWindow() == w) return w;
  return nullptr;
}

// Without grid names a default GridNames is used. Example: cutoff track index 2 named "Echo
// Cutoff" is titled "Track 3 - Echo". The strict size test keeps a name that is exactly " Cutoff".
QString PatternWindows::TitleFor(int track) const {
  const GridNames none;
  std::string name = TrackName(studio_, names_ ? *names_ : none, track);
  // A cutoff sequence is named by the effect it cuts, without the word " Cutoff".
  const std::string word = " Cutoff";
  if (studio_.song.track(track).type == kTypeCutoff && name.size() > word.size() &&
      name.compare(name.size() - word.size(), word.size(), word) == 0)
    name.resize(name.size() - word.size());
  return QStringLiteral("Track %1 - %2").arg(track + 1).arg(QString::fromStdString(name));
}

// There is one selection across all windows, so selecting in one window takes it from the previous
// holder, which is redrawn to drop its highlight. Rows are stored in order: Select(w, 5, 2) keeps
// rows 2 to 5.
void PatternWindows::Select(PatternWindow* window, int first, int last) {
  PatternWindow* was = holder_;
  holder_ = window;
  first_ = std::min(first, last);
  last_ = std::max(first, last);
  if (was && was != window) was->update();
  if (window) window->update();
  CallHook(hooks_.editMenuChanged);
}

void PatternWindows::Deselect() {
  PatternWindow* was = holder_;
  holder_ = nullptr;
  first_ = last_ = -1;
  if (was) was->update();
  CallHook(hooks_.editMenuChanged);
}

bool PatternWindows::Holds(const PatternWindow* window) const {
  return holder_ && holder_ == window && first_ >= 0;
}

bool PatternWindows::Selected(const PatternWindow* window, int row) const {
  return Holds(window) && row >= first_ && row <= last_;
}

// Returns -1 when no visible window holds a selection, and each Edit command then does nothing.
int PatternWindows::SelectedTrack() const {
  return holder_ && holder_->isVisible() && first_ >= 0 ? holder_->track() : -1;
}

// The order matters: the hook re-renders the track's bars first, and only then are the windows
// redrawn and the Edit menu rebuilt from the new content.
void PatternWindows::Edited(int track) {
  CallHook(hooks_.trackEdited, track);
  Refresh(track);
  CallHook(hooks_.editMenuChanged);
}

// The menu is refreshed even without a selection, because CanPaste depends on what the clipboard
// holds.
void PatternWindows::Copy() {
  if (SelectedTrack() >= 0) CopyPatternBars(studio_, SelectedTrack(), first_, last_);
  CallHook(hooks_.editMenuChanged);
}

bool PatternWindows::Cut() {
  const int track = SelectedTrack();
  if (track < 0 || !CutPatternBars(studio_, track, first_, last_)) return false;
  Edited(track);
  return true;
}

bool PatternWindows::Clear() {
  const int track = SelectedTrack();
  if (track < 0 || !ClearPatternBars(studio_, track, first_, last_)) return false;
  Edited(track);
  return true;
}

// Pasting starts at the first selected row; last_ plays no part here or in Insert.
bool PatternWindows::Paste() {
  const int track = SelectedTrack();
  if (track < 0 || !PastePatternBars(studio_, track, first_)) return false;
  Edited(track);
  return true;
}

bool PatternWindows::Insert() {
  const int track = SelectedTrack();
  if (track < 0 || !InsertPatternBars(studio_, track, first_)) return false;
  Edited(track);
  return true;
}

bool PatternWindows::CanPaste() const {
  const int track = SelectedTrack();
  return track >= 0 && CanPastePattern(studio_, track);
}

// A right click on a label copies when this window already holds the selection. Anywhere else it
// selects that single row and pastes there.
void PatternWindows::LabelRightClick(PatternWindow* window, int row) {
  if (Holds(window)) {
    Copy();
    return;
  }
  Select(window, row, row);
  Paste();
}

}  // namespace kv
