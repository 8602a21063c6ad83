#pragma once
// The sample side of the studio: every track's open sample file, the 128 slots of converted
// sample buffers that the renderer and the mixer share, and the per-track row-to-block maps of
// pattern tracks and percussion sets.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/wav_file.h"
#include "song/studio.h"

namespace kv {

constexpr int kSampleSlots = 128;
constexpr uint16_t kNoSlot = 65535;
constexpr uint16_t kFreeSlot = 65535;  // SampleBufferSlot::track of a free slot
constexpr uint8_t kRowUnused = 255;
constexpr size_t kPageBytes = 4096;

// Converted audio: frames of two int16 (left, right) in whole 4096-byte pages, zero-filled.
struct SampleBuffer {
  std::unique_ptr<int16_t[]> data;
  size_t bytes = 0;  // whole pages
};

struct SampleBufferSlot {
  SampleBuffer buffer;
  uint32_t frames = 0;  // frames of audio in the buffer (all blocks together)
  uint16_t track = kFreeSlot;
  // Bar of the sample (1 = first) for bar tracks; 1 for pattern tracks and percussion sets.
  uint16_t variant = 0;
  // Pattern tracks and percussion sets: frames per block and the number of blocks; block b
  // starts at frame b * blockFrames. Bar tracks: one block of `frames`.
  uint32_t blockFrames = 0;
  uint8_t blockCount = 0;
  bool endOfSample = false;  // the buffer reaches the end of the sample's data
};

struct SampleState {
  std::array<WavFileInfo, kMaxTracks> files;
  std::array<SampleBufferSlot, kSampleSlots> slots;
  // Per track: pitch row (0..24) -> block index in its slot, kRowUnused when the row is not used.
  std::array<std::array<uint8_t, kPitchRows>, kMaxTracks> rowBlocks{};
  // The slot the note recorder plays from; FreeTrackSlots leaves it alone.
  uint16_t recorderSlot = kNoSlot;
  // The folder samples were last chosen from (configuration [Paths] Samples); searched for a
  // sample that is not where the song says.
  std::string lastSampleFolder;
  // Asked between the pieces of a load; true stops it. Unset: the user's cancel request.
  std::function<bool()> loadCancelled;
};

// The studio's sample state, made on first use.
SampleState& Samples(Studio& studio);

// Fills the song model's hooks for measuring samples and checking percussion sets.
void InstallSampleHooks(Studio& studio);

// Slot index holding (track, variant) or kNoSlot. Unless exact, a track whose noteLength is
// below 33 is looked up with variant 1.
uint16_t FindSampleSlot(Studio& studio, int track, int variant, bool exact);
uint16_t FindSlot(Studio& studio, int track, int variant);
// Releases the slot's buffer (counted as a large block) and marks the slot free.
void FreeSlot(Studio& studio, int index);
// Frees every slot of the track except the note recorder's.
void FreeTrackSlots(Studio& studio, int track);
// Frees every slot (at exit, before the allocation counts are compared).
void FreeAllSlots(Studio& studio);

// A track's sample changed, was cleared or became a MIDI track: frees its slots (but the note
// recorder's) and closes its file.
void ReleaseTrackSample(Studio& studio, int track);

// Closes one track's open sample file / every track's.
void CloseTrackFile(Studio& studio, int track);
void CloseAllTrackFiles(Studio& studio);

// Takes a zero-filled buffer of whole pages holding at least `bytes` (at least one page),
// counted in studio.blocks; false when memory is exhausted.
bool AllocateSampleBuffer(Studio& studio, SampleBuffer& buffer, size_t bytes);
void ReleaseSampleBuffer(Studio& studio, SampleBuffer& buffer);

}  // namespace kv
