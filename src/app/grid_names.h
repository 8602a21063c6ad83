#pragma once
// The names the grid shows and prompts with: a track's name by its kind, the MIDI names that
// the channel's sound and effects files give (asked through hooks, since those lists belong to
// the MIDI side), effect and cutoff names, and the bar cell prompts.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "song/studio.h"

namespace kv {

// Names owned by the MIDI channel settings; each falls back to a plain name when unset.
struct GridNames {
  std::function<std::string(int channel)> channelName;
  std::function<std::string(int channel, int program)> soundName;
  std::function<std::string(int channel, int controller)> controllerName;
  // The controllers the channel's effects file defines, as (number, name), for the list popup.
  std::function<std::vector<std::pair<int, std::string>>(int channel)> controllers;
};

// "Midi %d" (channel from 1), "Midi Drums" for channel 10, unless the hook names it.
std::string ChannelName(const GridNames& names, int channel);
// "Default Sound" for 255, else the hook's name or "Sound %d".
std::string SoundName(const GridNames& names, int channel, int program);
// "Pitch Bend" for 127, else the hook's name or "Controller %d".
std::string ControllerName(const GridNames& names, int channel, int controller);

// The effect an effects track carries: a controller of its MIDI owner, or an audio effect.
std::string EffectTrackName(const Studio& studio, const GridNames& names, int track);
// "Hi Filter Cutoff" and so on; "Cutoff" for an unknown code.
std::string CutoffName(int code);
// The sample's file name without its folder and extension.
std::string SampleName(const Song& song, int track);

// The track's own name: sample, channel, effect, cutoff, "New Section" or "Audio Channel";
// "Track %d" when the track is not in use.
std::string TrackName(const Studio& studio, const GridNames& names, int track);
// The name used in sequence prompts ("%s" of "Edit %s Note Sequence").
std::string SequenceName(const Studio& studio, const GridNames& names, int track);

// The prompt of a bar cell (bar counted from 0 here, shown from 1).
std::string BarCellPrompt(const Studio& studio, const GridNames& names, int track, int bar);

// Kind names as the track kind list shows them; empty for the obsolete kind 2.
std::string KindName(int type);

}  // namespace kv
