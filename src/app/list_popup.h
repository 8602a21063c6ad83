#pragma once
// The list popup: a small modeless list beside the track grid from which the user picks a
// track's kind, effect, cutoff, play mode, delay, MIDI channel or sound, or assigns the audio
// outputs. It only shows rows and reports the chosen value; the grid applies the choice.
#include <QFrame>
#include <QString>
#include <vector>

#include "app/grid_actions.h"

class QLabel;
class QListWidget;
class QListWidgetItem;

// Kinds of the popup as the callers number them.
enum ListPopupKind : int {
  kListProgram = 3,
  kListMidiEffect = 4,
  kListAudioEffect = 5,
  kListPlayMode = 6,
  kListMidiChannel = 7,
  kListDelay = 9,
  kListOutputDevices = 10,
  kListTrackKind = 11,
  kListCutoff = 12,
};

// "Track %d Sound", "Track %d Effect", "Track %d Cutoff", "Track %d Play Mode", "Track %d Midi",
// "Track %d Delay", "Audio Output Devices", "Track %d" (track from 1).
QString ListPopupTitle(int kind, int track);

class ListPopup : public QFrame {
  Q_OBJECT

 public:
  explicit ListPopup(QWidget* parent);

  // Shows the rows for a kind and track, placed at `at` (kept inside the parent).
  void Open(int kind, int track, const std::vector<kv::ListRow>& rows, QPoint at);
  // Replaces the rows, keeping the popup where it is.
  void SetRows(const std::vector<kv::ListRow>& rows);
  void Close();

  int kind() const { return kind_; }
  int track() const { return track_; }
  bool isOpen() const { return isVisible(); }
  QString title() const;
  QListWidget* list() const { return list_; }
  // Chooses the row as a click would (tests and keyboard).
  void ChooseRow(int row);

 signals:
  void chosen(int kind, int track, int value);
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnItem(QListWidgetItem* item);

  QLabel* title_ = nullptr;
  QListWidget* list_ = nullptr;
  int kind_ = 0;
  int track_ = -1;
};
