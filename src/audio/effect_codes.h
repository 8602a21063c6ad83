#pragma once
// Effect codes: one code per audio effect, shared by effects tracks, cutoff sequences, the
// renderer and the MIDI scheduler (where 0..120 and 127 are controller numbers).
#include <array>
#include <string_view>

namespace kv::effect {

constexpr int kAttack = 1;
constexpr int kHiFilter = 2;
constexpr int kSlide = 3;
constexpr int kReverse = 4;
constexpr int kDistortion = 5;
constexpr int kVolume = 7;
constexpr int kModulator = 8;
constexpr int kPan = 10;
constexpr int kLowFilter = 11;
constexpr int kFlanger = 13;
constexpr int kCompressor = 14;
constexpr int kReverb = 16;
constexpr int kGatedReverb = 18;
constexpr int kShuffle = 121;
constexpr int kDelayShift = 122;
constexpr int kNoteOffset = 123;
constexpr int kNoteLength = 124;
constexpr int kDelay = 125;
constexpr int kNoteVelocity = 126;
constexpr int kPitchShift = 127;

// Flanger, Reverb and Gated Reverb may be stacked this many times on one track.
constexpr int kMaxInstances = 8;

struct Name {
  std::string_view name;
  int code;
};

// The audio effects as the user sees them, in alphabetical order.
constexpr std::array<Name, 20> kNames = {{
    {"Attack", kAttack},
    {"Compressor", kCompressor},
    {"Delay", kDelay},
    {"Delay Shift", kDelayShift},
    {"Distortion", kDistortion},
    {"Flanger", kFlanger},
    {"Gated Reverb", kGatedReverb},
    {"Hi Filter", kHiFilter},
    {"Low Filter", kLowFilter},
    {"Modulator", kModulator},
    {"Note Length", kNoteLength},
    {"Note Offset", kNoteOffset},
    {"Note Velocity", kNoteVelocity},
    {"Pan", kPan},
    {"Pitch Shift", kPitchShift},
    {"Reverb", kReverb},
    {"Reverse", kReverse},
    {"Shuffle", kShuffle},
    {"Slide", kSlide},
    {"Volume", kVolume},
}};

// The effects a cutoff sequence can cut.
constexpr std::array<Name, 9> kCutoffNames = {{
    {"Compressor Cutoff", kCompressor},
    {"Distortion Cutoff", kDistortion},
    {"Hi Filter Cutoff", kHiFilter},
    {"Low Filter Cutoff", kLowFilter},
    {"Flanger Cutoff", kFlanger},
    {"Modulator Cutoff", kModulator},
    {"Note Cutoff", kNoteVelocity},
    {"Gated Reverb Cutoff", kGatedReverb},
    {"Volume Cutoff", kVolume},
}};

// The user-visible name of an effect code, empty when the code names no audio effect.
constexpr std::string_view NameOf(int code) {
  for (const Name& n : kNames)
    if (n.code == code) return n.name;
  return {};
}

}  // namespace kv::effect
