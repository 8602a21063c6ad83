#pragma once
// While a note recording run lasts it owns the studio's keyboard, wherever the focus is (the
// track grid, the note window, another editor): an application-wide event filter hands the key
// presses and releases aimed at the studio's windows to the run before any widget sees them.
// The keys the run leaves alone (Tab, the up, right and down arrows, Escape, the modifiers)
// and keys for a modal dialog or an open menu go on as usual.
#include <QObject>
#include <QSet>
#include <functional>

class QWidget;

namespace kv {

class RecordingKeys : public QObject {
 public:
  // `take` is asked about each press and release; true when the run took the key.
  using TakeKey = std::function<bool(int key, bool keypad, bool down)>;
  RecordingKeys(QWidget* studioWindow, TakeKey take);

  void Start();
  void Stop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InStudio(QObject* watched) const;

  QWidget* studioWindow_;
  TakeKey take_;
  bool running_ = false;
  QSet<int> held_;  // keys whose press the run took: their repeats and release are its too
};

}  // namespace kv
