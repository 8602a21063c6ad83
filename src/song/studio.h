#pragma once
// Everything the program holds process-wide, in one object the app owns and tests make fresh:
// the song, the settings it was made with, the hooks into higher subsystems, and the states of
// the subsystems (owned here, created by the subsystems themselves).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/user_seam.h"
#include "song/song.h"
#include "song/song_hooks.h"

namespace kv {

// Song settings a new song starts from (the configuration's [Defaults]).
struct SongDefaults {
  double bpm = 120.0;
  uint16_t frequency = 3;
  uint16_t masterVolume = 255;
  uint16_t baseNote = 0;
  uint16_t keyType = 1;
  uint8_t channelVolume = 127;
  int midiStartOffset = 0;  // signed ms added to the MIDI start time
};

// Counts whole large blocks taken and given back; the two are compared at exit.
struct BlockLedger {
  long allocated = 0;
  long released = 0;
};

constexpr int kSineTableSize = 6300;

// A subsystem's state, owned by the studio but defined by the subsystem's own library.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;
template <class T>
Owned<T> MakeOwned() {
  return Owned<T>(new T(), [](T* p) { delete p; });
}

struct Config;
struct SampleState;
struct RenderState;
struct MixerState;
struct AudioDevices;
struct MidiState;
struct UndoHistory;
struct ClipboardState;
struct RenderPool;

struct Studio {
  explicit Studio(UserSeam& user);
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

  UserSeam& user;
  Song song;
  SongDefaults defaults;
  SongHooks hooks;
  BlockLedger blocks;

  std::string appTitle = "Korvella";
  bool isLoopEditor = false;
  bool isPreview = false;
  // Loading skips measuring samples (for tools that must work where the samples are not).
  bool measureSamplesOnLoad = true;

  std::array<int16_t, kSineTableSize> sineTable{};  // trunc(sin(i * 0.002) * 4096)

  Owned<Config> config{nullptr, nullptr};
  Owned<SampleState> samples{nullptr, nullptr};
  Owned<RenderState> render{nullptr, nullptr};
  Owned<MixerState> mixer{nullptr, nullptr};
  Owned<AudioDevices> devices{nullptr, nullptr};
  Owned<MidiState> midi{nullptr, nullptr};
  Owned<UndoHistory> undo{nullptr, nullptr};
  Owned<ClipboardState> clipboard{nullptr, nullptr};
  // The render worker threads; last, so that they stop before anything they read goes.
  Owned<RenderPool> renderPool{nullptr, nullptr};
};

}  // namespace kv
