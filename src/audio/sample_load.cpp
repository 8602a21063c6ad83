/*
 * Loads one track's sample data into a sample slot in playback format. LoadSampleSlot checks the
 * track, takes a slot through TakeSlot and hands it to LoadSet, LoadBar or LoadPattern by track
 * kind. Each of these sizes its output from SamplesPerBar or PatternNoteFrames, works out source
 * frames with SourceFrames and EffectiveTempo, sets the file's start skip, allocates four bytes
 * per output frame and calls ReadAndConvert. ReadAndConvert reads the data chunk in pieces,
 * pumping messages and checking for cancellation, then widens and converts the frames before the
 * fades run. Per-track files, row maps and slots live in the shared Samples(studio) state, and a
 * failed load frees its slot.
 */
#include "audio/sample_load.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/percussion_set.h"
#include "song/path_resolve.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Reads are split into pieces of this many bytes so that messages are pumped and cancellation is
// checked between them.
constexpr int64_t kReadPiece = 32768;
inline constexpr const char* kMsgCouldNotRead = "Could not read data";
inline constexpr const char* kMsgLoadSample = "Load Sample Buffer";

// Bytes per frame, e.g. 4 for 16-bit stereo; it is 0 when bitsPerSample is below 8, which
// ReadAndConvert treats as the end of the sample.
uint32_t FrameBytes(const WavFormat& f) {
  return static_cast<uint32_t>(f.channels) * (f.bitsPerSample / 8u);
}

bool LoadCancelled(Studio& studio) {
  SampleState& s = Samples(studio);
  // An installed loadCancelled callback takes precedence over the user's cancel request.
  return s.loadCancelled ? s.loadCancelled() : studio.user.CancelRequested();
}

struct Converted {
  int result = kLoadDone;
  uint64_t frames = 0;
  bool endOfSample = false;
};

