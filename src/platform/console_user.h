#pragma once
// The command-line tool's user: messages go to stderr as "TITLE: TEXT", questions take the
// answer given on the command line, file dialogs are cancelled. Long work draws a progress bar
// on stderr, only when stderr is a terminal (a log or a pipe gets nothing extra).
#include <string>

#include "platform/user_seam.h"

namespace kv {

class ConsoleUser : public UserSeam {
 public:
  // answer: kAnswerYes, kAnswerNo, kAnswerCancel..., or kAnswerSuppressed for each box's default.
  explicit ConsoleUser(int answer = kAnswerSuppressed);
  bool ShowFileDialog(const FileDialogRequest&, std::string&) override { return false; }

  void BeginProgress(const std::string& title) override;
  void SetProgress(int percent) override;
  void EndProgress() override;
  // --quiet: no progress bar even on a terminal.
  void SetQuiet(bool quiet) { showProgress_ = showProgress_ && !quiet; }
  bool ShowsProgress() const { return showProgress_; }

 protected:
  int DoShowMessage(const std::string& text, const std::string& title, Icon icon, Buttons buttons,
                    int defaultAnswer) override;

 private:
  // Draws the bar over the current line.
  void DrawProgress();

  int answer_;
  bool showProgress_;
  std::string progressTitle_;
  int percent_ = -1;
  bool drawn_ = false;
};

}  // namespace kv
