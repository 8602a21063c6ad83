#include "platform/console_user.h"

#include <cstdio>

namespace kv {

int ConsoleUser::DoShowMessage(const std::string& text, const std::string& title, Icon, Buttons,
                               int defaultAnswer) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  if (answer_ == kAnswerSuppressed) return defaultAnswer;
  return answer_;
}

}  // namespace kv
