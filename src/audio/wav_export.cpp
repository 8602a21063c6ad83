// WAV export and level detect: the selected bars rendered one after the other into one
// playback slot with a single output, through the same render path as playback.
#include "audio/wav_export.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

#include "audio/mixer.h"
#include "audio/mixer_internal.h"
#include "audio/percussion_set.h"
#include "audio/render_state.h"
#include "audio/sample_load.h"
#include "audio/sample_state.h"
#include "audio/wav_file.h"
#include "platform/atomic_file.h"
#include "platform/riff.h"
#include "song/config.h"
#include "song/path_resolve.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Renders with no devices: only the user's cancel request stops it, whatever playback does.
class OfflineScope {
 public:
  explicit OfflineScope(Studio& studio) : studio_(studio), render_(studio) {
    MixerOf(studio).offline = true;
  }
  ~OfflineScope() {
    RenderStateOf(studio_).renderTarget = -1;
    MixerOf(studio_).offline = false;
  }
  OfflineScope(const OfflineScope&) = delete;
  OfflineScope& operator=(const OfflineScope&) = delete;

 private:
  Studio& studio_;
  OfflineRender render_;
};

// One output, one slot, the song's bar length and rate. False when memory is short.
bool SetUpOffline(Studio& studio) {
  if (IsPlaying(studio)) StopPlayback(studio);
  MixerState& m = MixerOf(studio);
  m.samplesPerBar = SamplesPerBar(studio.song);
  m.rate = static_cast<int>(PlaybackRate(studio.song.settings.frequency));
  m.outputs = 1;
  m.eightBit = false;
  return m.samplesPerBar > 0 && AllocatePlaybackBuffers(studio, 1, true);
}

std::string TrackFileName(const TrackRecord& r) {
  return std::string(r.fileName, strnlen(r.fileName, sizeof r.fileName));
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  const auto ca = std::filesystem::weakly_canonical(a, ec);
  const auto cb = std::filesystem::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// The file a track's stored sample name refers to ("" when it is not found).
std::string TrackSamplePath(Studio& studio, int track) {
  return ResolveStoredPath(TrackFileName(studio.song.track(track)), SongSampleFolder(studio));
}

std::string LastPathPart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Channels of a track's sample (the most of a percussion set's samples); 0 when it cannot be
// read.
int SampleChannels(Studio& studio, int track) {
  std::vector<std::string> names;
  std::string folder = SongSampleFolder(studio);
  if (studio.song.track(track).isSet) {
    bool found = false;
    const std::string setPath = ResolveTrackFile(studio, track, found);
    PercussionSetRows rows;
    if (!found || !ReadPercussionSetFile(setPath, rows)) return 0;
    for (const std::string& row : rows)
      if (!row.empty()) names.push_back(row);
    folder = FolderOf(setPath);
  } else {
    names.push_back(TrackFileName(studio.song.track(track)));
  }
  int channels = 1;
  for (const std::string& name : names) {
    WavFileInfo info;
    if (OpenWavFile(studio, name, info, false, false, folder) != kWavOk) return 0;
    channels = std::max<int>(channels, info.format.channels);
    RiffClose(info.file);
  }
  return channels;
}

// A RIFF file's size field holds the bytes after itself in 32 bits: the header, the format and
// the data chunk's header (36 bytes) and the data must fit in it.
constexpr uint64_t kWavHeadBytes = 36;
constexpr uint64_t kMostWavData = UINT32_MAX - kWavHeadBytes;

}  // namespace

bool IsActiveSampleFile(Studio& studio, const std::string& path) {
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsAudioFileTrack(studio.song, t) && studio.song.track(t).active &&
        SameFile(TrackSamplePath(studio, t), path))
      return true;
  return false;
}

int RenderBarOffline(Studio& studio, int slot, int bar, bool levelMode, OfflineMidi* midi) {
  MixerState& m = MixerOf(studio);
  OfflineScope scope(studio);
  RenderState& rs = RenderStateOf(studio);
  if (!mixer::LoadBarSamples(studio, bar)) return -1;
  TrackValues values;
  BuildTrackValues(studio, bar, values);
  rs.renderTarget = slot;
  PlaybackSlot& s = m.slots[slot];
  s.ready = 0;
  const int ok = mixer::RenderTracksAndMaster(studio, bar, slot, false, values);
  rs.renderTarget = -1;
  // The spanning samples' bars behind this one are not needed again.
  mixer::ReleaseUnneededSamples(studio, bar + 1, bar + 1);
  if (!ok) return -1;
  if (midi != nullptr) midi->MixBar(m.mix.data.get(), m.samplesPerBar, bar);
  const size_t n = static_cast<size_t>(m.samplesPerBar) * m.outputs * 2;
  const int32_t* mix = m.mix.data.get();
  int16_t* out = s.output.data.get();
  const int master = studio.song.settings.masterVolume;
  s.ready = 1;
  if (levelMode) {
    ConvertMixPlain(mix, out, n);
    int64_t peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int64_t>(mix[i])));
    if (peak == 0) return 255;
    return static_cast<int>(std::min<int64_t>(255, master * int64_t{32767} / peak));
  }
  if (!GetFlag(ConfigOf(studio), Flag::kGainControl) || master == 255 || rs.noteRecording) {
    ConvertMixPlain(mix, out, n);
    s.masterLevel = 0;
  } else {
    ConvertMixScaled(mix, out, n, master);
    s.masterLevel = master;
  }
  return 1;
}

