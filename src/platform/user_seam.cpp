#include "platform/user_seam.h"

namespace kv {

int UserSeam::ShowMessage(const std::string& text, const std::string& title, Icon icon,
                          Buttons buttons) {
  if (showing_ || silenced_) return kAnswerSuppressed;
  showing_ = true;
  int answer = DoShowMessage(text, title, icon, buttons);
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
  return kAnswerOk;
}

}  // namespace kv
