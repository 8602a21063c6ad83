/*
 * Owns the sample state and its slot and buffer bookkeeping. Samples creates the state on first
 * use with every row map set to kRowUnused, and the other functions find, fill and free slots in
 * it. Buffer allocations and releases are counted in studio.blocks. The hooks installed here
 * capture the studio by reference, so the studio must outlive them.
 */
#include "audio/sample_state.h"

#include <new>

#include "audio/percussion_set.h"

namespace kv {

SampleState& Samples(Studio& studio) {
  if (!studio.samples) {
    studio.samples = MakeOwned<SampleState>();
    for (auto& map : studio.samples->rowBlocks) map.fill(kRowUnused);
  }
  return *studio.samples;
}

void InstallSampleHooks(Studio& studio) {
  Samples(studio);
  studio.hooks.measureTrackSample = [&studio](int track) {
    return MeasureTrackSample(studio, track) == kWavOk;
  };
  studio.hooks.loadPercussionSet = [&studio](int track) {
    return LoadPercussionSet(studio, track) == kWavOk;
  };
  studio.hooks.findTrackSample = [&studio](int track) {
    bool found = false;
    const std::string path = ResolveTrackFile(studio, track, found);
    return found ? path : std::string();
  };
}

bool AllocateSampleBuffer(Studio& studio, SampleBuffer& buffer, size_t bytes) {
  ReleaseSampleBuffer(studio, buffer);
  // Sizes round up to whole pages, and zero bytes still get one page, e.g. kPageBytes + 1 bytes
  // take two pages. The old buffer is released first, so a failed allocation leaves the buffer
  // empty.
  size_t pages = bytes == 0 ? 1 : (bytes + kPageBytes - 1) / kPageBytes;
  size_t values = pages * kPageBytes / sizeof(int16_t);
  buffer.data.reset(new (std::nothrow) int16_t[values]());
  if (!buffer.data) return false;
  buffer.bytes = pages * kPageBytes;
  ++studio.blocks.allocated;
  return true;
}

void ReleaseSampleBuffer(Studio& studio, SampleBuffer& buffer) {
  if (!buffer.data) return;
  buffer.data.reset();
  buffer.bytes = 0;
  ++studio.blocks.released;
}

uint16_t FindSlot(Studio& studio, int track, int variant) {
  SampleState& s = Samples(studio);
  // Free slots are skipped so that their leftover fields never match.
  for (int i = 0; i < kSampleSlots; ++i)
    if (s.slots[i].track != kFreeSlot && s.slots[i].track == track && s.slots[i].variant == variant)
      return static_cast<uint16_t>(i);
  return kNoSlot;
}

uint16_t FindSampleSlot(Studio& studio, int track, int variant, bool exact) {
  if (track < 0 || track >= kMaxTracks) return kNoSlot;
  // Without exact, a track with noteLength below 33 is looked up as variant 1.
  if (!exact && studio.song.track(track).noteLength < 33) variant = 1;
  return FindSlot(studio, track, variant);
}

void FreeSlot(Studio& studio, int index) {
  if (index < 0 || index >= kSampleSlots) return;
  SampleBufferSlot& slot = Samples(studio).slots[index];
  ReleaseSampleBuffer(studio, slot.buffer);
  // The slot is reset to its default fields after its buffer is released.
  slot = SampleBufferSlot{};
}

void FreeTrackSlots(Studio& studio, int track) {
  SampleState& s = Samples(studio);
  // The recorder slot is kept even when it belongs to this track.
  for (int i = 0; i < kSampleSlots; ++i)
    if (s.slots[i].track == track && i != s.recorderSlot) FreeSlot(studio, i);
}

void FreeAllSlots(Studio& studio) {
  for (int i = 0; i < kSampleSlots; ++i) FreeSlot(studio, i);
  // Unlike FreeTrackSlots, this also clears the recorder slot index.
  Samples(studio).recorderSlot = kNoSlot;
}

void ReleaseTrackSample(Studio& studio, int track) {
  FreeTrackSlots(studio, track);
  CloseTrackFile(studio, track);
}

void CloseTrackFile(Studio& studio, int track) {
  if (track < 0 || track >= kMaxTracks) return;
  RiffClose(Samples(studio).files[track].file);
}

void CloseAllTrackFiles(Studio& studio) {
  for (auto& info : Samples(studio).files) RiffClose(info.file);
}

}  // namespace kv
