#pragma once
// The percussion set editor ("New set" or "Track %d set"): the 25 rows of a set from the top
// pitch row down to row 0, each with its note and WAV file. Choosing a row asks for a sample,
// "&Clear current note" empties the selected row; closing after a change asks for the set's
// file name, writes it, and hands the path to `saved` (the shell re-points the track).
#include <QDialog>
#include <functional>
#include <string>

#include "song/set_file.h"
#include "song/studio.h"

class QPushButton;
class QTreeWidget;

namespace kv {

class PercussionSetDialog : public QDialog {
  Q_OBJECT

 public:
  // track -1: a new set.
  PercussionSetDialog(Studio& studio, int track, QWidget* parent);

  int track() const { return track_; }
  QTreeWidget* list() const { return list_; }
  QPushButton* clearButton() const { return clear_; }
  const PercussionSetRows& rows() const { return rows_; }
  bool changed() const { return changed_; }
  // The list row that shows pitch row `row` (row 24 is on top).
  static int ListRowOf(int row) { return kSetRows - 1 - row; }

  // Asks for the WAV file of pitch row `row`.
  void ChooseSample(int row);
  // Empties the selected row.
  void ClearCurrent();

  // After the set was written, with its path.
  std::function<void(const std::string& path)> saved;

 protected:
  void done(int result) override;

 private:
  void FillRow(int row);
  void SaveSet();

  Studio& studio_;
  int track_;
  std::string setPath_;
  PercussionSetRows rows_;
  bool changed_ = false;
  QTreeWidget* list_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace kv
