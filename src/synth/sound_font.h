#pragma once
// Where the General MIDI SoundFont comes from: the file the user named ("MIDI": "SoundFont"),
// else the Debian packages' fonts, the fuller one first.
#include <string>
#include <vector>

namespace kv::synth {

inline constexpr const char* kFluidGmSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
inline constexpr const char* kTimGmSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The files to try in order: `configured` when not empty, then `fallbacks`.
std::vector<std::string> SoundFontCandidates(const std::string& configured,
                                             const std::vector<std::string>& fallbacks);
// "No SoundFont found: " and the files tried.
std::string NoSoundFontMessage(const std::vector<std::string>& tried);

}  // namespace kv::synth
