#pragma once
// The one way the engine reaches the user: message boxes, questions, file dialogs, progress and
// message pumping. The studio shows real dialogs, the command-line tool prints to stderr and
// answers from its options, tests script the answers and record what was asked.
#include <string>

namespace kv {

enum class Icon { None, Information, Question, Warning, Stop };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// Button results, numbered as message boxes have always numbered them.
enum Answer : int {
  kAnswerSuppressed = -1,  // another message box was showing, or this instance shows none
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

struct FileDialogRequest {
  int kind = 0;       // dialog kind (50 = song open, 51 = song save, 52 = sample, ...)
  int track = -1;     // track whose file is being chosen, -1 for none
  bool save = false;  // save dialog rather than open
  std::string initialFolder;
  std::string initialFile;
};

class UserSeam {
 public:
  virtual ~UserSeam() = default;

  // Shows a message box and returns the button pressed. Returns kAnswerSuppressed without
  // showing anything while another message box is showing or when messages are silenced
  // (a song-preview instance): message boxes never stack. `defaultAnswer` is the button Enter
  // presses (one of the set's answers); 0 or one not in the set: the first button.
  int ShowMessage(const std::string& text, const std::string& title, Icon icon = Icon::None,
                  Buttons buttons = Buttons::Ok, int defaultAnswer = 0);

  // Shows the file dialog of a kind; true with the chosen full path, false when cancelled.
  virtual bool ShowFileDialog(const FileDialogRequest& request, std::string& path) = 0;

  virtual void BeginProgress(const std::string& title) { (void)title; }
  virtual void SetProgress(int percent) { (void)percent; }
  virtual void EndProgress() {}
  // Lets the user interface breathe during long work.
  virtual void PumpMessages() {}
  // True once the user asked to cancel the long work in progress.
  virtual bool CancelRequested() { return false; }

  void SetSilenced(bool silenced) { silenced_ = silenced; }
  bool IsShowingMessage() const { return showing_; }

 protected:
  // `defaultAnswer` is always one of the set's answers here.
  virtual int DoShowMessage(const std::string& text, const std::string& title, Icon icon,
                            Buttons buttons, int defaultAnswer) = 0;

 private:
  bool showing_ = false;
  bool silenced_ = false;
};

// Answers nothing and shows nothing: for work that must not reach the user.
class SilentUser : public UserSeam {
 public:
  bool ShowFileDialog(const FileDialogRequest&, std::string&) override { return false; }

 protected:
  int DoShowMessage(const std::string&, const std::string&, Icon, Buttons, int) override {
    return kAnswerSuppressed;
  }
};

// The first button of a set: what pressing Enter on a fresh message box chooses.
int DefaultAnswer(Buttons buttons);
// True when the set has a button with that answer.
bool HasAnswer(Buttons buttons, int answer);

}  // namespace kv
