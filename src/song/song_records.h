#pragma once
// The song's records exactly as their bytes stand in a song file: the header, the settings block
// and the 227-byte track record. Conversion to and from the file happens by copying these bytes.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kv {

static_assert(std::endian::native == std::endian::little, "song records are little-endian");

constexpr int kMaxTracks = 128;
constexpr int kGridStride = 129;  // cells per bar row; the last one has no use
constexpr int kMaxBars = 10000;
constexpr int kNoteBarsPerTrack = 16;
constexpr int kPitchRows = 25;
constexpr int kEnvelopeRows = 16;
constexpr int kEnvelopeRowSteps = 32;
constexpr uint16_t kSongVersion = 210;
constexpr uint16_t kEndOfRun = 0xFFFE;  // cell value -2: end of a run, not played

// Track kinds held in TrackRecord::type.
enum TrackType : uint8_t {
  kTypeAudioFile = 0,
  kTypeMidi = 1,
  kTypeObsoleteEffects = 2,
  kTypeEffects = 3,
  kTypeSection = 4,
  kTypeAudioChannel = 5,
  kTypeCutoff = 6,
};

#pragma pack(push, 1)

struct SongHeader {
  uint32_t headerSize;
  char magic[8];  // "ORN-TRK" and a zero byte
  uint8_t reserved[30];
  uint16_t trackCount;
  uint16_t barCount;
  uint16_t version;
};
static_assert(sizeof(SongHeader) == 48);
static_assert(offsetof(SongHeader, magic) == 4);
static_assert(offsetof(SongHeader, trackCount) == 42);
static_assert(offsetof(SongHeader, barCount) == 44);
static_assert(offsetof(SongHeader, version) == 46);

// Song settings mixed with the grid's view geometry, which files carry but loads ignore.
struct SongSettings {
  uint32_t settingsSize;
  uint8_t view4[64];
  uint16_t tempo;         // tenths of a beat per minute
  uint16_t frequency;     // 1 = 11025, 2 = 22050, 3 = 44100, 4 = 48000 Hz
  uint16_t masterVolume;  // 0..255
  uint16_t view74;
  uint16_t baseNote;  // 0..11
  uint16_t keyType;   // 0 flats, 1 sharps, 2 semitone offsets
  uint8_t view80[24];
  uint16_t loopStartBar;  // loop editor files only
  uint16_t loopEndBar;
  uint16_t loopTracksOnly;
  uint8_t view110[34];
};
static_assert(sizeof(SongSettings) == 144);
static_assert(offsetof(SongSettings, tempo) == 68);
static_assert(offsetof(SongSettings, frequency) == 70);
static_assert(offsetof(SongSettings, masterVolume) == 72);
static_assert(offsetof(SongSettings, baseNote) == 76);
static_assert(offsetof(SongSettings, keyType) == 78);
static_assert(offsetof(SongSettings, loopStartBar) == 104);
static_assert(offsetof(SongSettings, loopEndBar) == 106);
static_assert(offsetof(SongSettings, loopTracksOnly) == 108);

struct TrackRecord {
  char fileName[128];  // audio-file tracks: path of the WAV or percussion set file
  uint8_t reserved128[15];
  uint8_t active;
  uint32_t lengthHundredths;
  uint16_t noteLength;
  uint32_t legacyPattern;
  uint8_t volume;
  int8_t pan;
  uint16_t trackBpm;
  int16_t delay;
  uint8_t patternMode;
  int16_t pitch;
  uint8_t stereo;
  uint8_t sequenceLength;
  uint8_t midiChannel;
  uint8_t type;
  uint8_t effect;
  uint8_t threeFourMode;
  uint8_t flags169;
  uint8_t reserved170;
  uint8_t multiplier;
  float rawLength;
  uint8_t envelopeMode;
  uint8_t use96ths;
  uint8_t envelopeScale;
  uint8_t isSet;
  uint8_t noteWindowFlag;
  uint8_t reserved181;
  uint8_t attack;
  uint8_t release;
  uint32_t sampleRate;
  uint8_t bits;
  uint8_t autoBpm;
  uint8_t audioOutput;
  uint16_t barCutoff;
  uint16_t crossDelay;
  uint16_t loopSelected;
  uint8_t reserved197[30];
};
#pragma pack(pop)

static_assert(sizeof(TrackRecord) == 227);
static_assert(offsetof(TrackRecord, active) == 143);
static_assert(offsetof(TrackRecord, lengthHundredths) == 144);
static_assert(offsetof(TrackRecord, noteLength) == 148);
static_assert(offsetof(TrackRecord, legacyPattern) == 150);
static_assert(offsetof(TrackRecord, volume) == 154);
static_assert(offsetof(TrackRecord, pan) == 155);
static_assert(offsetof(TrackRecord, trackBpm) == 156);
static_assert(offsetof(TrackRecord, delay) == 158);
static_assert(offsetof(TrackRecord, patternMode) == 160);
static_assert(offsetof(TrackRecord, pitch) == 161);
static_assert(offsetof(TrackRecord, stereo) == 163);
static_assert(offsetof(TrackRecord, sequenceLength) == 164);
static_assert(offsetof(TrackRecord, midiChannel) == 165);
static_assert(offsetof(TrackRecord, type) == 166);
static_assert(offsetof(TrackRecord, effect) == 167);
static_assert(offsetof(TrackRecord, threeFourMode) == 168);
static_assert(offsetof(TrackRecord, flags169) == 169);
static_assert(offsetof(TrackRecord, multiplier) == 171);
static_assert(offsetof(TrackRecord, rawLength) == 172);
static_assert(offsetof(TrackRecord, envelopeMode) == 176);
static_assert(offsetof(TrackRecord, use96ths) == 177);
static_assert(offsetof(TrackRecord, envelopeScale) == 178);
static_assert(offsetof(TrackRecord, isSet) == 179);
static_assert(offsetof(TrackRecord, noteWindowFlag) == 180);
static_assert(offsetof(TrackRecord, attack) == 182);
static_assert(offsetof(TrackRecord, release) == 183);
static_assert(offsetof(TrackRecord, sampleRate) == 184);
static_assert(offsetof(TrackRecord, bits) == 188);
static_assert(offsetof(TrackRecord, autoBpm) == 189);
static_assert(offsetof(TrackRecord, audioOutput) == 190);
static_assert(offsetof(TrackRecord, barCutoff) == 191);
static_assert(offsetof(TrackRecord, crossDelay) == 193);
static_assert(offsetof(TrackRecord, loopSelected) == 195);
static_assert(offsetof(TrackRecord, reserved197) == 197);

// One note bar: 25 pitch rows, bit 31 - s of a row is a note at step s.
struct NoteBar {
  uint32_t rows[kPitchRows];
};
static_assert(sizeof(NoteBar) == 100);

}  // namespace kv
