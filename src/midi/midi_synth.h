#pragma once
// The built-in General MIDI synth as the MIDI output "Korvella Synth (General MIDI)" (device
// -1): while playing it takes the scheduler's events straight from the slots as each ring entry
// is sent, placing every message at the frame of its due time, and adds its sound to the entry;
// an export or level detect that includes MIDI plays the export-mode events of each bar through
// a fresh synth into the bar's mix. No timer is involved, so MIDI and audio stay locked. While
// nothing plays, the notes played (note recording, the note window) reach the synth through the
// live stream, whose thread renders it.
#include <memory>
#include <string>

#include "audio/mixer_state.h"
#include "midi/midi_state.h"
#include "platform/midi_device.h"
#include "synth/gm_synth.h"

namespace kv {

inline constexpr const char* kSynthOutputName = "Korvella Synth (General MIDI)";
inline constexpr const char* kSoundFontKey = "SoundFont";

// A synth at `sampleRate` with the SoundFont the configuration names ("MIDI": "SoundFont") or
// else the first of the fallbacks that loads; null when none loads, which the user hears of
// once ("No SoundFont found: ...").
std::unique_ptr<synth::GmSynth> LoadGmSynth(Studio& studio, int sampleRate);

// Opens the synth output for a playback at the mixer's rate (the studio's synth, made or made
// again when needed, reset). Without a SoundFont the output opens silent.
void OpenSynthOutput(Studio& studio, std::unique_ptr<mm::MidiOut>& device);
// While nothing plays, the synth sounds through the live stream: opens it with the synth (at the
// song's playback rate, keeping the voices it plays) when it does not play the synth yet, and
// gives the MIDI device whose messages reach it there (also when it cannot sound: no SoundFont
// loads or the audio output does not open, which the user was told; it then returns false).
bool OpenLiveSynth(Studio& studio, std::unique_ptr<mm::MidiOut>& device);
// Renders the synth into `count` frames of the entry with play-order number `sequence` (its bar
// scheduled first when it is not yet), every due message at its frame.
void MixSynthEntry(Studio& studio, int16_t* frames, int count, int sequence, int songBar);
// The MIDI tracks of bars first..last through a fresh synth; null when none of them plays
// there or no SoundFont loads.
std::unique_ptr<OfflineMidi> OpenOfflineSynth(Studio& studio, int first, int last);

}  // namespace kv
