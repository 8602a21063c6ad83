#pragma once
// The MIDI side of the studio: the output block shared with the timer thread (256 timed slots
// of short messages, clock and time-code state), the 16 channel settings, the loaded sound,
// effects and drum-kit lists, and the device choices. Everything here but `MidiOutState` is
// touched only on the user-interface thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_device.h"
#include "platform/mm_clock.h"
#include "platform/mm_timer.h"
#include "song/studio.h"

namespace kv {

namespace synth {
class GmSynth;
}

constexpr int kEventSlots = 256;
constexpr int kSlotMessages = 256;
constexpr uint32_t kSlotSent = 0xF0000000;    // dueTime of a sent slot, reusable after a resync
constexpr uint32_t kRescan = 0xF0000000;      // nextEventTime: the slots must be scanned again
constexpr uint32_t kNothingDue = 0xEFFFFFFF;  // nextEventTime: no slot is pending
constexpr int kMidiChannels = 16;
constexpr uint16_t kNoOwner = 0xFFFF;
constexpr uint8_t kNoValue = 255;
// The built-in General MIDI synth's device id (where the system's MIDI mapper used to be).
constexpr int kMidiOutSynth = -1;
constexpr int kNoDeviceOverride = -1000;

// One batch of short messages due at one time. dueTime holds the due time + 1 (0 = free,
// kSlotSent = sent). A message of 0 is a cancelled entry.
struct EventSlot {
  std::atomic<uint32_t>* messages = nullptr;  // kSlotMessages entries inside MidiOutState
  std::atomic<uint32_t> dueTime{0};
  std::atomic<uint32_t> count{0};
};

// The block the timer thread reads: allocated when the output opens (or for a MIDI file
// export, in ticks and with no device), released when it closes. The user-interface thread
// writes a message before raising a slot's count, and flags a rescan last; the timer thread
// sends a slot, marks it sent and flags a rescan. Nothing on the timer's path allocates or
// locks.
struct MidiOutState {
  MidiOutState();
  MidiOutState(const MidiOutState&) = delete;
  MidiOutState& operator=(const MidiOutState&) = delete;

  mm::MidiOut* device = nullptr;     // null while exporting
  const mm::Clock* clock = nullptr;  // the system time the due times count against
  std::unique_ptr<std::atomic<uint32_t>[]> messageStore;
  std::array<EventSlot, kEventSlots> eventSlots;  // (not "slots": a Qt keyword)

  std::atomic<uint32_t> startTime{0};  // system ms at which song position 0 sounds; 0 = idle
  uint32_t mtcSeconds = 0;
  uint32_t mtcBase = 0;
  uint32_t clockCount = 0;
  uint32_t nextClockTime = 0;
  uint32_t mtcCounter = 0;
  uint32_t nextMtcTime = 0;
  float msPerBar = 0;
  uint16_t clockOn = 0;
  uint16_t mtcType = 0;
  uint8_t clockByte = 0xFA;  // Start before the first clock, then Clock
  std::atomic<uint32_t> nextEventTime{kRescan};
  uint16_t firstBar = 0;
  uint16_t lastBar = 0;
  std::atomic<bool> busy{false};
  // Playback times come from the audio engine's bar length; an export counts ticks instead.
  int64_t framesPerBar = 0;
  int sampleRate = 0;
  bool exporting = false;
  int nextSlot = -1;  // the slot nextEventTime was found in (timer thread only)
};

// Empties every slot (due time and count 0).
void ClearEventSlots(MidiOutState& out);

struct MidiChannelSettings {
  char name[21] = {};
  int8_t soundFile = -1;
  int8_t effectsFile = -1;
  std::array<uint8_t, 128> defaultControllers{};
  std::array<uint8_t, 128> lastController{};
  uint32_t controllersSent = 0;
  uint16_t ownerTrack = kNoOwner;
  int8_t defaultVelocity = 64;
};

// One entry of a sound, effects or drum-kit list.
struct ListEntry {
  char name[21] = {};
  uint8_t defaultValue = kNoValue;  // effects files: default controller value
  uint8_t kit = kNoValue;           // sound files: index of the drum-kit list
  uint8_t defined = 0;
};

enum ListKind { kSoundList = 0, kEffectsList = 1, kDrumKitList = 2, kDrumKitEditorList = 3 };
constexpr int kMaxListFiles = 32;

struct ListFile {
  char fileName[21] = {};
  int kind = kSoundList;
  std::array<ListEntry, 128> entries{};
};

// How the timer is driven: by a real-time thread, or (tests, the benchmark's offline runs) by
// each advance of a manual clock.
class MidiClockDriver;

struct MidiState {
  MidiState();
  ~MidiState();

  // Device choices ("MIDI": DeviceOut / DeviceIn, with the port names beside them).
  int deviceOut = 0;
  int deviceIn = 0;
  std::string deviceOutName;
  std::string deviceInName;
  bool settingsRead = false;
  // For this run only (the command line's --midi-out): the output index (kMidiOutSynth for the
  // built-in synth), kNoDeviceOverride = as configured.
  int deviceOutOverride = kNoDeviceOverride;

  // Playback.
  std::unique_ptr<MidiOutState> out;
  std::unique_ptr<mm::MidiOut> device;
  std::unique_ptr<mm::MidiIn> input;
  std::unique_ptr<mm::PeriodicTimer> timer;
  std::unique_ptr<MidiClockDriver> clockDriver;
  bool outputOpen = false;
  bool inputStarted = false;
  bool noteRecording = false;  // note recording is running (set by note recording)
  int barsScheduled = 0;       // relative bars queued in this playback
  // Hands a message from the input device's thread to the user-interface thread (the app
  // posts it to its event loop; tests call HandleMidiInput). Unset: input is ignored.
  std::function<void(uint32_t message)> postInput;
  // Note recording's key handler (key, pressed, velocity).
  std::function<void(int key, bool pressed, int velocity)> noteInput;

  std::array<MidiChannelSettings, kMidiChannels> channels{};
  std::array<uint8_t, kMidiChannels> currentProgram{};

  // Loaded list files; indices stay valid while the program runs.
  std::vector<std::unique_ptr<ListFile>> lists;
  // The drum-kit editor's names (kind 3).
  std::array<std::string, 128> drumKitEditorNames;
  // Where the list files live; empty = found from the program's location.
  std::string dataDir;

  // The built-in synth: made at the first playback that uses it and kept (a SoundFont takes a
  // while to load); `synthPlaying` while it is the open output. The SoundFonts looked for
  // after the configured one, and whether "No SoundFont found" has been said.
  // Shared with the live stream while it plays the synth (live_stream.h).
  std::shared_ptr<synth::GmSynth> synth;
  bool synthPlaying = false;
  std::vector<std::string> soundFontFallbacks;
  bool soundFontReported = false;
};

// The studio's MIDI state, made on first use.
MidiState& MidiOf(Studio& studio);

}  // namespace kv
