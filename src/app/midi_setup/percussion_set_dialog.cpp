/*
 * Edits a percussion set as a list of sample paths, one per pitch row, shown top row first. The
 * rows are read from the track's resolved file when it is found; otherwise they are left empty for
 * a new set. Choosing a sample and clearing a row both change rows_ and set changed_. done then
 * asks for the set's path, writes it and hands the path to saved.
 */
#include "app/midi_setup/percussion_set_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/file_dialogs.h"
#include "app/note_window/note_window.h"
#include "audio/percussion_set.h"
#include "song/song_model.h"

namespace kv {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

PercussionSetDialog::PercussionSetDialog(Studio& studio, int track, QWidget* parent)
    : QDialog(parent), studio_(studio), track_(track) {
  setObjectName(QStringLiteral("IDD_MSETUP"));
  setWindowTitle(track < 0 ? QStringLiteral("New set") : QString("Track %1 set").arg(track + 1));
  // An out-of-range track, such as -1, keeps empty rows and no initial path.
  if (track >= 0 && track < kMaxTracks) {
    bool found = false;
    setPath_ = ResolveTrackFile(studio, track, found);
    // Every named sample is opened once as a check; the user hears of those that fail.
    if (found) ReadCheckedPercussionSet(studio, setPath_, rows_);
  }

  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels({"Note", "Description"});
  for (int i = 0; i < kSetRows; ++i) new QTreeWidgetItem(list_);
  for (int row = 0; row < kSetRows; ++row) FillRow(row);
  list_->header()->resizeSection(0, 70);
  list_->setMinimumSize(460, 420);
  // The top row starts selected, so Clear has a current item at once.
  list_->setCurrentItem(list_->topLevelItem(0));
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  clear_ = buttons->addButton("&Clear current note", QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(clear_, &QPushButton::clicked, this, [this] { ClearCurrent(); });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // ListRowOf is its own inverse, so it also turns a list index into a pitch row: index 0 is row
    // 24.
    ChooseSample(ListRowOf(list_->indexOfTopLevelItem(item)));
  });
}

void PercussionSetDialog::FillRow(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(ListRowOf(row));
  item->setText(0, PitchRowName(studio_, row));
  item->setText(1, Q(rows_[row]));
  item->setToolTip(1, Q(rows_[row]));
}

void PercussionSetDialog::ChooseSample(int row) {
  if (row < 0 || row >= kSetRows) return;
  list_->setCurrentItem(list_->topLevelItem(ListRowOf(row)));
  FileDialogRequest request;
  request.kind = kDialogSetSample;
  request.track = track_;
  request.initialFile = rows_[row];
  std::string path;
  if (!studio_.user.ShowFileDialog(request, path)) return;
  // A path of exactly kSetLineChars characters is still accepted.
  if (path.size() > kSetLineChars) {
    // A longer line would be cut short when the set is read again.
    studio_.user.ShowMessage("The path of " + FileNamePart(path) +
                                 " is too long for a percussion set (at most 127 characters).",
                             studio_.appTitle, Icon::Warning);
    return;
  }
  // Choosing the same path again leaves changed_ as it was.
  if (rows_[row] == path) return;
  rows_[row] = path;
  changed_ = true;
  FillRow(row);
}

void PercussionSetDialog::ClearCurrent() {
  const int at = list_->indexOfTopLevelItem(list_->currentItem());
  // No current item gives -1, and an already empty row changes nothing.
  if (at < 0) return;
  const int row = ListRowOf(at);
  if (rows_[row].empty()) return;
  rows_[row].clear();
  changed_ = true;
  FillRow(row);
}

void PercussionSetDialog::done(int result) {
  // Every close passes through done. changed_ is cleared even when the save is cancelled or fails,
  // so the question comes once.
  if (changed_) SaveSet();
  changed_ = false;
  QDialog::done(result);
}

void PercussionSetDialog::SaveSet() {
  FileDialogRequest request;
  request.kind = kDialogPercussionSet;
  request.track = track_;
  request.save = true;
  request.initialFile = setPath_;
  std::string path;
  if (!studio_.user.ShowFileDialog(request, path)) return;
  if (!WritePercussionSetFile(path, rows_)) {
    studio_.user.ShowMessage("Error writing " + path, studio_.appTitle, Icon::Warning);
    return;
  }
  // A later save starts its dialog at the path just written.
  setPath_ = path;
  if (saved) saved(path);
}

}  // namespace kv
