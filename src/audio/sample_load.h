#pragma once
// Loads the part of a track's sample that a render needs into a sample slot, converted to
// 16-bit stereo at the playback rate: one bar of a bar track, the single block of a pattern
// track, or one block per used row of a percussion set.
#include <array>
#include <cstdint>

#include "audio/sample_convert.h"
#include "audio/sample_state.h"
#include "song/song_model.h"  // PlaybackRate

namespace kv {

// Results of LoadSampleSlot.
constexpr int kLoadDone = 1;
constexpr int kLoadNoMemory = 0;    // no buffer or no free slot: the caller reports it
constexpr int kLoadCancelled = -1;  // rendering was cancelled during the read
constexpr int kLoadFailed = -2;     // the file could not be opened or read (already reported)
// Frames of one bar: playback rate * 2400 / song tempo; 0 for a tempo of 0.
int32_t SamplesPerBar(const Song& song);
// The track's tempo (or the song's when it has none) x 2^(-pitch / 120), in tenths of a beat
// per minute; `extraPitch` (tenths of a semitone) adds a percussion set row's transposition.
double EffectiveTempo(const Song& song, int track, int extraPitch = 0);
// Source frames to read for `wanted` output frames.
uint64_t SourceFrames(const Song& song, uint64_t wanted, double effectiveTempo, uint32_t fileRate);
// Bytes of the data chunk skipped before bar 1: the track's negative delay and its start
// offset in beats, less a positive delay (not below zero).
uint32_t StartSkipBytes(const Song& song, int track, const WavFormat& format);
// Output frames of one note of a pattern track: samplesPerBar / noteLength, or a whole bar in
// pattern mode (patternMode set) without the dotted-length switch (flags169 clear), and for a
// percussion set whose noteLength is above 32.
uint32_t PatternNoteFrames(const Song& song, int track);
// Which pitch rows the track's note bars use (only row 12 in pattern mode).
std::array<bool, kPitchRows> UsedPitchRows(const Song& song, int track);

// Loads (track, variant) into a slot, replacing an earlier load of it: for a bar track
// (noteLength 33 and above) `variant` is the bar of the sample (1 = first); pattern tracks and
// percussion sets use 1. The frames are scaled by `gains`. Fills Samples().rowBlocks[track]
// for pattern tracks and sets. On kLoadDone `*slotIndex` (when given) is the slot.
int LoadSampleSlot(Studio& studio, int track, int variant, SampleGains gains,
                   uint16_t* slotIndex = nullptr);

}  // namespace kv
