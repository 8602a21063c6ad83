/*
 * Builds the display strings for grid tracks and bar cells from the song's track records, reading
 * only and changing nothing. TrackName picks a name by the track's type and hands off to
 * SampleName, ChannelName, EffectTrackName or CutoffName. BarCellPrompt adds the bar number, the
 * owner track's name and, for effects tracks, the level at that bar. The MIDI names first ask the
 * optional GridNames hooks and fall back to generated text when a hook is unset or returns an
 * empty string.
 */
#include "app/grid_names.h"

#include <cstdio>
#include <cstring>

#include "audio/effect_codes.h"
#include "sequences/sequence_eval.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Formats one integer into a 64-byte buffer; snprintf truncates longer output, so the formats
// passed here must stay short.
std::string Format(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Track indices run from 0 to kMaxTracks - 1; callers that index song.track check this first.
bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

}  // namespace

// The hook wins only with a non-empty result. Otherwise channel 9 is the drum channel and every
// other channel is shown counted from 1, so channel 3 gives "Midi 4".
std::string ChannelName(const GridNames& names, int channel) {
  if (names.channelName) {
    std::string name = names.channelName(channel);
    if (!name.empty()) return name;
  }
  return channel == 9 ? "Midi Drums" : Format("Midi %d", channel + 1);
}

// Program 255 is tested before the hook, so the hook is never asked to name it.
std::string SoundName(const GridNames& names, int channel, int program) {
  if (program == 255) return "Default Sound";
  if (names.soundName) {
    std::string name = names.soundName(channel, program);
    if (!name.empty()) return name;
  }
  return Format("Sound %d", program);
}

// The hook is asked first, so a hook name for controller 127 replaces "Pitch Bend".
std::string ControllerName(const GridNames& names, int channel, int controller) {
  if (names.controllerName) {
    std::string name = names.controllerName(channel, controller);
    if (!name.empty()) return name;
  }
  return controller == 127 ? "Pitch Bend" : Format("Controller %d", controller);
}

// An effects track owned by a MIDI track names a controller of the owner's channel, masked to its
// low four bits. With no owner or a non-MIDI owner, the effect code goes to effect::NameOf, and an
// unknown code 12 reads "Effect 12".
std::string EffectTrackName(const Studio& studio, const GridNames& names, int track) {
  const Song& song = studio.song;
  if (!ValidTrack(track)) return {};
  int code = song.track(track).effect;
  int owner = OwnerOf(song, track);
  if (owner >= 0 && IsMidiTrack(song, owner))
    return ControllerName(names, song.track(owner).midiChannel & 15, code);
  std::string_view name = effect::NameOf(code);
  return name.empty() ? Format("Effect %d", code) : std::string(name);
}

// Linear search of effect::kCutoffNames; the first entry with the code wins.
std::string CutoffName(int code) {
  for (const effect::Name& n : effect::kCutoffNames)
    if (n.code == code) return std::string(n.name);
  return "Cutoff";
}

// fileName is a fixed char array that may lack a terminator, so strnlen bounds the copy. The
// extension is cut at the last dot, but a dot at position 0 is kept: ".wav" stays whole, while
// "kick.old.wav" becomes "kick.old".
std::string SampleName(const Song& song, int track) {
  if (!ValidTrack(track)) return {};
  const TrackRecord& r = song.track(track);
  std::string name = FileNamePart(std::string(r.fileName, strnlen(r.fileName, sizeof r.fileName)));
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Unused tracks and unknown types both fall back to "Track %d" counted from 1; both effects types
// share the effect name.
std::string TrackName(const Studio& studio, const GridNames& names, int track) {
  const Song& song = studio.song;
  if (!IsTrackUsed(song, track)) return Format("Track %d", track + 1);
  const TrackRecord& r = song.track(track);
  switch (r.type) {
    case kTypeAudioFile:
      return SampleName(song, track);
    case kTypeMidi:
      return ChannelName(names, r.midiChannel & 15);
    case kTypeEffects:
    case kTypeObsoleteEffects:
      return EffectTrackName(studio, names, track);
    case kTypeCutoff:
      return CutoffName(r.effect);
    case kTypeSection:
      return "New Section";
    case kTypeAudioChannel:
      return "Audio Channel";
    default:
      return Format("Track %d", track + 1);
  }
}

std::string SequenceName(const Studio& studio, const GridNames& names, int track) {
  return TrackName(studio, names, track);
}

// The prompt is built in a 256-byte buffer, so snprintf truncates very long names.
std::string BarCellPrompt(const Studio& studio, const GridNames& names, int track, int bar) {
  const Song& song = studio.song;
  char text[256];
  if (!IsTrackUsed(song, track)) {
    std::snprintf(text, sizeof text, "Track %d  Bar %d", track + 1, bar + 1);
    return text;
  }
  const TrackRecord& r = song.track(track);
  int owner = OwnerOf(song, track);
  // The owner's name prefixes audio channel, cutoff and default prompts. A track with no owner, a
  // track that owns itself, or a track owned by a section shows "Song" instead.
  std::string ownerName = owner >= 0 && owner != track && !IsSection(song, owner)
                              ? TrackName(studio, names, owner)
                              : std::string("Song");
  switch (r.type) {
    case kTypeAudioFile:
      std::snprintf(text, sizeof text, "%s  Bar %d", SampleName(song, track).c_str(), bar + 1);
      return text;
    case kTypeAudioChannel:
      std::snprintf(text, sizeof text, "%s Audio Channel", ownerName.c_str());
      return text;
    case kTypeEffects:
    case kTypeObsoleteEffects: {
      int level = EffectLevelAt(song, track, bar);
      std::string effectName = EffectTrackName(studio, names, track);
      // A level of kNone is shown as Off rather than as a number.
      if (level == kNone)
        std::snprintf(text, sizeof text, "Bar %d %s level = Off", bar + 1, effectName.c_str());
      else
        std::snprintf(text, sizeof text, "Bar %d %s level = %d", bar + 1, effectName.c_str(),
                      level);
      return text;
    }
    case kTypeMidi:
      // A MIDI track's effect field is passed to SoundName as the program number.
      std::snprintf(text, sizeof text, "%s %s  Bar %d",
                    ChannelName(names, r.midiChannel & 15).c_str(),
                    SoundName(names, r.midiChannel & 15, r.effect).c_str(), bar + 1);
      return text;
    case kTypeCutoff:
      std::snprintf(text, sizeof text, "%s %s  Bar %d", ownerName.c_str(),
                    CutoffName(r.effect).c_str(), bar + 1);
      return text;
    default:
      std::snprintf(text, sizeof text, "%s %s  Bar %d", ownerName.c_str(),
                    TrackName(studio, names, track).c_str(), bar + 1);
      return text;
  }
}

// Only the six kinds of the track kind list get a name; every other type returns an empty string.
std::string KindName(int type) {
  switch (type) {
    case kTypeAudioFile:
      return "Audio file";
    case kTypeMidi:
      return "Midi channel";
    case kTypeEffects:
      return "Effects track";
    case kTypeSection:
      return "New section";
    case kTypeAudioChannel:
      return "Audio channel";
    case kTypeCutoff:
      return "Cutoff sequence";
    default:
      return {};
  }
}

}  // namespace kv
