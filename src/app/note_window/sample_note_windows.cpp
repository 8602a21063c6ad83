/*
 * Keeps up to eight sample note windows in a fixed array, making a slot's window on its first use
 * and reusing it once made, whether shown or hidden. Open chooses a slot and re-targets that
 * window. Close, Refresh and WindowFor walk every slot and skip empty ones; Refresh and WindowFor
 * also skip hidden ones. setUp fills in each new window's hooks, and DropHooks clears setUp and
 * every window's hooks.
 */
#include "app/note_window/sample_note_windows.h"

#include "app/note_window/note_window.h"

namespace kv {

SampleNoteWindows::SampleNoteWindows(Studio& studio, const GridNames* names, QWidget* parent,
                                     std::function<void(NoteWindowHooks&)> setUp)
    : QObject(parent), studio_(studio), names_(names), parent_(parent), setUp_(std::move(setUp)) {}

bool SampleNoteWindows::IsOpen(int slot) const {
  const NoteWindow* w = windows_[static_cast<size_t>(slot)];
  return w && w->isVisible();
}

int SampleNoteWindows::Open(int track, int slot, int kind) {
  // A track keeps to one window: opening it again re-targets that window.
  const NoteWindow* shown = WindowFor(track);
  // Example: track 5 shown in slot 3 gives 3 whatever slot is asked; otherwise a hidden slot 2
  // that was asked for gives 2; otherwise -1 leaves the choice to the loop.
  int use = shown                                                   ? shown->sampleSlot()
            : slot >= 0 && slot < kSampleNoteSlots && !IsOpen(slot) ? slot
                                                                    : -1;
  for (int s = 0; use < 0 && s < kSampleNoteSlots; ++s)
    if (!IsOpen(s)) use = s;
  if (use < 0) return -1;
  NoteWindow*& w = windows_[static_cast<size_t>(use)];
  if (!w) {
    w = new NoteWindow(studio_, names_, parent_, use);
    if (setUp_) setUp_(w->hooks());
  }
  w->Open(track, kind);
  return use;
}

void SampleNoteWindows::Close(int track) {
  for (NoteWindow* w : windows_)
    if (w) w->CloseFor(track);
}

void SampleNoteWindows::Refresh(int track) {
  for (NoteWindow* w : windows_)
    if (w && w->isVisible() && (track < 0 || w->state().track == track)) w->Refresh();
}

NoteWindow* SampleNoteWindows::WindowFor(int track) const {
  for (NoteWindow* w : windows_)
    if (w && w->isVisible() && w->state().track == track) return w;
  return nullptr;
}

void SampleNoteWindows::DropHooks() {
  setUp_ = nullptr;
  for (NoteWindow* w : windows_)
    if (w) w->hooks() = NoteWindowHooks{};
}

}  // namespace kv
