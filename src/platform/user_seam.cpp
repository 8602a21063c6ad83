/*
 * ShowMessage refuses nested or silenced calls and corrects the default button before handing over
 * to DoShowMessage. DefaultAnswer and HasAnswer describe each button set.
 */
#include "platform/user_seam.h"

namespace kv {

int UserSeam::ShowMessage(const std::string& text, const std::string& title, Icon icon,
                          Buttons buttons, int defaultAnswer) {
  // showing_ stays set for the whole call, so a message box raised while another is being shown
  // returns kAnswerSuppressed.
  if (showing_ || silenced_) return kAnswerSuppressed;
  // For example, YesNo with defaultAnswer 0 becomes kAnswerYes, and YesNo with kAnswerOk does too.
  if (!HasAnswer(buttons, defaultAnswer)) defaultAnswer = DefaultAnswer(buttons);
  showing_ = true;
  int answer = DoShowMessage(text, title, icon, buttons, defaultAnswer);
  showing_ = false;
  return answer;
}

int DefaultAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
      return kAnswerOk;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return kAnswerYes;
    case Buttons::RetryCancel:
      return kAnswerRetry;
    case Buttons::AbortRetryIgnore:
      return kAnswerAbort;
  }
  // This is reached only for a value outside the enum's cases.
  return kAnswerOk;
}

bool HasAnswer(Buttons buttons, int answer) {
  switch (buttons) {
    case Buttons::Ok:
      return answer == kAnswerOk;
    case Buttons::OkCancel:
      return answer == kAnswerOk || answer == kAnswerCancel;
    case Buttons::YesNo:
      return answer == kAnswerYes || answer == kAnswerNo;
    case Buttons::YesNoCancel:
      return answer == kAnswerYes || answer == kAnswerNo || answer == kAnswerCancel;
    case Buttons::RetryCancel:
      return answer == kAnswerRetry || answer == kAnswerCancel;
    case Buttons::AbortRetryIgnore:
      return answer == kAnswerAbort || answer == kAnswerRetry || answer == kAnswerIgnore;
  }
  return false;
}

}  // namespace kv
