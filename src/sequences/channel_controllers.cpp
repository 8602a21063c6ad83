/*
 * Gathers, for one MIDI channel at one tick, the controller values set by active effects tracks
 * whose owning MIDI track plays on that channel, and averages tracks that set the same controller.
 * At tick 0, controllers that no track set fall back to the owner track and the channel-default
 * hook. Only controller numbers up to 120 and pitch bend (127) are considered.
 */
#include "sequences/channel_controllers.h"

#include "sequences/sequence_eval.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
constexpr int kPitchBend = 127;
constexpr int kLastPlainController = 120;  // 121..126 are note effects, never sent

bool SendsController(int effect) {
  return effect <= kLastPlainController || effect == kPitchBend;
}

}  // namespace

int ChannelControllersAt(const Studio& studio, int channel, int songBar, int tick, int ownerTrack,
                         int16_t values[kControllerCount]) {
  const Song& song = studio.song;
  int sum[kControllerCount] = {};
  int count[kControllerCount] = {};
  for (int t = 0; t < kMaxTracks; ++t) {
    const TrackRecord& r = song.track(t);
    if (r.type != kTypeEffects || !r.active || !SendsController(r.effect)) continue;
    int owner = OwnerOf(song, t);
    if (!IsMidiTrack(song, owner) || song.track(owner).midiChannel != channel) continue;
    bool envelope = HasSequence(song, t);
    // After tick 0 a track answers only if it has an envelope and its step size divides the tick:
    // with 3 ticks per step, it answers at ticks 3, 6, 9 and so on.
    if (tick > 0 && (!envelope || tick % TicksPerStep(song, t) != 0)) continue;
    int value = EnvelopeValueAt(studio, t, songBar, tick);
    if (value == kNone) continue;
    sum[r.effect] += value;
    ++count[r.effect];
  }
  const bool fallback = tick == 0 && ownerTrack >= 0 && ownerTrack < kMaxTracks;
  int answered = 0;
  for (int n = 0; n < kControllerCount; ++n) {
    int value = -1;
    if (count[n] > 0) {
      // Integer average: values 100 and 51 give 75.
      value = sum[n] / count[n];
    } else if (fallback && SendsController(n)) {
      const TrackRecord& owner = song.track(ownerTrack);
      if (n == kVolumeController) {
        value = owner.volume;
      } else if (n == kPanController) {
        // Pan 0 gives 64 and pan 100 gives 114.
        value = owner.pan / 2 + 64;
      } else if (studio.hooks.controllerDefault) {
        int d = studio.hooks.controllerDefault(channel, n);
        // A default outside 0..254 counts as no value.
        if (d >= 0 && d < 255) value = d;
      }
    }
    values[n] = static_cast<int16_t>(value);
    if (value >= 0) ++answered;
  }
  return answered;
}

}  // namespace kv
