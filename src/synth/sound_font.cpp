/*
 * Builds the ordered list of SoundFont files to try, and the text shown when none of them loads.
 */
#include "synth/sound_font.h"

namespace kv::synth {

std::vector<std::string> SoundFontCandidates(const std::string& configured,
                                             const std::vector<std::string>& fallbacks) {
  std::vector<std::string> files;
  // An empty configured name adds nothing. A fallback equal to the configured file is skipped, so
  // no path is tried twice.
  if (!configured.empty()) files.push_back(configured);
  for (const std::string& f : fallbacks)
    if (f != configured) files.push_back(f);
  return files;
}

std::string NoSoundFontMessage(const std::vector<std::string>& tried) {
  std::string text = "No SoundFont found: ";
  for (size_t i = 0; i < tried.size(); ++i) text += (i ? ", " : "") + tried[i];
  if (tried.empty()) text += "none named";
  return text;
}

}  // namespace kv::synth