// Reads `srcWanted` source frames starting `startByte` bytes after the skip into the data
// chunk and converts them into at most `outWanted` frames of `out`.
Converted ReadAndConvert(Studio& studio, WavFileInfo& info, uint64_t startByte, uint64_t srcWanted,
                         uint64_t outWanted, int16_t* out, SampleGains gains) {
  Converted c;
  const uint32_t frameBytes = FrameBytes(info.format);
  const uint64_t regionStart = uint64_t{info.startSkip} + startByte;
  // A region at or past the end of the data, or a zero size, yields zero frames with kLoadDone and
  // the end-of-sample flag set.
  if (frameBytes == 0 || srcWanted == 0 || outWanted == 0 || regionStart >= info.dataSize) {
    c.endOfSample = true;
    return c;
  }
  const uint64_t remaining = info.dataSize - regionStart;
  const uint64_t wantBytes = srcWanted * frameBytes;
  // Only the bytes left in the data chunk are read, so a region that runs past the end becomes a
  // short read.
  const uint64_t readBytes = std::min(wantBytes, remaining);
  if (RiffSeek(info.file, static_cast<int64_t>(info.dataOffset + regionStart), SEEK_SET) < 0) {
    c.result = kLoadFailed;
    studio.user.ShowMessage(kMsgCouldNotRead, kMsgLoadSample, Icon::Warning);
    return c;
  }

  std::vector<uint8_t> raw;
  uint64_t got = 0;
  bool wholeRegion = true;
  // Each piece is pumped and checked for cancellation before the next one. A piece that returns
  // fewer bytes than asked ends the loop and rules out the extra frame.
  while (got < readBytes) {
    const uint64_t piece = std::min<uint64_t>(kReadPiece, readBytes - got);
    raw.resize(got + piece);
    const int64_t n = RiffRead(info.file, raw.data() + got, static_cast<int64_t>(piece));
    if (n > 0) got += static_cast<uint64_t>(n);
    studio.user.PumpMessages();
    if (LoadCancelled(studio)) {
      c.result = kLoadCancelled;
      return c;
    }
    if (n < static_cast<int64_t>(piece)) {
      wholeRegion = false;
      break;
    }
  }
  raw.resize(got);
  const bool shortRead = got < wantBytes;
  // A short read is accepted only when it ends on a frame boundary; a partial frame is reported
  // and fails the load.
  if (shortRead && got % frameBytes != 0) {
    studio.user.ShowMessage(kMsgCouldNotRead, kMsgLoadSample, Icon::Warning);
    c.result = kLoadFailed;
    return c;
  }
  // The first frame of the next bar: the interpolation target of the last output frame.
  bool hasExtra = false;
  // The extra frame is read right where the loop stopped, and only after a complete region when
  // the data chunk holds another whole frame. If that read fails, the frame is dropped again.
  if (wholeRegion && !shortRead && regionStart + got + frameBytes <= info.dataSize) {
    raw.resize(got + frameBytes);
    hasExtra = RiffRead(info.file, raw.data() + got, frameBytes) == frameBytes;
    if (!hasExtra) raw.resize(got);
  }

  const uint64_t frames = got / frameBytes;
  const int channels = info.format.channels;
  // The sample count includes the extra frame's values, and 16-bit data is assembled little-endian
  // from byte pairs.
  std::vector<int16_t> samples(raw.size() / (info.format.bitsPerSample / 8u));
  if (info.format.bitsPerSample == 8) {
    WidenBytes(raw.data(), samples.data(), samples.size());
  } else {
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  // A short read shrinks the output in proportion, e.g. 300 of 1000 wanted source frames with 2000
  // wanted output frames give 600 output frames.
  c.frames = shortRead ? frames * outWanted / srcWanted : outWanted;
  c.frames = std::min(c.frames, outWanted);
  // srcWanted, not the number of frames read, is passed so the step keeps the full ratio; the
  // output count limits how much is written.
  ConvertSampleFrames(samples.data(), frames, channels, hasExtra, srcWanted, outWanted, out,
                      c.frames, gains, &studio.user);
  // The sample has ended when the read came up short or the region reaches exactly to the end of
  // the data.
  c.endOfSample = shortRead || regionStart + got >= info.dataSize;
  return c;
}

// Opens the track's sample file unless it is open already.
bool EnsureTrackFile(Studio& studio, int track) {
  WavFileInfo& info = Samples(studio).files[track];
  if (RiffIsOpen(info.file)) return true;
  const TrackRecord& r = studio.song.track(track);
  // The stored name is a fixed-size array, and strnlen stops at its size when no terminator is
  // present.
  std::string name(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  return OpenWavFile(studio, name, info, true, false, SongSampleFolder(studio)) == kWavOk;
}

// A slot for (track, variant): the one that held it before, else a free one.
int TakeSlot(Studio& studio, int track, int variant) {
  // Reloading the same (track, variant) frees and reuses its old slot. Otherwise the first free
  // slot other than the recorder slot is taken, and -1 means none is left.
  uint16_t index = FindSlot(studio, track, variant);
  if (index != kNoSlot) {
    FreeSlot(studio, index);
    return index;
  }
  SampleState& s = Samples(studio);
  for (int i = 0; i < kSampleSlots; ++i)
    if (s.slots[i].track == kFreeSlot && i != s.recorderSlot) return i;
  return -1;
}

// Completes a slot that holds one converted block: fades it in (at the sample's start) and out
// (at its end), or gives the buffer back when the read failed.
int FinishSingleBlock(Studio& studio, const TrackRecord& r, const Converted& c, bool sampleStart,
                      SampleBufferSlot& slot) {
  // On failure the buffer is released here, and the caller frees the slot.
  if (c.result != kLoadDone) {
    ReleaseSampleBuffer(studio, slot.buffer);
    return c.result;
  }
  // Nothing left to play: one page keeps the slot loaded.
  if (c.frames == 0 && !AllocateSampleBuffer(studio, slot.buffer, kPageBytes)) return kLoadNoMemory;
  // A zero-frame block was given one zeroed page just above, since AllocateSampleBuffer releases
  // the old buffer first. Both fades do nothing for fewer than two frames.
  if (sampleStart) FadeInHead16(slot.buffer.data.get(), c.frames, r.attack);
  if (c.endOfSample) FadeOutTail16(slot.buffer.data.get(), c.frames, r.release);
  slot.frames = static_cast<uint32_t>(c.frames);
  slot.blockFrames = slot.frames;
  slot.blockCount = 1;
  slot.endOfSample = c.endOfSample;
  return kLoadDone;
}

int LoadBar(Studio& studio, int track, int variant, SampleGains gains, SampleBufferSlot& slot) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  if (!EnsureTrackFile(studio, track)) return kLoadFailed;
  WavFileInfo& info = Samples(studio).files[track];
  // One bar of output frames; each stereo 16-bit frame takes four bytes of buffer.
  const uint64_t wanted = static_cast<uint64_t>(SamplesPerBar(song));
  const uint64_t src =
      SourceFrames(song, wanted, EffectiveTempo(song, track), info.format.samplesPerSec);
  info.startSkip = StartSkipBytes(song, track, info.format);
  if (!AllocateSampleBuffer(studio, slot.buffer, wanted * 4)) return kLoadNoMemory;
  // Variant n starts n - 1 bars of source into the region, e.g. variant 3 with 96000 source frames
  // of 4 bytes starts 768000 bytes after the skip. Only variant 1 fades in.
  const uint64_t startByte = uint64_t(variant - 1) * src * FrameBytes(info.format);
  Converted c = ReadAndConvert(studio, info, startByte, src, wanted, slot.buffer.data.get(), gains);
  return FinishSingleBlock(studio, r, c, variant == 1, slot);
}

int LoadPattern(Studio& studio, int track, SampleGains gains, SampleBufferSlot& slot) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  const auto used = UsedPitchRows(song, track);
  // highest ends as the last used row, or stays 12 when no row is used. wanted then scales the
  // note length by 2^((highest - 12) / 12), so a highest row of 24 doubles it and a highest row
  // below 12 shortens it.
  int highest = 12;
  for (int row = 0; row < kPitchRows; ++row)
    if (used[row]) highest = row;
  auto& map = Samples(studio).rowBlocks[track];
  // Every used row plays block 0, the single block loaded.
  for (int row = 0; row < kPitchRows; ++row) map[row] = used[row] ? 0 : kRowUnused;

  if (!EnsureTrackFile(studio, track)) return kLoadFailed;
  WavFileInfo& info = Samples(studio).files[track];
  // Long enough for the fastest transposition that the track's notes use.
  const uint64_t wanted =
      static_cast<uint64_t>(PatternNoteFrames(song, track) * std::pow(2.0, (highest - 12) / 12.0));
  const uint64_t src =
      SourceFrames(song, wanted, EffectiveTempo(song, track), info.format.samplesPerSec);
  info.startSkip = StartSkipBytes(song, track, info.format);
  if (!AllocateSampleBuffer(studio, slot.buffer, wanted * 4)) return kLoadNoMemory;
  Converted c = ReadAndConvert(studio, info, 0, src, wanted, slot.buffer.data.get(), gains);
  return FinishSingleBlock(studio, r, c, true, slot);
}

