#pragma once
// One General MIDI synth: a SoundFont loaded into libfluidsynth at one sample rate. Short
// messages act at the next frame rendered; rendering adds the synth's stereo frames to a buffer
// (saturating into 16 bits, or into the export's 32-bit mix). Used from one thread at a time;
// after Create nothing here allocates or locks.
#include <cstdint>
#include <memory>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace kv::synth {

class GmSynth {
 public:
  // The synth with the SoundFont at `path` loaded; null when it cannot be loaded.
  static std::unique_ptr<GmSynth> Create(const std::string& path, int sampleRate);
  ~GmSynth();
  GmSynth(const GmSynth&) = delete;
  GmSynth& operator=(const GmSynth&) = delete;

  int sampleRate() const { return sampleRate_; }
  const std::string& soundFont() const { return path_; }

  // A short message (status in bits 0..7, data in bits 8..15 and 16..23); system messages
  // (clock, time code) are ignored.
  void Message(uint32_t message);
  // Cuts every voice at once (no release).
  void SilenceAll();
  // Every voice cut and every channel back to its power-on state; the next frame rendered
  // starts one of the synth's 64-frame blocks, so that a message given before a frame always
  // takes effect at the same place.
  void Reset();

  // Renders `frames` stereo frames and adds them to interleaved left/right values.
  void RenderAdd(int16_t* out, int frames);
  void RenderAdd(int32_t* out, int frames);

 private:
  GmSynth() = default;
  template <class T>
  void Render(T* out, int frames);
  void Discard(int frames);

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  int sampleRate_ = 0;
  std::string path_;
  int64_t rendered_ = 0;  // frames rendered since creation (the block phase)
  std::unique_ptr<float[]> left_, right_;
};

}  // namespace kv::synth
