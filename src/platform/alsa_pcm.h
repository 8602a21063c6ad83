#pragma once
// Internal: waveform devices over ALSA PCM. A feeding thread copies queued buffers into the
// ALSA ring (or out of it, for input) without blocking; the played position is what has been
// written minus what ALSA still holds. Devices are opened non-blocking, so a busy card answers
// Allocated at once instead of hanging.
#include <memory>
#include <string>
#include <vector>

#include "platform/mm_clock.h"
#include "platform/wave_device.h"

namespace kv::mm {

struct AlsaPcmName {
  std::string pcm;          // what snd_pcm_open takes: "default", "plughw:0,0", ...
  std::string description;  // readable name for menus
};

// Stops alsa-lib printing its diagnostics to stderr (a machine without a card is normal here).
void SilenceAlsaErrors();

// Playback (or capture) PCMs worth offering: "default" when it opens (a machine without a sound
// card has none and gets an empty list), sound servers, and each card's PCM devices.
std::vector<AlsaPcmName> ListAlsaPcms(bool capture);

// Opens a PCM paused with `format`: BadDeviceId when it does not exist, Allocated when busy,
// BadFormat when it cannot take the format.
std::unique_ptr<WaveOut> OpenAlsaWaveOut(Clock& clock, const std::string& pcm,
                                         const WaveFormat& format, MmResult& result);
std::unique_ptr<WaveIn> OpenAlsaWaveIn(Clock& clock, const std::string& pcm,
                                       const WaveFormat& format, MmResult& result);

}  // namespace kv::mm