// The MIDI tracks' sound for an offline run, when asked for and there is any.
static std::unique_ptr<OfflineMidi> OpenOfflineMidi(Studio& studio, bool includeMidi, int first,
                                                    int last) {
  MixerState& m = MixerOf(studio);
  if (!includeMidi || !m.openOfflineMidi) return nullptr;
  return m.openOfflineMidi(first, last);
}

int ExportWav(Studio& studio, const std::string& path, bool includeMidi) {
  Song& song = studio.song;
  const int first = song.firstSelectedBar;
  const int last = std::min(song.lastSelectedBar, song.barCount() - 1);
  if (first < 0 || last < first) return 0;

  // 1. The tracks the range uses.
  std::array<bool, kMaxTracks> used{};
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsAudioFileTrack(song, t) || !song.track(t).active || song.sampleMissing[t]) continue;
    for (int b = first; b <= last && !used[t]; ++b) used[t] = !mixer::IsSilentCell(song.cell(b, t));
  }
  // 2. Never overwrite a sample the export reads.
  for (int t = 0; t < kMaxTracks; ++t) {
    if (used[t] && SameFile(TrackSamplePath(studio, t), path)) {
      studio.user.ShowMessage(kMsgActiveFile, path, Icon::Warning);
      return 0;
    }
  }
  // 3. One slot, one output.
  if (!SetUpOffline(studio)) {
    studio.user.ShowMessage(kMsgFileBuffer, path, Icon::Warning);
    return 0;
  }
  MixerState& m = MixerOf(studio);
  std::unique_ptr<OfflineMidi> midi = OpenOfflineMidi(studio, includeMidi, first, last);
  // 4. Mono unless a used track is panned or stereo, or the MIDI tracks play along.
  int channels = midi ? 2 : 1;
  for (int t = 0; t < kMaxTracks; ++t)
    if (used[t] && song.track(t).pan != 0) channels = 2;
  if (channels == 1) {
    for (int t = 0; t < kMaxTracks && channels == 1; ++t) {
      if (!used[t]) continue;
      const int c = SampleChannels(studio, t);
      if (c == 0) {
        FreePlaybackBuffers(studio);
        studio.user.ShowMessage(kMsgLoadingBuffer, studio.appTitle, Icon::Warning);
        return 0;
      }
      channels = std::max(channels, c);
    }
  }
  // Whole bars that a WAV file cannot hold are refused before anything is written.
  const int bars = last - first + 1;
  if (uint64_t{static_cast<uint32_t>(bars)} * static_cast<uint32_t>(m.samplesPerBar) * 2 *
          static_cast<uint32_t>(channels) >
      kMostWavData) {
    FreePlaybackBuffers(studio);
    studio.user.ShowMessage(kMsgExportTooLarge, path, Icon::Warning);
    return 0;
  }
  // 5. The file and its chunks, written beside the target and renamed over it once complete,
  // so that a failed export never leaves a broken file (nor replaces a good one).
  AtomicFile target;
  RiffFile file;
  if (!target.Open(path) || !RiffOpen(file, target.temporaryPath(), RiffMode::Create)) {
    target.Abandon();
    FreePlaybackBuffers(studio);
    studio.user.ShowMessage(kMsgCreatingFile, path, Icon::Warning);
    return 0;
  }
  auto fail = [&](const char* message) {
    RiffClose(file);
    target.Abandon();
    FreePlaybackBuffers(studio);
    studio.user.EndProgress();
    studio.user.ShowMessage(message, path, Icon::Warning);
    return 0;
  };
  RiffChunk riff;
  riff.id = kFourCCRiff;
  riff.formType = FourCC('W', 'A', 'V', 'E');
  RiffChunk fmt;
  fmt.id = FourCC('f', 'm', 't', ' ');
  const uint32_t rate = static_cast<uint32_t>(m.rate);
  const WavFormat format{kWavFormatPcm,       static_cast<uint16_t>(channels),     rate,
                         rate * 2 * channels, static_cast<uint16_t>(2 * channels), 16};
  if (!RiffCreateChunk(file, riff) || !RiffCreateChunk(file, fmt) ||
      RiffWrite(file, &format, sizeof format) != sizeof format || !RiffAscend(file, fmt))
    return fail(kMsgWritingFile);
  RiffChunk data;
  data.id = FourCC('d', 'a', 't', 'a');
  if (!RiffCreateChunk(file, data)) return fail(kMsgWritingFile);

  // 6. Every bar, in order. A bar is written on another thread while the next one renders; one
  // write at most is under way, and the file is not touched otherwise until it has ended.
  studio.user.BeginProgress("Copying to " + LastPathPart(path) + " ...");
  std::array<std::vector<int16_t>, 2> pieces;
  std::future<bool> writing;
  const auto written = [&] { return !writing.valid() || writing.get(); };
  for (int b = first; b <= last; ++b) {
    const int done = b - first;
    if (RenderBarOffline(studio, 0, b, false, midi.get()) < 0) {
      written();
      return fail(kMsgWritingFile);
    }
    studio.user.SetProgress((done * 2 + 1) * 50 / bars);
    const int16_t* out = m.slots[0].output.data.get();
    int frames = m.samplesPerBar;
    if (b == last) {
      int end = frames;
      while (end > 0 && out[(end - 1) * 2] == 0 && out[(end - 1) * 2 + 1] == 0) --end;
      if (frames - end > kSilentTailFrames &&
          studio.user.ShowMessage(kMsgWholeBars, studio.appTitle, Icon::Question, Buttons::YesNo) ==
              kAnswerNo)
        frames = end;
    }
    std::vector<int16_t>& piece = pieces[done % 2];
    piece.resize(static_cast<size_t>(frames) * channels);
    if (channels == 1)
      for (int i = 0; i < frames; ++i)
        piece[i] = static_cast<int16_t>((out[i * 2] + out[i * 2 + 1]) / 2);
    else
      std::copy(out, out + piece.size(), piece.begin());
    if (!written()) return fail(kMsgWritingFile);
    writing = std::async(std::launch::async, [&file, &piece] {
      const int64_t bytes = static_cast<int64_t>(piece.size()) * 2;
      return RiffWrite(file, piece.data(), bytes) == bytes && RiffStartWriteback(file);
    });
    studio.user.SetProgress((done * 2 + 2) * 50 / bars);
    studio.user.PumpMessages();
    if (studio.user.CancelRequested()) break;  // the file keeps what was written
  }
  if (!written()) return fail(kMsgWritingFile);
  // 7. Sizes, then the samples that were the written file are read again.
  const bool closed = RiffAscend(file, data) && RiffAscend(file, riff);
  const bool flushed = RiffClose(file);
  if (!closed || !flushed) return fail(kMsgWritingFile);
  // The temporary's data reached the kernel through `file`; Commit puts it on the disk.
  if (!target.Commit()) return fail(kMsgWritingFile);
  FreePlaybackBuffers(studio);
  studio.user.EndProgress();
  for (int t = 0; t < kMaxTracks; ++t) {
    if (IsAudioFileTrack(song, t) && SameFile(TrackSamplePath(studio, t), path)) {
      ReleaseTrackSample(studio, t);
      MeasureTrackSample(studio, t);
    }
  }
  if (m.onExported) m.onExported();
  return 1;
}

