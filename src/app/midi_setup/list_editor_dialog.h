#pragma once
// The list editors of the sound (.kvs), effects (.kvc) and drum-kit (.kvd) files: 128 rows of
// number, description and drum kit or default value. Choosing a row opens the entry dialog;
// closing after a change asks where to save the list, writes it in its line format, puts it
// back into the loaded table and, for a channel's file, points the channel at it.
#include <QDialog>
#include <functional>
#include <string>

#include "midi/midi_state.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv {

class ListEditorDialog;

// "Sound %d Settings", "Effect %d Settings" or "Note %d Drum": one entry's description, and
// its drum kit (sound files) or default value (effects files). "Next" stores the entry and
// shows the next number, "Edit" stores it and opens the drum-kit editor on the chosen kit.
class ListEntryDialog : public QDialog {
  Q_OBJECT

 public:
  ListEntryDialog(Studio& studio, ListEditorDialog& editor);

  // Shows entry `number` of the edited list.
  void ShowEntry(int number);
  int number() const { return number_; }
  QLineEdit* description() const { return description_; }
  QComboBox* drumKit() const { return drumKit_; }
  QLineEdit* defaultValue() const { return defaultValue_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* editButton() const { return edit_; }
  // Chooses a kit by file name, listing it first if the folder did not have it.
  void ChooseKit(const std::string& fileName);
  // OK: stores the entry and closes.
  void accept() override;

 private:
  void Store();
  void Next();
  void EditKit();

  Studio& studio_;
  ListEditorDialog& editor_;
  int number_ = 0;
  QLineEdit* description_ = nullptr;
  QComboBox* drumKit_ = nullptr;
  QLineEdit* defaultValue_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* edit_ = nullptr;
};

class ListEditorDialog : public QDialog {
  Q_OBJECT

 public:
  // kind: kSoundList or kEffectsList for the channel's file, kDrumKitList for the kit at table
  // index `listIndex` (-1: a new kit).
  ListEditorDialog(Studio& studio, int kind, int channel, int listIndex, QWidget* parent);

  int kind() const { return list_.kind; }
  QTreeWidget* list() const { return rows_; }
  ListEntryDialog* entryDialog() const { return entry_; }
  const ListFile& edited() const { return list_; }
  ListFile& edited() { return list_; }
  bool changed() const { return changed_; }
  // The table index the list was saved as (-1 until then, or when saved outside the folder).
  int savedIndex() const { return savedIndex_; }

  // Choosing row `number`: opens the entry dialog (effects: not for the reserved numbers).
  void ChooseEntry(int number);
  // The entry dialog stored an entry.
  void EntryStored(int number, bool changed);
  // Opens the drum-kit editor over `parent` for a kit's table index (-1: new); `saved` gets
  // the kit's table index after it was saved in the data folder.
  void OpenDrumKitEditor(int kit, QWidget* parent, std::function<void(int kit)> saved);

  // After the list was saved (the grid redraws the names).
  std::function<void(int index)> saved;

 protected:
  void done(int result) override;

 private:
  void FillRow(int number);
  void SaveList();

  Studio& studio_;
  int channel_;
  ListFile list_;
  bool changed_ = false;
  int savedIndex_ = -1;
  QTreeWidget* rows_ = nullptr;
  ListEntryDialog* entry_ = nullptr;
};

}  // namespace kv
