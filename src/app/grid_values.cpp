/*
 * Reads, shows and writes the typed fields of the grid's track rows and the song tempo.
 * FieldEditable decides whether a field takes input and FieldText renders the stored value.
 * ApplyFieldText parses the typed text, checks it against the range rule that RuleOf picks for the
 * track's type, effect and display switches, then stores it between PrepareTrackUndo and
 * CommitTrackUndo. Tempo, track BPM and sample pitch are stored in tenths. The attackRelease and
 * barCutoff display modes redirect the pan, level and time columns to other record fields.
 */
#include "app/grid_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/effect_codes.h"
#include "audio/mixer.h"
#include "audio/wav_file.h"
#include "edit/undo.h"
#include "song/song_model.h"

namespace kv {

namespace {

bool ValidTrack(int track) {
  return track >= 0 && track < kMaxTracks;
}

bool IsEffects(const Song& song, int track) {
  return ValidTrack(track) && song.track(track).type == kTypeEffects;
}

int EffectOf(const Song& song, int track) {
  return song.track(track).effect;
}

// Effects whose time column can be typed (the Delay in milliseconds, Flanger and the reverbs).
bool EffectTimeTyped(const TrackRecord& r) {
  switch (r.effect) {
    case effect::kDelay:
      return (r.flags169 & 1) != 0;
    case effect::kFlanger:
    case effect::kReverb:
    case effect::kGatedReverb:
      return true;
    default:
      return false;
  }
}

// Strict number reading: optional sign, digits and at most one decimal point. A whole-number
// field takes the whole part of a decimal fraction ("12.5" is 12).
bool ReadNumber(const std::string& text, bool fraction, double& value) {
  // Spaces and tabs are trimmed from both ends, and a sign may only lead. A lone "." or "-" fails
  // because no digit is seen, and text over 32 characters is refused. With fraction false, "-3.7"
  // gives -3.
  size_t i = 0;
  size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  if (i == n) return false;
  std::string s = text.substr(i, n - i);
  size_t k = 0;
  if (s[k] == '+' || s[k] == '-') ++k;
  bool digits = false;
  bool point = false;
  for (; k < s.size(); ++k) {
    char c = s[k];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Every character has been checked by now, so strtod consumes the whole string; isfinite is the
  // last guard.
  if (!digits || s.size() > 32) return false;
  value = std::strtod(s.c_str(), nullptr);
  if (!fraction) value = std::trunc(value);
  return std::isfinite(value);
}

// The level columns of an effects track always show its effect level: the attack display
// is for source tracks only.
GridDisplay ShownFor(const Song& song, int track, GridDisplay display) {
  if (IsEffects(song, track)) display.attackRelease = false;
  return display;
}

std::string Tenths(int v) {
  char text[32];
  // Formats a tenths integer: 1205 gives "120.5" and -7 gives "-0.7". The sign is written
  // separately because -7 / 10 is 0 and would drop it.
  std::snprintf(text, sizeof text, "%s%d.%d", v < 0 ? "-" : "", std::abs(v) / 10, std::abs(v) % 10);
  return text;
}

std::string Int(int v) {
  return std::to_string(v);
}

struct Rule {
  double low;
  double high;
  bool fraction;
  const char* message;
};

// The range rule of a field on a track; message null when the field does not apply.
Rule RuleOf(const Song& song, int field, int track, const GridDisplay& display) {
  // The pan and level columns mean Release and Attack while attackRelease is shown, and the time
  // column of an audio file is a bar number in barCutoff mode; each rule follows the meaning the
  // column has at that moment.
  const GridDisplay d = ShownFor(song, track, display);
  switch (field) {
    case kFieldPan:
      if (d.attackRelease) return {0, 127, false, "Valid range for Release is 0 to 127"};
      return {-127, 127, false, "Valid range for Pan is -127 to 127"};
    case kFieldLevel:
      if (d.attackRelease) return {0, 127, false, "Valid range for Attack is 0 to 127"};
      // An effect level starts at 1, unlike Volume, which allows 0.
      if (IsEffects(song, track))
        return {1, 127, false, "Valid range for Effect Level is 1 to 127"};
      return {0, 127, false, "Valid range for Volume is 0 to 127"};
    case kFieldTempo:
      return {60, 480, true, "Valid range for BPM is 60 to 480"};
    case kFieldTrackBpm:
      return {60, 480, true, "Valid range for BPM is 60 to 480"};
    case kFieldPitch:
      if (IsAudioFileTrack(song, track))
        return {-12, 12, true, "Valid range for Sample Pitch is -12 to +12 semitones"};
      if (IsMidiTrack(song, track))
        return {-48, 48, true, "Valid range for Midi Pitch is -48 to +48 semitones"};
      if (IsEffects(song, track) && EffectOf(song, track) == effect::kModulator)
        return {-48, 48, true, "Valid range for Modulator Pitch is -48 to +48 semitones"};
      if (IsEffects(song, track) && EffectOf(song, track) == effect::kDelay)
        return {-12, 12, true, "Valid range for Delay Pitch is -12 to +12 semitones"};
      // Pitch applies only to audio files, MIDI tracks, and modulator or delay effects. The null
      // message makes FieldEditable report the field closed for any other track.
      return {0, 0, false, nullptr};
    case kFieldTime:
      if (IsEffects(song, track)) {
        switch (EffectOf(song, track)) {
          case effect::kFlanger:
            return {1, 50, false, "Valid range for Flanger Delay is 1 to 50"};
          case effect::kReverb:
            return {1, 500, false, "Valid range for Reverb Delay is 1 to 500ms"};
          case effect::kGatedReverb:
            return {1, 50, false, "Valid range for Gated Reverb Delay is 1 to 50ms"};
          default:
            return {1, 999, false, "Valid range for Delay is 1 to 999 ms"};
        }
      }
      // Any bar number goes (below 1 is bar 1); text that is no number is dropped silently.
      if (IsAudioFileTrack(song, track) && d.barCutoff) return {-1e9, 1e9, false, ""};
      return {-999, 999, false, "Valid range for Delay is -999 to 999 ms"};
    default:
      return {0, 0, false, nullptr};
  }
}

// trunc(value x 10 +/- 0.01), the rounding every tenths value is stored with.
int ToTenths(double value) {
  // The 0.01 nudge makes a product that binary rounding leaves just below an integer still
  // truncate to that integer; 12.34 gives 123.
  return static_cast<int>(value * 10 + (value < 0 ? -0.01 : 0.01));
}

// Same nudge for whole values; 2.9 still truncates to 2.
int ToWhole(double value) {
  return static_cast<int>(value + (value < 0 ? -0.01 : 0.01));
}

}  // namespace

bool FieldEditable(const Song& song, int field, int track, const GridDisplay& display) {
  // Tempo is a song setting, so it is editable even when the track is not in use.
  if (field == kFieldTempo) return true;
  if (!IsTrackUsed(song, track)) return false;
  const TrackRecord& r = song.track(track);
  switch (field) {
    case kFieldPan:
    case kFieldLevel:
      // Pan takes input only on audio-file and MIDI tracks; effects tracks take only the level
      // column.
      return r.type == kTypeAudioFile || r.type == kTypeMidi ||
             (r.type == kTypeEffects && field == kFieldLevel);
    case kFieldTrackBpm:
      return IsAudioFileTrack(song, track);
    case kFieldPitch:
      return RuleOf(song, field, track, display).message != nullptr;
    case kFieldTime:
      if (r.type == kTypeEffects) return EffectTimeTyped(r);
      return r.type == kTypeAudioFile || r.type == kTypeMidi;
    default:
      return false;
  }
}

std::string FieldText(const Song& song, int field, int track, const GridDisplay& display) {
  // Tempo is held in tenths, so 1205 shows as 120.5.
  if (field == kFieldTempo) return Tenths(song.settings.tempo);
  if (!ValidTrack(track)) return {};
  const GridDisplay d = ShownFor(song, track, display);
  const TrackRecord& r = song.track(track);
  switch (field) {
    case kFieldPan:
      return Int(d.attackRelease ? r.release : r.pan);
    case kFieldLevel:
      return Int(d.attackRelease ? r.attack : r.volume);
    case kFieldTrackBpm:
      // A track BPM of 0 shows as "0" rather than "0.0"; it is the one value ApplyFieldText
      // accepts outside 60..480.
      return r.trackBpm == 0 ? "0" : Tenths(r.trackBpm);
    case kFieldPitch:
      // Audio-file pitch is in tenths of a semitone; other tracks store whole semitones.
      return IsAudioFileTrack(song, track) ? Tenths(r.pitch) : Int(r.pitch);
    case kFieldTime:
      // barCutoff is stored as (bar - 1) x 4, so the shown bar is barCutoff / 4 + 1; a stored 8
      // shows as bar 3.
      if (IsAudioFileTrack(song, track) && d.barCutoff) return Int(r.barCutoff / 4 + 1);
      return Int(r.delay);
    default:
      return {};
  }
}

void InvalidateTrackAudio(Studio& studio, int track) {
  EditHooks& hooks = GetEditHooks(studio);
  // The shell routes invalidation through the edit hooks; without it the mixer is told here.
  if (hooks.invalidateTrack)
    hooks.invalidateTrack(track);
  else
    InvalidateTrack(studio, track);
}

void TrackEdited(Studio& studio, int track, bool sendMidi) {
  EditHooks& hooks = GetEditHooks(studio);
  InvalidateTrackAudio(studio, track);
  // Only pan and volume edits set sendMidi, and the MIDI settings are pushed only for MIDI tracks.
  if (sendMidi && IsMidiTrack(studio.song, track)) CallHook(hooks.sendTrackMidi, track);
  studio.song.modified = true;
  CallHook(studio.hooks.repaintTrack, track);
}

void UpdateSampleLength(Studio& studio, int track) {
  TrackRecord& r = studio.song.track(track);
  // Skips tracks that are not audio files or that have no raw length.
  if (!IsAudioFileTrack(studio.song, track) || !(r.rawLength > 0)) return;
  uint32_t hundredths = BarsHundredths(studio.song, track);
  r.lengthHundredths = hundredths;
  // When noteLength is above 32 and the length reaches a full hundred, noteLength is rewritten as
  // 32 plus the rounded hundreds, capped at UINT16_MAX: 350 gives 32 + 4 = 36.
  if (hundredths / 100 != 0 && r.noteLength > 32) {
    uint64_t code = 32 + (uint64_t{hundredths} + 50) / 100;
    r.noteLength = static_cast<uint16_t>(code > UINT16_MAX ? UINT16_MAX : code);
  }
}

std::string PitchText(const Song& song, int track) {
  const TrackRecord& r = song.track(track);
  std::string text = IsAudioFileTrack(song, track) ? Tenths(r.pitch) : Int(r.pitch);
  // Positive values gain an explicit plus; negative ones already carry a minus from Tenths or
  // to_string.
  return r.pitch > 0 ? "+" + text : text;
}

int ApplyFieldText(Studio& studio, int field, int track, const GridDisplay& shown,
                   const std::string& original, const std::string& text) {
  Song& song = studio.song;
  const GridDisplay display = ShownFor(song, track, shown);
  // Unchanged text stores nothing and records no undo step.
  if (text == original) return kEditUnchanged;
  if (field != kFieldTempo && !FieldEditable(song, field, track, display)) return kEditUnchanged;
  Rule rule = RuleOf(song, field, track, display);
  if (!rule.message) return kEditUnchanged;
  double value = 0;
  bool number = ReadNumber(text, rule.fraction, value);
  // A track BPM of 0 skips the 60..480 range check.
  bool zeroBpm = field == kFieldTrackBpm && number && value == 0;
  if (!number || (!zeroBpm && (value < rule.low || value > rule.high))) {
    // The bar-cutoff rule has an empty message, so its refusal shows no dialog.
    if (*rule.message)
      studio.user.ShowMessage(rule.message, studio.appTitle, Icon::Warning, Buttons::Ok);
    return kEditRefused;
  }

  if (field == kFieldTempo) {
    EditHooks& hooks = GetEditHooks(studio);
    // The caller starts playback again when it was running.
    if (CallHook(hooks.isPlaying, false)) CallHook(hooks.stopPlayback);
    PrepareTrackUndo(studio, kSongSettingsTrack, kFieldTempo);
    song.settings.tempo = static_cast<uint16_t>(ToTenths(value));
    // Sample lengths are recomputed for every track after the tempo changes and before the undo
    // step is committed.
    for (int t = 0; t < kMaxTracks; ++t) UpdateSampleLength(studio, t);
    CommitTrackUndo(studio, kSongSettingsTrack);
    song.modified = true;
    CallHook(studio.hooks.repaintTrack, -1);
    return kEditStored;
  }

  TrackRecord& r = song.track(track);
  PrepareTrackUndo(studio, track, field);
  bool sendMidi = false;
  switch (field) {
    case kFieldPan:
      if (display.attackRelease) {
        // The range rule has already passed the value, so these narrowing casts fit: release is
        // 0..127 and pan is -127..127.
        r.release = static_cast<uint8_t>(value);
      } else {
        r.pan = static_cast<int8_t>(value);
        sendMidi = true;
      }
      break;
    case kFieldLevel:
      if (display.attackRelease) {
        r.attack = static_cast<uint8_t>(value);
      } else {
        r.volume = static_cast<uint8_t>(value);
        sendMidi = true;
      }
      break;
    case kFieldTrackBpm:
      r.trackBpm = static_cast<uint16_t>(zeroBpm ? 0 : ToTenths(value));
      UpdateSampleLength(studio, track);
      break;
    case kFieldPitch: {
      bool flanger = r.type == kTypeEffects && r.effect == effect::kFlanger;
      // A value smaller than a tenth in magnitude is stored as exactly 0, except on a flanger
      // track.
      if (std::fabs(value * 10) < 1 && !flanger)
        r.pitch = 0;
      else if (IsAudioFileTrack(song, track))
        r.pitch = static_cast<int16_t>(ToTenths(value));
      else
        r.pitch = static_cast<int16_t>(ToWhole(value));
      UpdateSampleLength(studio, track);
      break;
    }
    case kFieldTime:
      if (IsAudioFileTrack(song, track) && display.barCutoff) {
        // A bar beyond the longest song is taken as the last one, keeping the field in range.
        int bar = value < 1 ? 1 : (value > kMaxBars ? kMaxBars : static_cast<int>(value));
        // Bar 3 is stored as 8, the inverse of FieldText's barCutoff / 4 + 1.
        r.barCutoff = static_cast<uint16_t>((bar - 1) * 4);
      } else {
        r.delay = static_cast<int16_t>(value);
      }
      break;
  }
  // The commit comes after every field write and UpdateSampleLength, so one undo step covers them
  // all.
  CommitTrackUndo(studio, track);
  TrackEdited(studio, track, sendMidi);
  return kEditStored;
}

}  // namespace kv
