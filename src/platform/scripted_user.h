#pragma once
// A user for tests: answers come from queues, and every message and dialog is recorded.
#include <deque>
#include <string>
#include <vector>

#include "platform/user_seam.h"

namespace kv {

class ScriptedUser : public UserSeam {
 public:
  struct Message {
    std::string text;
    std::string title;
    Icon icon;
    Buttons buttons;
    int defaultAnswer;  // the button Enter presses
  };

  // Queues the answer to the next message box; without one its default button is pressed.
  void Answer(int answer) { answers_.push_back(answer); }
  // Queues the result of the next file dialog; an empty path cancels it.
  void ChooseFile(const std::string& path) { files_.push_back(path); }
  void RequestCancel(bool cancel = true) { cancel_ = cancel; }

  bool ShowFileDialog(const FileDialogRequest& request, std::string& path) override;
  bool CancelRequested() override { return cancel_; }
  void PumpMessages() override { ++pumps; }
  void BeginProgress(const std::string& title) override { progressTitles.push_back(title); }
  void SetProgress(int percent) override { lastProgress = percent; }

  std::vector<Message> messages;
  std::vector<FileDialogRequest> dialogs;
  int pumps = 0;
  std::vector<std::string> progressTitles;  // one per piece of long work begun
  int lastProgress = -1;

  const Message& Last() const { return messages.back(); }

 protected:
  int DoShowMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                    int defaultAnswer) override;

 private:
  std::deque<int> answers_;
  std::deque<std::string> files_;
  bool cancel_ = false;
};

}  // namespace kv
