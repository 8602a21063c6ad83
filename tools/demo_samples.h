#pragma once
// Synthesises the demo song's samples (kick, snare, hat, a bass loop and a pad loop) with our
// own code, so the project ships no recorded audio.
#include <string>

namespace kv::demo {

// Writes kick.wav, snare.wav, hat.wav, bass.wav and pad.wav into `folder`; false on a write error.
bool WriteDemoSamples(const std::string& folder);

}  // namespace kv::demo
