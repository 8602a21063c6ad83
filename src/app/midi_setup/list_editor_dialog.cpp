/*
 * Edits a copy of a list file and saves it on close. ListEditorDialog copies the list from the
 * studio's table into list_ and shows its 128 entries. Activating a row opens its single
 * ListEntryDialog on that entry. Each Store writes the entry into list_ and reports to
 * EntryStored, which redraws the row and records whether anything changed. done then asks for a
 * path, writes the file and installs it in the table; for a channel's list, it also points the
 * channel at it.
 */
#include "app/midi_setup/list_editor_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/file_dialogs.h"
#include "app/midi_setup/file_combo.h"
#include "midi/list_editing.h"
#include "midi/midi_lists.h"

namespace kv {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Turns the entry's no-kit marker into -1, the index OpenDrumKitEditor takes for a new kit; any
// other byte is the kit's table index.
int KitIndex(uint8_t kit) {
  return kit == kNoValue ? -1 : kit;
}

}  // namespace

ListEntryDialog::ListEntryDialog(Studio& studio, ListEditorDialog& editor)
    : QDialog(&editor), studio_(studio), editor_(editor) {
  setObjectName(QStringLiteral("IDD_FCSETUP"));
  const int kind = editor.kind();
  auto* form = new QFormLayout(this);
  description_ = new QLineEdit(this);
  description_->setMaxLength(static_cast<int>(kEntryNameChars));
  // A comma would start the line's extra field.
  description_->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[^,]*"), description_));
  description_->setMinimumWidth(220);
  form->addRow("Description", description_);
  drumKit_ = new QComboBox(this);
  defaultValue_ = new QLineEdit(this);
  defaultValue_->setValidator(new QIntValidator(0, 999, defaultValue_));
  defaultValue_->setMaxLength(3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  edit_ = buttons->addButton("Edit", QDialogButtonBox::ActionRole);
  next_ = buttons->addButton("Next", QDialogButtonBox::ActionRole);
  // Every widget exists for every kind, so ShowEntry and Store can touch them all; only this
  // kind's rows join the form.
  if (kind == kSoundList) {
    form->addRow("Drum Kit", drumKit_);
  } else {
    drumKit_->hide();
    edit_->hide();
  }
  if (kind == kEffectsList)
    form->addRow("Default Value", defaultValue_);
  else
    defaultValue_->hide();
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(next_, &QPushButton::clicked, this, [this] { Next(); });
  connect(edit_, &QPushButton::clicked, this, [this] { EditKit(); });
}

// number must be 0..127 because it indexes entries unchecked; ChooseEntry and Next keep it in that
// range.
void ListEntryDialog::ShowEntry(int number) {
  number_ = number;
  const ListEntry& e = editor_.edited().entries[number];
  setWindowTitle(Q(EntryDialogTitle(editor_.kind(), number)));
  description_->setText(e.name);
  defaultValue_->setText(e.defaultValue == kNoValue ? QString() : QString::number(e.defaultValue));
  ChooseKit(ListFileName(studio_, KitIndex(e.kit)));
  description_->setFocus();
  description_->selectAll();
}

void ListEntryDialog::ChooseKit(const std::string& fileName) {
  FillFileCombo(drumKit_, DataDirOf(studio_), "kvd", fileName);
}

// For a sound list, the chosen name becomes a drum-kit table index. Only 0..kNoValue-1 is kept, so
// the byte cannot hold the no-kit marker; otherwise no kit is stored.
void ListEntryDialog::Store() {
  uint8_t kit = kNoValue;
  if (editor_.kind() == kSoundList) {
    const int index = UseListFile(studio_, drumKit_->currentText().toStdString(), kDrumKitList);
    if (index >= 0 && index < kNoValue) kit = static_cast<uint8_t>(index);
  }
  const bool changed = StoreListEntry(editor_.edited(), number_, description_->text().toStdString(),
                                      kit, ParseDefaultValue(defaultValue_->text().toStdString()));
  editor_.EntryStored(number_, changed);
}

void ListEntryDialog::accept() {
  Store();
  QDialog::accept();
}

void ListEntryDialog::Next() {
  Store();
  int n = number_ + 1;
  while (n <= 127 && editor_.kind() == kEffectsList && IsReservedController(n)) ++n;
  // Past 127 the dialog closes, as with Next on entry 127. The base accept is used because this
  // class's accept would store the entry a second time.
  if (n > 127) {
    QDialog::accept();
    return;
  }
  ShowEntry(n);
}

// Storing first lets the kit editor open on the kit now chosen in the combo; when that editor
// saves, the callback reselects the saved kit here.
void ListEntryDialog::EditKit() {
  Store();
  editor_.OpenDrumKitEditor(KitIndex(editor_.edited().entries[number_].kit), this,
                            [this](int kit) { ChooseKit(ListFileName(studio_, kit)); });
}

// For sound and effects lists, listIndex is replaced by the channel's file index. An index outside
// the table, such as -1 for a new kit, leaves list_ default apart from its kind. The table itself
// is untouched until saving.
ListEditorDialog::ListEditorDialog(Studio& studio, int kind, int channel, int listIndex,
                                   QWidget* parent)
    : QDialog(parent), studio_(studio), channel_(channel & 15) {
  setObjectName(QStringLiteral("IDD_FSETUP"));
  MidiState& midi = MidiOf(studio);
  if (kind != kDrumKitList) {
    const MidiChannelSettings& ch = midi.channels[channel_];
    listIndex = kind == kSoundList ? ch.soundFile : ch.effectsFile;
  }
  if (listIndex >= 0 && listIndex < static_cast<int>(midi.lists.size()))
    list_ = *midi.lists[listIndex];
  list_.kind = kind;
  setWindowTitle(Q(ListEditorTitle(kind, ChannelName(studio, channel_), list_.fileName)));

  auto* layout = new QVBoxLayout(this);
  rows_ = new QTreeWidget(this);
  rows_->setRootIsDecorated(false);
  rows_->setUniformRowHeights(true);
  rows_->setAllColumnsShowFocus(true);
  QStringList captions;
  captions << (kind == kSoundList     ? "Midi Program"
               : kind == kEffectsList ? "Midi Controller"
                                      : "Note Number")
           << "Description";
  if (kind == kSoundList) captions << "Drum Kit";
  if (kind == kEffectsList) captions << "Default";
  rows_->setHeaderLabels(captions);
  for (int n = 0; n < 128; ++n) new QTreeWidgetItem(rows_);
  for (int n = 0; n < 128; ++n) FillRow(n);
  rows_->header()->resizeSection(0, 110);
  rows_->header()->resizeSection(1, 180);
  rows_->setMinimumSize(420, 360);
  layout->addWidget(rows_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(rows_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ChooseEntry(rows_->indexOfTopLevelItem(item)); });
  entry_ = new ListEntryDialog(studio, *this);
}

void ListEditorDialog::FillRow(int number) {
  QTreeWidgetItem* item = rows_->topLevelItem(number);
  const ListEntry& e = list_.entries[number];
  item->setText(0, QString::number(number));
  item->setText(1, e.name);
  // Column 2 holds the kit's file name for sound lists and the default value for effects lists;
  // drum-kit lists have two columns.
  if (list_.kind == kSoundList)
    item->setText(2, e.kit == kNoValue ? QString() : Q(ListFileName(studio_, e.kit)));
  if (list_.kind == kEffectsList)
    item->setText(2, e.defaultValue == kNoValue ? QString() : QString::number(e.defaultValue));
}

void ListEditorDialog::ChooseEntry(int number) {
  if (number < 0 || number > 127) return;
  if (list_.kind == kEffectsList && IsReservedController(number)) {
    studio_.user.ShowMessage(kMsgEffectNotEditable, kMsgMidiSettingsTitle, Icon::Warning);
    return;
  }
  entry_->ShowEntry(number);
  entry_->open();
}

void ListEditorDialog::EntryStored(int number, bool changed) {
  FillRow(number);
  rows_->setCurrentItem(rows_->topLevelItem(number));
  changed_ = changed_ || changed;
}

void ListEditorDialog::OpenDrumKitEditor(int kit, QWidget* parent,
                                         std::function<void(int kit)> savedKit) {
  // The nested editor deletes itself on close. Only a non-negative saved index reaches savedKit,
  // and an empty savedKit is skipped.
  auto* editor = new ListEditorDialog(studio_, kDrumKitList, channel_, kit, parent);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->saved = [savedKit](int index) {
    if (index >= 0 && savedKit) savedKit(index);
  };
  editor->open();
}

void ListEditorDialog::done(int result) {
  // Every close passes through done; changed_ is cleared even if saving is cancelled or fails.
  if (changed_) SaveList();
  changed_ = false;
  QDialog::done(result);
}

void ListEditorDialog::SaveList() {
  FileDialogRequest request;
  request.kind = list_.kind == kSoundList     ? kDialogMidiSounds
                 : list_.kind == kEffectsList ? kDialogMidiEffects
                                              : kDialogDrumKit;
  request.save = true;
  request.initialFolder = DataDirOf(studio_);
  request.initialFile = list_.fileName;
  std::string path;
  // Cancelling the file dialog writes nothing; the edits stay only in list_.
  if (!studio_.user.ShowFileDialog(request, path)) return;
  if (!SaveListFile(studio_, path, list_)) {
    studio_.user.ShowMessage("Error writing " + path, kMsgMidiSettingsTitle, Icon::Warning);
    return;
  }
  savedIndex_ = InstallSavedList(studio_, path, list_);
  // Drum kits belong to no channel. A channel is pointed at its list only when installing gave an
  // index; then the channel is saved and the settings read again.
  if (list_.kind != kDrumKitList) {
    MidiChannelSettings& ch = MidiOf(studio_).channels[channel_];
    if (savedIndex_ >= 0)
      (list_.kind == kSoundList ? ch.soundFile : ch.effectsFile) = static_cast<int8_t>(savedIndex_);
    SaveChannelSettings(studio_, channel_);
    LoadChannelSettings(studio_);
  }
  if (saved) saved(savedIndex_);
}

}  // namespace kv
