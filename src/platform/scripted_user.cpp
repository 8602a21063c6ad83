/*
 * Answers message boxes and file dialogs from queues filled by Answer and ChooseFile, recording
 * each request first; an empty queue yields the default button or a cancelled dialog.
 */
#include "platform/scripted_user.h"

namespace kv {

int ScriptedUser::DoShowMessage(const std::string& text, const std::string& title, Icon icon,
                                Buttons buttons, int defaultAnswer) {
  messages.push_back({text, title, icon, buttons, defaultAnswer});
  if (answers_.empty()) return defaultAnswer;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

bool ScriptedUser::ShowFileDialog(const FileDialogRequest& request, std::string& path) {
  dialogs.push_back(request);
  if (files_.empty()) return false;
  path = files_.front();
  files_.pop_front();
  return !path.empty();
}

}  // namespace kv