int LoadSet(Studio& studio, int track, SampleGains gains, SampleBufferSlot& slot) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  bool found = false;
  const std::string setPath = ResolveTrackFile(studio, track, found);
  PercussionSetRows rows;
  if (!found || !ReadPercussionSetFile(setPath, rows)) {
    studio.user.ShowMessage(setPath, kMsgErrorOpening, Icon::Warning);
    return kLoadFailed;
  }
  const auto used = UsedPitchRows(song, track);
  auto& map = Samples(studio).rowBlocks[track];
  // Used rows get consecutive block numbers, e.g. rows 3 and 12 used become blocks 0 and 1.
  int blocks = 0;
  for (int row = 0; row < kPitchRows; ++row)
    map[row] = used[row] ? static_cast<uint8_t>(blocks++) : kRowUnused;

  const uint64_t blockFrames = PatternNoteFrames(song, track);
  // The buffer is zero-filled, so a block whose row has no file, or whose file fails to open,
  // stays silent.
  if (!AllocateSampleBuffer(studio, slot.buffer, uint64_t(blocks) * blockFrames * 4))
    return kLoadNoMemory;
  const std::string songFolder = SongSampleFolder(studio);
  const std::vector<std::string> setFolder = {FolderOf(setPath)};
  for (int row = 0; row < kPitchRows; ++row) {
    if (map[row] == kRowUnused || rows[row].empty()) continue;  // a silent block
    WavFileInfo info;
    if (OpenWavFile(studio, rows[row], info, true, false, songFolder, setFolder) != kWavOk)
      continue;
    // With noteWindowFlag, each row shifts pitch by 10 tenths of a semitone per row away from row
    // 12, e.g. row 14 adds 20. EffectiveTempo lowers the tempo for that shift, so more source
    // frames are read.
    const int transpose = r.noteWindowFlag ? (row - 12) * 10 : 0;
    const uint64_t src = SourceFrames(song, blockFrames, EffectiveTempo(song, track, transpose),
                                      info.format.samplesPerSec);
    info.startSkip = StartSkipBytes(song, track, info.format);
    int16_t* block = slot.buffer.data.get() + size_t{map[row]} * blockFrames * 2;
    Converted c = ReadAndConvert(studio, info, 0, src, blockFrames, block, gains);
    // Only cancellation stops the loop and drops the whole buffer; other results leave the block
    // as converted.
    if (c.result == kLoadCancelled) {
      ReleaseSampleBuffer(studio, slot.buffer);
      return kLoadCancelled;
    }
    // Every block fades in, and it fades out only when its sample ended inside the block.
    FadeInHead16(block, c.frames, r.attack);
    if (c.endOfSample) FadeOutTail16(block, c.frames, r.release);
  }
  slot.blockFrames = static_cast<uint32_t>(blockFrames);
  slot.blockCount = static_cast<uint8_t>(blocks);
  slot.frames = static_cast<uint32_t>(blockFrames * blocks);
  slot.endOfSample = true;
  return kLoadDone;
}

}  // namespace

