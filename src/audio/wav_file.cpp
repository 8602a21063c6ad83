/*
 * Opens and checks WAV sample files, then derives a track's length from the audio format.
 * OpenWavFile finds the file through the stored-path search and walks the RIFF chunks in a fixed
 * order. Each step fails with its own caption: the RIFF header, the "fmt " chunk, the PCM tag, the
 * "data" chunk, then the playable format. On success the handle stays open in `out` with the data
 * chunk's size and offset. MeasureTrackSample feeds those results through RawLength and
 * BarsHundredths into the track record, sets the song's missing-sample flag, closes the file and
 * asks for a repaint when the length changed.
 */
#include "audio/wav_file.h"

#include <cmath>
#include <cstring>

#include "audio/sample_state.h"
#include "song/path_resolve.h"

namespace kv {

namespace {

constexpr uint32_t kFourCCWave = FourCC('W', 'A', 'V', 'E');
constexpr uint32_t kFourCCFmt = FourCC('f', 'm', 't', ' ');
constexpr uint32_t kFourCCData = FourCC('d', 'a', 't', 'a');

bool IsPlayableFormat(const WavFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.samplesPerSec > 0;
}

}  // namespace

std::string SongSampleFolder(Studio& studio) {
  // A song that has never been saved has no folder of its own, so its relative names are taken in
  // the last sample folder.
  if (studio.song.path == kUntitledSong) return Samples(studio).lastSampleFolder;
  return FolderOf(studio.song.path);
}

int OpenWavFile(Studio& studio, const std::string& path, WavFileInfo& out, bool reportErrors,
                bool askOnMissing, const std::string& defaultFolder,
                const std::vector<std::string>& searchFolders) {
  // Offsets are zeroed up front so that every failure path leaves dataSize and dataOffset at 0.
  RiffClose(out.file);
  out.dataSize = out.dataOffset = out.startSkip = 0;
  std::vector<std::string> folders = searchFolders;
  // Appended last, so the caller's folders are searched before the last sample folder.
  folders.push_back(Samples(studio).lastSampleFolder);
  // Until the file opens, messages name the place it was expected; after a successful open they
  // name the resolved path.
  std::string shown = AbsoluteStoredName(path, defaultFolder);
  const std::string resolved = ResolveStoredPath(path, defaultFolder, folders);

  // 1. Open; when that fails although the file is there, the process may have run out of
  // file handles: close every track's file and try once more.
  bool opened = !resolved.empty() && RiffOpen(out.file, resolved, RiffMode::Read);
  if (!opened && !resolved.empty()) {
    CloseAllTrackFiles(studio);
    opened = RiffOpen(out.file, resolved, RiffMode::Read);
  }
  if (!opened) {
    if (askOnMissing) {
      // A preview instance never prompts; it reports a cancel instead.
      if (studio.isPreview) return kWavCancelled;
      int answer =
          studio.user.ShowMessage(shown, kMsgErrorOpening, Icon::Warning, Buttons::OkCancel);
      return answer == kAnswerCancel ? kWavCancelled : kWavFailed;
    }
    if (reportErrors) studio.user.ShowMessage(shown, kMsgErrorOpening, Icon::Warning);
    return kWavFailed;
  }
  shown = resolved;
  auto fail = [&](const char* caption) {
    RiffClose(out.file);
    if (reportErrors) studio.user.ShowMessage(shown, caption, Icon::Warning);
    return kWavFailed;
  };

  RiffChunk riff;  // 2.
  if (!RiffDescend(out.file, riff, nullptr, RiffFind::Any)) return fail(kMsgErrorReading);
  if (riff.id != kFourCCRiff || riff.formType != kFourCCWave) return fail(kMsgNotWav);  // 3.

  RiffChunk fmt;  // 4.
  fmt.id = kFourCCFmt;
  // A "fmt " chunk longer than 16 bytes is accepted and only its first 16 bytes are read; a
  // shorter one is refused.
  if (!RiffDescend(out.file, fmt, &riff, RiffFind::Chunk) || fmt.size < sizeof(WavFormat))
    return fail(kMsgFormatData);
  WavFormat format;  // 5.
  if (RiffRead(out.file, &format, sizeof format) != sizeof format) return fail(kMsgFormatData);
  if (!RiffAscend(out.file, fmt)) return fail(kMsgFormatData);
  // The format is kept in `out` before the PCM check, so a caller still sees it after that
  // failure.
  out.format = format;
  if (format.formatTag != kWavFormatPcm) return fail(kMsgNotPcm);  // 6.

  // 7. The data chunk is looked for from the start of the form, so that a file that stores it
  // before its format chunk is read as well.
  RiffChunk data;
  data.id = kFourCCData;
  // The 4 bytes skipped after the form's data offset are the form type.
  if (RiffSeek(out.file, static_cast<int64_t>(riff.dataOffset) + 4, SEEK_SET) < 0 ||
      !RiffDescend(out.file, data, &riff, RiffFind::Chunk))
    return fail(kMsgNoData);
  if (!IsPlayableFormat(format)) return fail(kMsgUnsupported);

  out.dataSize = data.size;  // 8.
  out.dataOffset = data.dataOffset;
  return kWavOk;
}

float RawLength(const WavFormat& format, uint32_t dataSize) {
  if (format.samplesPerSec == 0) return 0.0f;
  // Example: 16-bit stereo data of 1,764,000 bytes is halved twice to 441,000 frames, which at
  // 44,100 per second is 10 s; divided by 24 that gives about 0.4167.
  uint32_t samples = dataSize;
  if (format.channels == 2) samples /= 2;
  if (format.bitsPerSample == 16) samples /= 2;
  float seconds = static_cast<float>(samples) / static_cast<float>(format.samplesPerSec);
  return seconds * 0.041666668f;
}

uint32_t BarsHundredths(const Song& song, int track) {
  const TrackRecord& r = song.track(track);
  uint16_t tempo = r.trackBpm ? r.trackBpm : song.settings.tempo;
  // With pitch 0 the factor is 1. A pitch of 120 halves the result and -120 doubles it.
  double x = static_cast<double>(r.rawLength) * tempo * std::pow(2.0, -r.pitch / 120.0);
  if (!(x > 0.01)) return 0;  // also NaN
  // Any value above 0.01 yields at least 1, so a short sample is never measured as zero.
  if (x < 1.01) return 1;
  // Values at or above the 32-bit range are clamped, because converting them directly would be
  // undefined.
  if (x >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(x);
}

int MeasureTrackSample(Studio& studio, int track, bool askOnMissing) {
  if (track < 0 || track >= kMaxTracks) return kWavFailed;
  TrackRecord& r = studio.song.track(track);
  WavFileInfo& info = Samples(studio).files[track];
  std::string name(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  int result = OpenWavFile(studio, name, info, true, askOnMissing, SongSampleFolder(studio));
  // A cancelled prompt also marks the sample missing.
  studio.song.sampleMissing[track] = result == kWavOk ? 0 : 1;
  if (result != kWavOk) {
    r.active = 0;
    r.rawLength = -1.0f;
    return result;
  }
  RiffClose(info.file);
  r.stereo = info.format.channels == 2 ? 1 : 0;
  r.sampleRate = info.format.samplesPerSec;
  r.bits = static_cast<uint8_t>(info.format.bitsPerSample);
  r.rawLength = RawLength(info.format, info.dataSize);
  r.active = 1;

  uint32_t hundredths = BarsHundredths(studio.song, track);
  bool changed = hundredths != r.lengthHundredths;
  r.lengthHundredths = hundredths;
  // Only a length of at least one whole bar replaces a code of 33. Example: 250 hundredths gives
  // 32 + (250 + 50) / 100 = 35.
  if (hundredths / 100 != 0 && r.noteLength == 33) {
    uint64_t code = 32 + (uint64_t{hundredths} + 50) / 100;
    r.noteLength = static_cast<uint16_t>(code > UINT16_MAX ? UINT16_MAX : code);
    changed = true;
  }
  if (changed) CallHook(studio.hooks.repaintTrack, track);
  return kWavOk;
}

}  // namespace kv
