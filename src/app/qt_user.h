#pragma once
// The studio's user seam over Qt: message boxes, the file dialogs of every kind, progress with
// a cancel button and message pumping. Given a script (a ScriptedUser), messages and the bare
// choice of a file go to it instead, while everything around the dialog (the kind's folder,
// recent folders, preview) still runs: that is how tests drive the real windows.
#include <functional>
#include <memory>
#include <string>

#include "app/file_dialogs.h"
#include "platform/user_seam.h"

class QProgressDialog;
class QWidget;

namespace kv {

struct Studio;

// The QMessageBox button set and icon of a message, and the answer code of a pressed button.
int QtButtonsOf(Buttons buttons);
int QtIconOf(Icon icon);
int AnswerOfQtButton(int standardButton);
int QtButtonOfAnswer(int answer);

class QtUser : public UserSeam {
 public:
  explicit QtUser(UserSeam* script = nullptr);
  ~QtUser() override;

  // The studio whose configuration the dialogs read and write, and the window they belong to.
  void Attach(Studio* studio, QWidget* window);

  bool ShowFileDialog(const FileDialogRequest& request, std::string& path) override;
  void BeginProgress(const std::string& title) override;
  void SetProgress(int percent) override;
  void EndProgress() override;
  void PumpMessages() override;
  bool CancelRequested() override;

  // Before a message box shows: end the grid's value edit, release the mouse, repaint.
  std::function<void()> beforeMessage;
  // After a file dialog closed, with its request (repaint, close a song preview, stop a sample
  // preview).
  std::function<void(const FileDialogRequest&)> afterFileDialog;
  // A file was highlighted in a dialog that previews samples.
  std::function<void(const FileDialogRequest&, const std::string& path)> fileHighlighted;
  // The Play button of the song dialog, with the highlighted song.
  std::function<void(const std::string& path)> playSong;

 protected:
  int DoShowMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                    int defaultAnswer) override;

 private:
  bool RunDialog(const FileDialogKind& kind, const FileDialogRequest& request, std::string& path);

  UserSeam* script_;
  Studio* studio_ = nullptr;
  QWidget* window_ = nullptr;
  std::unique_ptr<QProgressDialog> progress_;
};

}  // namespace kv
