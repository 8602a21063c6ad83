/*
 * Edits one MIDI channel's description, sound file, effects file and default velocity. Fill copies
 * the stored choice into the widgets. Apply reads them back, stores them with ApplyChannelChoice
 * and calls Fill again, so the widgets show what was kept. A change of either combo or a finished
 * line edit applies at once, and closing applies once more.
 */
#include "app/midi_setup/channel_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/midi_setup/file_combo.h"
#include "midi/list_editing.h"
#include "midi/midi_lists.h"

namespace kv {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

ChannelSettingsDialog::ChannelSettingsDialog(Studio& studio, int channel, QWidget* parent)
    : QDialog(parent), studio_(studio), channel_(channel & 15) {
  setObjectName(QStringLiteral("IDD_MCSETUP"));
  setWindowTitle(QString("Midi Channel %1 Settings").arg(channel_ + 1));
  auto* form = new QFormLayout(this);
  description_ = new QLineEdit(this);
  description_->setMaxLength(static_cast<int>(kChannelNameChars));
  description_->setMinimumWidth(180);
  soundFiles_ = new QComboBox(this);
  effectsFiles_ = new QComboBox(this);
  velocity_ = new QLineEdit(this);
  // The validator and length allow 0 to 999. What range is finally kept is left to
  // ApplyChannelChoice.
  velocity_->setValidator(new QIntValidator(0, 999, velocity_));
  velocity_->setMaxLength(3);
  form->addRow("Description", description_);
  form->addRow("Sound File", soundFiles_);
  form->addRow("Effects File", effectsFiles_);
  form->addRow("Default Velocity", velocity_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  for (QComboBox* combo : {soundFiles_, effectsFiles_})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
  for (QLineEdit* edit : {description_, velocity_})
    connect(edit, &QLineEdit::editingFinished, this, [this] { Apply(); });
  Fill();
}

void ChannelSettingsDialog::Fill() {
  const ChannelChoice choice = ChannelChoiceOf(studio_, channel_);
  const std::string& folder = DataDirOf(studio_);
  FillFileCombo(soundFiles_, folder, "kvs", choice.soundFile);
  FillFileCombo(effectsFiles_, folder, "kvc", choice.effectsFile);
  // Only the two line edits have their signals blocked while their text is replaced.
  const QSignalBlocker a(description_), b(velocity_);
  description_->setText(Q(choice.description));
  velocity_->setText(QString::number(choice.velocity));
}

void ChannelSettingsDialog::Apply() {
  ChannelChoice choice;
  choice.description = description_->text().toStdString();
  choice.soundFile = soundFiles_->currentText().toStdString();
  choice.effectsFile = effectsFiles_->currentText().toStdString();
  bool ok = false;
  const int typed = velocity_->text().toInt(&ok);
  // Empty or non-numeric text keeps the channel's current default velocity.
  choice.velocity = ok ? typed : MidiOf(studio_).channels[channel_].defaultVelocity;
  ApplyChannelChoice(studio_, channel_, choice);
  Fill();
  // The optional applied callback runs after the widgets are refilled.
  if (applied) applied();
}

void ChannelSettingsDialog::done(int result) {
  // Apply runs before the dialog closes for every result, so any way of closing keeps the current
  // entries.
  Apply();
  QDialog::done(result);
}

}  // namespace kv
