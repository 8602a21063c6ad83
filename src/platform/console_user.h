#pragma once
// The command-line tool's user: messages go to stderr as "TITLE: TEXT", questions take the
// answer given on the command line, file dialogs are cancelled.
#include <string>

#include "platform/user_seam.h"

namespace kv {

class ConsoleUser : public UserSeam {
 public:
  // answer: kAnswerYes, kAnswerNo, kAnswerCancel..., or kAnswerSuppressed for each box's default.
  explicit ConsoleUser(int answer = kAnswerSuppressed) : answer_(answer) {}
  bool ShowFileDialog(const FileDialogRequest&, std::string&) override { return false; }

 protected:
  int DoShowMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                    int defaultAnswer) override;

 private:
  int answer_;
};

}  // namespace kv