int32_t SamplesPerBar(const Song& song) {
  if (song.settings.tempo == 0) return 0;
  // Tempo is in tenths of a beat per minute, e.g. 44100 Hz at tempo 1200 gives 88200 frames, two
  // seconds. The 64-bit math keeps rate * 2400 from overflowing.
  return static_cast<int32_t>(int64_t{PlaybackRate(song.settings.frequency)} * 2400 /
                              song.settings.tempo);
}

double EffectiveTempo(const Song& song, int track, int extraPitch) {
  const TrackRecord& r = song.track(track);
  const uint16_t tempo = r.trackBpm ? r.trackBpm : song.settings.tempo;
  // Each 120 tenths of a semitone halves the tempo, e.g. pitch 120 at tempo 1200 gives 600.
  return tempo * std::pow(2.0, -(r.pitch + extraPitch) / 120.0);
}

uint64_t SourceFrames(const Song& song, uint64_t wanted, double effectiveTempo, uint32_t fileRate) {
  const double songTempo = song.settings.tempo;
  const double playRate = PlaybackRate(song.settings.frequency);
  // Written as !(x > 0) so that NaN also returns 0.
  if (!(effectiveTempo > 0)) return 0;
  // When the tempo and rate ratios match exactly, the output count is used as is.
  if (songTempo * fileRate == effectiveTempo * playRate) return wanted;
  // For example, 88200 wanted frames at unchanged tempo from a 22050 Hz file for 44100 Hz playback
  // need 44100 source frames. The result is truncated and capped at 10^12.
  const double frames = static_cast<double>(wanted) * (songTempo / effectiveTempo) *
                        (static_cast<double>(fileRate) / playRate);
  if (!(frames > 0)) return 0;
  return frames >= 1e12 ? uint64_t{1000000000000} : static_cast<uint64_t>(frames);
}

