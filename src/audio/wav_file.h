#pragma once
// WAV sample files: opening and validating a RIFF/WAVE file of uncompressed PCM, and the
// sample's length in bars derived from its format, the tempo and the track's pitch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/riff.h"
#include "song/studio.h"

namespace kv {

#pragma pack(push, 1)
// The first 16 bytes of a "fmt " chunk, as stored.
struct WavFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(WavFormat) == 16);
static_assert(offsetof(WavFormat, samplesPerSec) == 4);
static_assert(offsetof(WavFormat, avgBytesPerSec) == 8);
static_assert(offsetof(WavFormat, blockAlign) == 12);
static_assert(offsetof(WavFormat, bitsPerSample) == 14);

constexpr uint16_t kWavFormatPcm = 1;

// One track's sample file: its format, its open handle and where its audio lies.
struct WavFileInfo {
  WavFormat format{};
  uint16_t reserved = 0;
  RiffFile file;
  uint32_t dataSize = 0;    // bytes of the "data" chunk that the file holds
  uint64_t dataOffset = 0;  // file offset of the first byte of the "data" chunk
  uint32_t startSkip = 0;   // bytes of the data chunk skipped before bar 1
};

// Results of OpenWavFile and MeasureTrackSample.
constexpr int kWavOk = 1;
constexpr int kWavFailed = 0;
constexpr int kWavCancelled = -1;

// Messages (captions; the body is the file's path) of the opening steps, in order.
inline constexpr const char* kMsgErrorOpening = "Error opening File";
inline constexpr const char* kMsgErrorReading = "Error reading File";
inline constexpr const char* kMsgNotWav = "File is not a wav file";
inline constexpr const char* kMsgFormatData = "Error reading Format data";
inline constexpr const char* kMsgNotPcm = "File is not PCM Format";
inline constexpr const char* kMsgNoData = "Could not find data chunk";
// The engine plays 1 or 2 channels of 8 or 16 bits at a rate above 0; anything else would be
// misread, so it is refused after the other steps.
inline constexpr const char* kMsgUnsupported = "Unsupported wav file format";

// Opens and validates a WAV file, leaving it open in out.file. A relative `path` is taken
// inside `defaultFolder`; a name that is not found where it says is looked for by file name
// (see ResolveStoredPath). reportErrors shows each failure with the path as its text;
// askOnMissing asks with OK and Cancel when the file cannot be opened. Returns kWavOk,
// kWavFailed, or kWavCancelled when the user cancelled the missing-file prompt (or, in a
// preview instance, instead of asking).
// `searchFolders` are searched by file name after defaultFolder and before the last sample
// folder (a percussion set's own folder, for its rows).
int OpenWavFile(Studio& studio, const std::string& path, WavFileInfo& out, bool reportErrors,
                bool askOnMissing, const std::string& defaultFolder,
                const std::vector<std::string>& searchFolders = {});

// The sample's length: seconds of audio divided by 24.
float RawLength(const WavFormat& format, uint32_t dataSize);

// The track's sample length in hundredths of bars from rawLength, tempo and pitch.
uint32_t BarsHundredths(const Song& song, int track);

// Opens the track's sample, fills stereo, sampleRate, bits, rawLength, lengthHundredths and
// (for a one-bar code of 33) noteLength, and closes the file again. On failure `active` is
// cleared and rawLength is -1. Returns kWavOk, kWavFailed or kWavCancelled.
int MeasureTrackSample(Studio& studio, int track, bool askOnMissing = false);

// The folder a song's relative sample names are taken in: the song's own folder, or the
// last sample folder while the song has never been saved.
std::string SongSampleFolder(Studio& studio);

}  // namespace kv
