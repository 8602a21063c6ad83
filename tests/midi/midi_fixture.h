#pragma once
// A studio with a manual clock and the built-in devices, a song at 11025 Hz and 240 BPM (a bar
// is 11025 frames, exactly 1000 ms), and helpers that build MIDI and effects tracks and read
// back what the scheduler queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "audio/audio_devices.h"
#include "audio/mixer.h"
#include "midi/midi_events.h"
#include "midi/midi_lists.h"
#include "midi/midi_output.h"
#include "midi/midi_scheduler.h"
#include "midi/midi_state.h"
#include "platform/mm_clock.h"
#include "platform/scripted_user.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv::test {

// A queued message with its due time.
struct Queued {
  uint32_t time;
  uint32_t message;
  bool operator==(const Queued&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Queued& q) {
  return os << "{" << q.time << ", 0x" << std::hex << q.message << std::dec << "}";
}

constexpr uint32_t Msg(int status, int d1 = 0, int d2 = 0) {
  return static_cast<uint32_t>(status | (d1 << 8) | (d2 << 16));
}

class MidiTest : public ::testing::Test {
 public:
  static constexpr int kSpb = 11025;

  MidiTest() : clock(1000000000) {
    mm::DeviceSystemOptions options;
    options.clock = &clock;
    options.hardware = false;
    InstallDeviceSystem(studio, options);
    NewSong(studio, 1);
    Song& song = studio.song;
    song.settings.tempo = 2400;
    song.settings.frequency = 1;
    song.settings.baseNote = 0;
    SetBarCount(studio, 8, 0);
    out.framesPerBar = kSpb;
    out.sampleRate = 11025;
    out.msPerBar = 1000.0f;
    out.clock = &clock;
    studio.hooks.controllerDefault = [this](int channel, int controller) {
      return ControllerDefault(studio, channel, controller);
    };
  }
  ~MidiTest() override {
    StopPlayback(studio);
    CloseMidiOutput(studio);
    studio.devices.reset();
  }

  TrackRecord& MidiTrack(int t, int channel = 0, int program = 255, int noteLength = 16) {
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeMidi;
    r.active = 1;
    r.midiChannel = static_cast<uint8_t>(channel);
    r.effect = static_cast<uint8_t>(program);
    r.noteLength = static_cast<uint16_t>(noteLength);
    r.multiplier = 1;
    r.volume = 100;
    r.pan = 0;
    r.patternMode = 0;
    r.flags169 = 0;
    return r;
  }
  // An effects track (after its MIDI track) with `level` set in every bar from bar 0.
  TrackRecord& EffectsTrack(int t, int code, int level) {
    TrackRecord& r = studio.song.track(t);
    r.type = kTypeEffects;
    r.active = 1;
    r.effect = static_cast<uint8_t>(code);
    r.noteLength = 16;
    r.flags169 = 0;
    studio.song.cell(0, t) = static_cast<uint16_t>(kLevelCellBase + level);
    return r;
  }
  void Note(int t, int noteBar, int row, int step) {
    SetNoteAt(studio.song, t, noteBar, row, step, true);
  }

  // Everything queued, in due-time order (slot order within one time).
  std::vector<Queued> QueuedEvents() const {
    std::vector<std::pair<int, Queued>> all;
    for (int i = 0; i < kEventSlots; ++i) {
      const EventSlot& s = out.eventSlots[i];
      const uint32_t due = s.dueTime.load();
      if (due == 0 || due == kSlotSent) continue;
      for (uint32_t k = 0; k < s.count.load(); ++k)
        if (s.messages[k].load() != 0) all.push_back({i, {due - 1, s.messages[k].load()}});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.second.time < b.second.time; });
    std::vector<Queued> result;
    for (const auto& a : all) result.push_back(a.second);
    return result;
  }

  mm::ManualClock clock;
  ScriptedUser user;
  Studio studio{user};
  MidiOutState out;
};

}  // namespace kv::test