uint32_t StartSkipBytes(const Song& song, int track, const WavFormat& format) {
  const TrackRecord& r = song.track(track);
  const int64_t rate = format.samplesPerSec;
  int64_t skip = 0;
  // A negative delay in milliseconds skips rate * ms / 1000 frames. With a positive delay, skip is
  // still 0 at this point, so it stays 0.
  if (r.delay < 0) skip += rate * -r.delay / 1000;
  if (r.delay > 0) skip = std::max<int64_t>(0, skip - rate * r.delay / 1000);
  if (r.barCutoff) {
    const double tempo = EffectiveTempo(song, track);
    // barCutoff counts beats of 600 / tempo seconds each, e.g. 2 beats at 44100 Hz and tempo 1200
    // skip 44100 frames, which is 176400 bytes of 16-bit stereo. The byte count is capped at
    // UINT32_MAX.
    if (tempo > 0) skip += static_cast<int64_t>(std::min(rate * 600.0 * r.barCutoff / tempo, 1e12));
  }
  const int64_t bytes = skip * FrameBytes(format);
  return static_cast<uint32_t>(std::min<int64_t>(bytes, UINT32_MAX));
}

uint32_t PatternNoteFrames(const Song& song, int track) {
  const TrackRecord& r = song.track(track);
  const int32_t spb = SamplesPerBar(song);
  // Returns a whole bar in pattern mode without flags169, or for noteLength above 32. Otherwise
  // noteLength 0 counts as 1, e.g. 88200 / 4 = 22050.
  if ((r.patternMode && !r.flags169) || r.noteLength > 32) return static_cast<uint32_t>(spb);
  const int code = std::max<int>(r.noteLength, 1);
  return static_cast<uint32_t>(spb / code);
}

std::array<bool, kPitchRows> UsedPitchRows(const Song& song, int track) {
  std::array<bool, kPitchRows> used{};
  const bool patternOnly = song.track(track).patternMode != 0;
  // Every note bar is scanned, and in pattern mode only row 12 counts.
  for (int n = 0; n < kNoteBarsPerTrack; ++n)
    for (int row = 0; row < kPitchRows; ++row)
      if (song.noteBar(track, n).rows[row] && (!patternOnly || row == 12)) used[row] = true;
  return used;
}

int LoadSampleSlot(Studio& studio, int track, int variant, SampleGains gains, uint16_t* slotIndex) {
  if (track < 0 || track >= kMaxTracks || !IsAudioFileTrack(studio.song, track)) return kLoadFailed;
  const TrackRecord& r = studio.song.track(track);
  // Sets are never bar tracks, and every non-bar track loads variant 1.
  const bool barTrack = r.noteLength >= 33 && !r.isSet;
  if (!barTrack || variant < 1) variant = 1;
  // The variant must fit the uint16 slot field.
  if (variant > UINT16_MAX - 1) return kLoadFailed;
  // A zero bar length would make every buffer and block size zero.
  if (SamplesPerBar(studio.song) <= 0) return kLoadFailed;
  const int index = TakeSlot(studio, track, variant);
  if (index < 0) return kLoadNoMemory;
  SampleBufferSlot& slot = Samples(studio).slots[index];
  int result = r.isSet    ? LoadSet(studio, track, gains, slot)
               : barTrack ? LoadBar(studio, track, variant, gains, slot)
                          : LoadPattern(studio, track, gains, slot);
  // The slot is marked with track and variant only on success. A failed load frees it, so the
  // earlier load of the same (track, variant) that TakeSlot freed is gone as well.
  if (result != kLoadDone) {
    FreeSlot(studio, index);
    return result;
  }
  slot.track = static_cast<uint16_t>(track);
  slot.variant = static_cast<uint16_t>(variant);
  if (slotIndex) *slotIndex = static_cast<uint16_t>(index);
  return kLoadDone;
}

}  // namespace kv
