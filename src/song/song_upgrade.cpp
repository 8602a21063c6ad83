#include "song/song_upgrade.h"

#include <algorithm>
#include <cstring>

#include "song/path_resolve.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Effect codes that older versions stored differently.
constexpr uint8_t kEffectOldDelayShift = 5;
constexpr uint8_t kEffectDelayShift = 122;
constexpr uint8_t kEffectVolume = 7;
constexpr uint8_t kEffectNoteVelocity = 126;
constexpr uint8_t kEffectModulator = 8;
constexpr uint8_t kEffectOldPitch = 12;
constexpr uint8_t kEffectShuffle = 121;
constexpr uint8_t kEffectDelay = 125;
constexpr uint16_t kLevelOff = 127;
constexpr uint16_t kLevelFull = 256;

bool OwnerIsMidi(const Song& song, int track) {
  return IsMidiTrack(song, OwnerOf(song, track));
}

// Old effects tracks (type 2) marked a level change with 1 and let it run for the length of the
// sequence; they become effects tracks at full level with an "Off" where the run ended.
void UpgradeObsoleteEffects(Song& song, int t) {
  TrackRecord& r = song.track(t);
  r.type = kTypeEffects;
  r.envelopeMode = 1;
  const int bars = song.barCount();
  for (int b = 0; b < bars; ++b) {
    uint16_t& cell = song.cell(b, t);
    if (cell == 1) {
      cell = kLevelFull;
      int e = b + r.sequenceLength;
      bool restarted = false;
      for (int i = b + 1; i <= e && i < bars; ++i) restarted |= song.cell(i, t) == 1;
      // A zero-length sequence has no end bar distinct from its start.
      if (e > b && e < bars && !restarted) song.cell(e, t) = kLevelOff;
    } else if (cell != kLevelOff) {
      cell = 0;
    }
  }
}

// Level cells (129..256) of some effects were stored on a doubled scale.
void HalveLevels(Song& song, int t, int base) {
  for (int b = 0; b < song.barCount(); ++b) {
    uint16_t& cell = song.cell(b, t);
    if (cell > 128) cell = static_cast<uint16_t>((cell - 128) / 2 + base);
  }
}

void Upgrade209(Song& song, int t) {
  TrackRecord& r = song.track(t);
  if (r.type == kTypeEffects && !OwnerIsMidi(song, t)) {
    if (r.effect == kEffectVolume || r.effect == kEffectNoteVelocity) {
      HalveLevels(song, t, 128);
    } else if (r.effect == kEffectOldPitch) {
      r.effect = kEffectModulator;
      r.pitch = -24;
    } else if (r.effect == kEffectModulator) {
      r.pitch = 24;
    }
  }
  if (r.type == kTypeEffects && r.effect == kEffectShuffle) HalveLevels(song, t, 192);
  if (r.type == kTypeCutoff && r.effect == kEffectOldPitch) r.effect = kEffectModulator;
}

// Older versions stored short 8.3 names; the sample found on disk (as playback finds it) gives
// the spelling to keep.
void ResolveStoredName(Studio& studio, int t, const std::string& songFolder) {
  TrackRecord& r = studio.song.track(t);
  std::string stored(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  size_t cut = stored.find_last_of("/\\");
  std::string prefix = cut == std::string::npos ? "" : stored.substr(0, cut + 1);
  std::string name = stored.substr(prefix.size());
  if (name.empty()) return;
  std::string found = ResolveStoredPath(stored, songFolder);
  if (found.empty()) return;
  std::string onDisk = FileNamePart(found);
  if (onDisk == name) return;
  std::string renamed = prefix + onDisk;
  if (renamed.size() >= sizeof r.fileName) return;  // keep the old name rather than cut it
  std::memset(r.fileName, 0, sizeof r.fileName);
  std::memcpy(r.fileName, renamed.data(), renamed.size());
}

}  // namespace

void FoldLegacyPattern(Song& song, int t) {
  TrackRecord& r = song.track(t);
  if (!r.patternMode || r.legacyPattern == 0) return;
  const int n = r.noteLength;
  if (n == 0) return;
  const int steps = (r.threeFourMode || r.use96ths) ? 24 : 32;
  const int spacing = steps / n;
  // Lengths finer than a step have no place in the bar: the old pattern is dropped.
  if (spacing == 0) {
    r.legacyPattern = 0;
    return;
  }
  uint32_t word = 0;
  for (int k = 0; k < n; ++k)
    if (r.legacyPattern & (1u << (31 - k))) word |= 1u << (31 - k * spacing);
  song.noteBar(t, 0).rows[12] = word;
  r.sequenceLength = 1;
  r.legacyPattern = 0;
}

void UpgradeTracks(Studio& studio, int version, const std::string& songFolder) {
  Song& song = studio.song;
  auto each = [&](auto&& change) {
    for (int t = 0; t < kMaxTracks; ++t) change(t, song.track(t));
  };
  if (version < 204)
    each([&](int t, TrackRecord& r) {
      if (r.type == kTypeObsoleteEffects) UpgradeObsoleteEffects(song, t);
    });
  if (version < 205)
    each([&](int, TrackRecord& r) {
      if (r.type == kTypeEffects && r.effect == kEffectOldDelayShift) r.effect = kEffectDelayShift;
    });
  if (version < 206)
    each([&](int, TrackRecord& r) {
      if (r.type == kTypeAudioFile || r.type == kTypeMidi) r.volume /= 2;  // was 0..255
    });
  if (version < 208)
    each([&](int, TrackRecord& r) {
      if (r.type != kTypeEffects) return;
      r.volume = 127;
      if (r.effect == kEffectDelay && r.flags169 > 1) r.flags169 -= 2;
    });
  if (version < 209) each([&](int t, TrackRecord&) { Upgrade209(song, t); });
  if (version < 210) {
    each([&](int t, TrackRecord& r) {
      if (r.type == kTypeEffects && r.effect == kEffectModulator && !OwnerIsMidi(song, t))
        r.pitch = static_cast<int16_t>(std::min(r.pitch + 12, 48));
    });
    each([&](int t, TrackRecord& r) {
      if (IsAudioFileTrack(song, t) && r.fileName[1] == ':')
        ResolveStoredName(studio, t, songFolder);
    });
  }
}

}  // namespace kv