int LevelDetect(Studio& studio, bool includeMidi) {
  Song& song = studio.song;
  const int first = song.firstSelectedBar;
  const int last = std::min(song.lastSelectedBar, song.barCount() - 1);
  if (first < 0 || last < first) return 0;
  if (!SetUpOffline(studio)) {
    studio.user.ShowMessage(kMsgFileBuffer, kLevelDetectTitle, Icon::Warning);
    return 0;
  }
  MixerState& m = MixerOf(studio);
  std::unique_ptr<OfflineMidi> midi = OpenOfflineMidi(studio, includeMidi, first, last);
  const uint16_t before = song.settings.masterVolume;
  song.settings.masterVolume = 255;
  int smallest = 255;
  for (int b = first; b <= last; ++b) {
    // One progress for the whole run, its text naming the bar being read.
    studio.user.BeginProgress("Reading bar " + std::to_string(b + 1) + " level...");
    studio.user.SetProgress((b - first) * 100 / (last - first + 1));
    const int limit = RenderBarOffline(studio, 0, b, true, midi.get());
    studio.user.PumpMessages();
    // Cancelled or failed: the master level stays as it was.
    if (limit < 0 || studio.user.CancelRequested()) {
      studio.user.EndProgress();
      song.settings.masterVolume = before;
      FreePlaybackBuffers(studio);
      return 0;
    }
    smallest = std::min(smallest, limit);
  }
  studio.user.EndProgress();
  if (smallest != 255) smallest &= ~1;
  song.settings.masterVolume = static_cast<uint16_t>(smallest);
  if (m.onMasterLevel) m.onMasterLevel(smallest);
  FreePlaybackBuffers(studio);
  return 1;
}

}  // namespace kv
