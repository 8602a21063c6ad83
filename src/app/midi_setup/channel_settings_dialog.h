#pragma once
// "Midi Channel %d Settings": a channel's description, sound file, effects file and default
// velocity. Every change of a file applies at once (the channel is saved and the settings read
// again, then the dialog shows what they became); closing applies once more.
#include <QDialog>
#include <functional>

#include "song/studio.h"

class QComboBox;
class QLineEdit;

namespace kv {

class ChannelSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  ChannelSettingsDialog(Studio& studio, int channel, QWidget* parent);

  int channel() const { return channel_; }
  QLineEdit* description() const { return description_; }
  QComboBox* soundFiles() const { return soundFiles_; }
  QComboBox* effectsFiles() const { return effectsFiles_; }
  QLineEdit* velocity() const { return velocity_; }

  // Takes what the dialog shows into the channel and shows the result.
  void Apply();
  // After every apply (the grid redraws the names).
  std::function<void()> applied;

 protected:
  void done(int result) override;

 private:
  void Fill();

  Studio& studio_;
  int channel_;
  QLineEdit* description_ = nullptr;
  QComboBox* soundFiles_ = nullptr;
  QComboBox* effectsFiles_ = nullptr;
  QLineEdit* velocity_ = nullptr;
};

}  // namespace kv
