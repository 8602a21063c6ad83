#pragma once
// The sample note windows: up to eight half-size note windows, one slot each, so that several
// tracks' sequences stay in view and editable side by side. Minimising the note window leaves
// one on its track; maximising one brings the note window back.
#include <QObject>
#include <array>
#include <functional>

namespace kv {

struct Studio;
struct GridNames;
class NoteWindow;
struct NoteWindowHooks;

constexpr int kSampleNoteSlots = 8;

class SampleNoteWindows : public QObject {
  Q_OBJECT

 public:
  // `setUp` fills in each window's hooks when it is made.
  SampleNoteWindows(Studio& studio, const GridNames* names, QWidget* parent,
                    std::function<void(NoteWindowHooks&)> setUp);

  // kind 2 opens the envelope, 3 the bar levels, anything else the notes. Takes the window
  // already showing the track, else `slot` when it is free, else the first free slot; returns
  // the slot used, or -1 when all eight are open.
  int Open(int track, int slot, int kind);
  // Closes the track's window (-1: all of them).
  void Close(int track);
  // Redraws the windows showing `track` (-1: all) after a change made elsewhere.
  void Refresh(int track);
  // The open window showing `track`, or null.
  NoteWindow* WindowFor(int track) const;
  NoteWindow* Window(int slot) const { return windows_[static_cast<size_t>(slot)]; }
  // Leaves every window without hooks (the studio outlives its main window).
  void DropHooks();

 private:
  bool IsOpen(int slot) const;

  Studio& studio_;
  const GridNames* names_;
  QWidget* parent_;
  std::function<void(NoteWindowHooks&)> setUp_;
  std::array<NoteWindow*, kSampleNoteSlots> windows_{};
};

}  // namespace kv
