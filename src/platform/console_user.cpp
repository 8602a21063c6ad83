#include "platform/console_user.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kv {

ConsoleUser::ConsoleUser(int answer) : answer_(answer), showProgress_(isatty(STDERR_FILENO)) {}

void ConsoleUser::BeginProgress(const std::string& title) {
  const bool running = drawn_;
  progressTitle_ = title;
  if (!showProgress_) return;
  if (running) {
    // A new text over the running bar: clear the old one, which may have been longer.
    std::fputs("\r\033[K", stderr);
    DrawProgress();
  } else {
    percent_ = -1;
    SetProgress(0);
  }
}

void ConsoleUser::SetProgress(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (!showProgress_ || percent == percent_) return;
  percent_ = percent;
  DrawProgress();
}

void ConsoleUser::DrawProgress() {
  constexpr int kWidth = 30;
  const int filled = percent_ * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", progressTitle_.c_str(), filled,
               "##############################", kWidth - filled, "", percent_);
  std::fflush(stderr);
  drawn_ = true;
}

void ConsoleUser::EndProgress() {
  // Clears the bar's line so that what follows starts clean.
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
  percent_ = -1;
}

int ConsoleUser::DoShowMessage(const std::string& text, const std::string& title, Icon, Buttons,
                               int defaultAnswer) {
  EndProgress();
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  if (answer_ == kAnswerSuppressed) return defaultAnswer;
  return answer_;
}

}  // namespace kv
