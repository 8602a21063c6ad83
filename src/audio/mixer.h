#pragma once
// The mixer: renders song bars into cached playback slots (reusing a slot whose bar is
// unchanged, deriving a bar from a similar slot by re-rendering only the tracks that differ),
// applies the master effects, converts to 16 bits and streams the bars to the output devices
// from a 50 ms tick, one ring entry per bar.
#include <cstdint>

#include "audio/mixer_state.h"
#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgAllocatingBuffers = "Error Allocating Playback Buffers";
inline constexpr const char* kMsgCueSong = "Press OK when ready to start playback...";

// How FindSlotForBar found its slot.
enum class SlotFind { kNone, kReuse, kDerive, kScratch };
struct SlotChoice {
  int slot = -1;
  SlotFind how = SlotFind::kNone;
};

// Allocates per output the ring's device headers, the mix buffer and `slotCount` slots (for
// mixer.samplesPerBar, rate, outputs and eightBit). On failure frees everything, shows
// "Error Allocating Playback Buffers" (unless `quiet`: the caller reports it) and returns 0.
int AllocatePlaybackBuffers(Studio& studio, int slotCount, bool quiet = false);
void FreePlaybackBuffers(Studio& studio);
// The ring entries' own copies of output 0 that a stream sound source mixes into; 0 when
// memory is short.
int AllocateEntryMixBuffers(Studio& studio);

// The values a rendering of `bar` would use, per track.
void BuildTrackValues(Studio& studio, int bar, TrackValues& values);
// A slot holding `bar` already, or one to render it into (copied from the cheapest similar
// slot when that is cheaper than rendering from scratch); kNone when every slot is in use.
SlotChoice FindSlotForBar(Studio& studio, int bar, const TrackValues& values);
// Renders `bar` into the slot: from scratch, or incrementally from what the slot holds (the
// tracks whose values differ are taken out and put in again). 1 done, 0 cancelled or failed.
int RenderBarIntoSlot(Studio& studio, int bar, int slot, bool incremental,
                      const TrackValues& values);
// Finds or renders `bar` (both steps above); the slot index, or -1.
int PrepareBar(Studio& studio, int bar);

// Conversion of the mix buffer to 16 bits: the low 16 bits, or with automatic gain control the
// master level lowered (to an even value) until the peak fits, then value x level / 256.
void ConvertMixPlain(const int32_t* mix, int16_t* out, size_t values);
int GainControlLimit(int32_t peak);
void ConvertMixScaled(const int32_t* mix, int16_t* out, size_t values, int level);
// 16-bit to unsigned 8-bit for 8-bit playback: value / 256 + 128.
void ConvertTo8Bit(const int16_t* in, uint8_t* out, size_t values);

// Starts playing `range`: devices opened paused, buffers allocated, samples read ahead, the
// ring filled and the first bar sent, then all outputs started together. 1 when playing.
int StartPlayback(Studio& studio, const PlayRange& range);
// Resets and closes the devices and frees the buffers.
void StopPlayback(Studio& studio);
bool IsPlaying(Studio& studio);
// The 50 ms tick: releases finished entries, sends the next bar when the device is past the
// middle of the last one sent, fills the ring, reads samples ahead, updates the display.
void PlaybackTick(Studio& studio);
// Renders or reuses a slot for the next song bar into the next free ring entry; 1 when filled.
int FillNextEntry(Studio& studio);
// Writes the next filled entry to every output; 1 when sent.
int SendNextEntry(Studio& studio);
// Reads the samples of the bars up to kSamplesAheadBars beyond the bars sent.
void ReadSamplesAhead(Studio& studio);
// Bytes played on output 0 as if 16-bit stereo.
uint64_t PlayPosition(Studio& studio);
// A track changed: the cached bars holding it are rendered again (only that track when just
// its volume or pan changed) and the bars not yet sent are queued again.
void InvalidateTrack(Studio& studio, int track);
// The track number now holds another track (tracks moved, pasted, cleared or restored): its
// sample is let go (and looked for again) and every bar holding either is rendered again from
// scratch.
void InvalidateReplacedTrack(Studio& studio, int track);
// Updates bar, beat, song time and level meters from the play position.
void UpdatePlayDisplay(Studio& studio);
// The meter step (0..kMeterSteps) of a sample's magnitude (0..32768), 3 dB a step.
int MeterStep(int magnitude);

// Plays a WAV file once through the outputs in its own format (the file dialogs' preview).
// 1 when started; the tick (SamplePreviewTick) feeds it and closes it at its end.
int StartSamplePreview(Studio& studio, const std::string& path);
void SamplePreviewTick(Studio& studio);
void StopSamplePreview(Studio& studio);
bool IsPreviewing(Studio& studio);

}  // namespace kv
