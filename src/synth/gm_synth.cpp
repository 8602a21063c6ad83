#include "synth/gm_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <type_traits>

namespace kv::synth {

namespace {

constexpr int kBlockFrames = 64;    // libfluidsynth renders in blocks of this many frames
constexpr int kChunkFrames = 4096;  // frames rendered per call into our float buffers

// libfluidsynth writes its messages to stderr unless told otherwise; its failures reach us as
// return values, so its log goes nowhere.
void DropLogMessage(int, const char*, void*) {}

void SilenceLibraryLog() {
  for (int level = 0; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, DropLogMessage, nullptr);
}

// A float sample as a 16-bit value, truncated toward zero.
int32_t ToSample(float v) {
  const float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int32_t>(scaled);
}

}  // namespace

std::unique_ptr<GmSynth> GmSynth::Create(const std::string& path, int sampleRate) {
  if (path.empty() || sampleRate <= 0) return nullptr;
  SilenceLibraryLog();
  std::unique_ptr<GmSynth> s(new GmSynth);
  s->settings_ = new_fluid_settings();
  if (s->settings_ == nullptr) return nullptr;
  fluid_settings_t* set = s->settings_;
  fluid_settings_setnum(set, "synth.sample-rate", sampleRate);
  // One thread, no locks: the synth is only used from the thread that streams or exports.
  fluid_settings_setint(set, "synth.cpu-cores", 1);
  fluid_settings_setint(set, "synth.threadsafe-api", 0);
  // Reverb and chorus keep state across a reset; without them a reset synth plays a song the
  // same way every time.
  fluid_settings_setint(set, "synth.reverb.active", 0);
  fluid_settings_setint(set, "synth.chorus.active", 0);
  fluid_settings_setint(set, "synth.ladspa.active", 0);
  fluid_settings_setint(set, "synth.dynamic-sample-loading", 0);
  fluid_settings_setint(set, "synth.verbose", 0);
  // Louder than the library's 0.2, so that General MIDI parts sit beside typical samples.
  fluid_settings_setnum(set, "synth.gain", 0.6);
  s->synth_ = new_fluid_synth(set);
  if (s->synth_ == nullptr) return nullptr;
  if (fluid_synth_sfload(s->synth_, path.c_str(), 1) == FLUID_FAILED) return nullptr;
  s->sampleRate_ = sampleRate;
  s->path_ = path;
  s->left_ = std::make_unique<float[]>(kChunkFrames);
  s->right_ = std::make_unique<float[]>(kChunkFrames);
  return s;
}

GmSynth::~GmSynth() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void GmSynth::Message(uint32_t message) {
  const int status = message & 0xFF;
  const int channel = status & 15;
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth_, channel, data1);
      break;
    case 0x90:
      if (data2 == 0)
        fluid_synth_noteoff(synth_, channel, data1);
      else
        fluid_synth_noteon(synth_, channel, data1, data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth_, channel, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth_, channel, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, channel, data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
      break;
    default:
      break;  // clock, time code and other system messages mean nothing to a synth
  }
}

void GmSynth::SilenceAll() {
  fluid_synth_all_sounds_off(synth_, -1);
}

void GmSynth::Reset() {
  // The library queues voice changes for its next block: each step renders one (discarded)
  // before the next, ending on a block boundary.
  fluid_synth_all_sounds_off(synth_, -1);
  const int rest = static_cast<int>((kBlockFrames - rendered_ % kBlockFrames) % kBlockFrames);
  Discard(rest + kBlockFrames);
  fluid_synth_system_reset(synth_);
  Discard(kBlockFrames);
}

void GmSynth::Discard(int frames) {
  fluid_synth_write_float(synth_, frames, left_.get(), 0, 1, right_.get(), 0, 1);
  rendered_ += frames;
}

template <class T>
void GmSynth::Render(T* out, int frames) {
  while (frames > 0) {
    const int n = std::min(frames, kChunkFrames);
    fluid_synth_write_float(synth_, n, left_.get(), 0, 1, right_.get(), 0, 1);
    rendered_ += n;
    for (int i = 0; i < n; ++i) {
      const int32_t l = ToSample(left_[i]);
      const int32_t r = ToSample(right_[i]);
      if constexpr (std::is_same_v<T, int16_t>) {
        out[0] = static_cast<int16_t>(std::clamp<int32_t>(out[0] + l, -32768, 32767));
        out[1] = static_cast<int16_t>(std::clamp<int32_t>(out[1] + r, -32768, 32767));
      } else {
        out[0] += l;
        out[1] += r;
      }
      out += 2;
    }
    frames -= n;
  }
}

void GmSynth::RenderAdd(int16_t* out, int frames) {
  Render(out, frames);
}

void GmSynth::RenderAdd(int32_t* out, int frames) {
  Render(out, frames);
}

}  // namespace kv::synth
