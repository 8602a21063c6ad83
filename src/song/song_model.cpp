/*
 * Keeps the per-track rules of the song model: clearing a track, telling its kind, and sizing the
 * in-use part of the bar grid. A kind change runs ChangeTrackKind, which may clear the track with
 * ResetTrack, and then SetUpTrackKind, which sets the new kind's defaults and may ask for a
 * sample. Editors and sample code are reached through the studio's hooks, each skipped when unset.
 */
#include "song/song_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "song/path_resolve.h"
#include "song/song_file.h"

namespace kv {

namespace {
constexpr size_t kPageBytes = 4096;
constexpr size_t kRowBytes = kGridStride * sizeof(uint16_t);  // 258
constexpr char kMagic[8] = {'O', 'R', 'N', '-', 'T', 'R', 'K', 0};
}  // namespace

uint32_t PlaybackRate(uint16_t frequencyCode) {
  switch (frequencyCode) {
    case 2:
      return 22050;
    case 3:
      return 44100;
    case 4:
      return 48000;
    default:
      return 11025;
  }
}

std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void ClearTrackEnvelope(Song& song, int track) {
  // A track's envelope rows are contiguous, so one fill from row 0 covers all of them.
  std::fill_n(song.envelopeRow(track, 0), kEnvelopeRows * kEnvelopeRowSteps, int8_t{-1});
}

void ClearTrackNoteBars(Song& song, int track) {
  for (int n = 0; n < kNoteBarsPerTrack; ++n) song.noteBar(track, n) = NoteBar{};
}

void ClearTrackCells(Song& song, int track) {
  for (int b = 0; b < song.barCount(); ++b) song.cell(b, track) = 0;
}

void ResetTrack(Studio& studio, int track) {
  CallHook(studio.hooks.closeTrackEditors, track);
  Song& song = studio.song;
  TrackRecord& r = song.track(track);
  // Zeroing clears every field, type and fileName included, before the non-zero defaults below.
  // effect 255 marks "none chosen", which SetUpTrackKind replaces with a first program or
  // controller.
  std::memset(&r, 0, sizeof r);
  r.volume = song.defaultChannelVolume;
  r.noteLength = 33;
  r.patternMode = 1;
  r.effect = 255;
  r.flags169 = 1;
  ClearTrackCells(song, track);
  ClearTrackNoteBars(song, track);
  ClearTrackEnvelope(song, track);
  r.sequenceLength = 1;
  r.multiplier = 1;
  song.sampleMissing[track] = 0;
}

bool IsTrackUsed(const Song& song, int track) {
  if (track < 0 || track >= kMaxTracks) return false;
  const TrackRecord& r = song.track(track);
  // Every track of another kind counts as used; an audio-file track counts only once it has a file
  // name.
  return r.type != kTypeAudioFile || r.fileName[0] != 0;
}

bool IsAudioFileTrack(const Song& song, int track) {
  if (track < 0 || track >= kMaxTracks) return false;
  const TrackRecord& r = song.track(track);
  return r.fileName[0] != 0 && r.type == kTypeAudioFile;
}

bool IsMidiTrack(const Song& song, int track) {
  return track >= 0 && track < kMaxTracks && song.track(track).type == kTypeMidi;
}

bool IsSourceTrack(const Song& song, int track) {
  return IsAudioFileTrack(song, track) || IsMidiTrack(song, track);
}

bool IsSection(const Song& song, int track) {
  // -1, the value OwnerOf gives for no owner, counts as a section.
  if (track == -1) return true;
  return track >= 0 && track < kMaxTracks && song.track(track).type == kTypeSection;
}

int OwnerOf(const Song& song, int track) {
  if (track >= kMaxTracks) track = kMaxTracks - 1;
  // The walk includes the track itself: with track 3 MIDI and track 4 effects, OwnerOf(5) is 3
  // when track 5 is neither a source nor a section.
  for (int i = track; i >= 0; --i)
    if (IsSourceTrack(song, i) || song.track(i).type == kTypeSection) return i;
  return -1;
}

int SetBarCount(Studio& studio, int bars, int updateScrollBar) {
  Song& song = studio.song;
  if (bars < 1 || bars > kMaxBars) return 0;
  // Whole pages plus one. For example, 2 bars take 516 bytes, giving 0 + 1 = 1 page, and 100 bars
  // take 25800 bytes, giving 6 + 1 = 7 pages (28672 bytes).
  size_t pages = static_cast<size_t>(bars) * kRowBytes / kPageBytes + 1;
  size_t committed = std::min(pages * kPageBytes, song.grid.size() * sizeof(uint16_t));
  int old = song.header.barCount;
  // Rows past the smaller of the two counts read as empty bars when the song grows again.
  size_t from = static_cast<size_t>(std::min(old, bars)) * kGridStride;
  // The larger of the new and previous committed sizes is used, so shrinking also zeroes the rows
  // it gives up; min(from, to) keeps the range from being reversed.
  size_t to = std::max(committed, song.committedBytes) / sizeof(uint16_t);
  std::fill(song.grid.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
            song.grid.begin() + static_cast<std::ptrdiff_t>(to), uint16_t{0});
  song.committedBytes = committed;
  song.header.barCount = static_cast<uint16_t>(bars);
  if (updateScrollBar == 1) {
    // The first visible bar is kept at most `bars`; any other updateScrollBar value leaves the
    // view alone.
    song.firstVisibleBar = std::min(song.firstVisibleBar, bars);
    CallHook(studio.hooks.repaintTrack, -1);
  }
  return 1;
}

int UsedBarCount(const Song& song) {
  // Scans from the last bar down; a song with no filled cell counts as 1 bar.
  for (int b = song.barCount() - 1; b >= 0; --b)
    for (int t = 0; t < kMaxTracks; ++t)
      if (song.cell(b, t) != 0) return b + 1;
  return 1;
}

bool SetTrackFileName(Studio& studio, int track, const std::string& path) {
  TrackRecord& r = studio.song.track(track);
  // The >= test leaves room for a terminating zero, and the memset clears what a longer previous
  // name left behind.
  if (path.size() >= sizeof r.fileName) {
    studio.user.ShowMessage("The path of " + FileNamePart(path) +
                                " is too long to be stored in a song (at most 127 "
                                "characters).\n\nMove the file to a folder with a shorter path.",
                            studio.appTitle, Icon::Warning);
    return false;
  }
  std::memset(r.fileName, 0, sizeof r.fileName);
  std::memcpy(r.fileName, path.data(), path.size());
  return true;
}

bool IsSetFileName(const char* name) {
  size_t n = strnlen(name, sizeof(TrackRecord::fileName));
  if (n < 3) return false;
  const char* e = name + n - 3;
  // OR with 0x20 folds only upper-case letters here, so "KIT.SET" matches; no dot is required
  // before the three letters.
  return (e[0] | 0x20) == 's' && (e[1] | 0x20) == 'e' && (e[2] | 0x20) == 't';
}

namespace {

bool TrackHoldsData(const Song& song, int track) {
  const TrackRecord& r = song.track(track);
  // A sequence longer than 1 counts as data. So does the first envelope row of an effects track,
  // the first note bar of any other kind, or any filled grid cell.
  if (r.sequenceLength > 1) return true;
  if (r.type == kTypeEffects) {
    const int8_t* row = song.envelopeRow(track, 0);
    for (int s = 0; s < kEnvelopeRowSteps; ++s)
      if (row[s] != -1) return true;
  } else {
    for (uint32_t row : song.noteBar(track, 0).rows)
      if (row != 0) return true;
  }
  for (int b = 0; b < song.barCount(); ++b)
    if (song.cell(b, track) != 0) return true;
  return false;
}

}  // namespace

void ChangeTrackKind(Studio& studio, int track, int newKind) {
  Song& song = studio.song;
  int old = song.track(track).type;
  if (old == newKind && old != kTypeAudioFile) return;
  // Only when either kind number is above 1 is the track reset, after asking if it holds data; a
  // No leaves everything unchanged. Between kinds 0 and 1 the record is kept for SetUpTrackKind to
  // carry over.
  if (old > 1 || newKind > 1) {
    if (TrackHoldsData(song, track)) {
      char text[64];
      std::snprintf(text, sizeof text, "Clear existing information for track %d ?", track + 1);
      if (studio.user.ShowMessage(text, studio.appTitle, Icon::Question, Buttons::YesNo) ==
          kAnswerNo)
        return;
    }
    ResetTrack(studio, track);
    CallHook(studio.hooks.repaintTrack, track);
  }
  // ResetTrack zeroed the type, so the new kind is stored after it.
  song.track(track).type = static_cast<uint8_t>(newKind);
  SetUpTrackKind(studio, track, old);
  CallHook(studio.hooks.repaintTrack, track);
}

void SetUpTrackKind(Studio& studio, int track, int old) {
  Song& song = studio.song;
  TrackRecord& r = song.track(track);
  switch (r.type) {
    case kTypeAudioFile: {
      ClearTrackEnvelope(song, track);
      // The dialog is skipped only when a track coming from MIDI still holds a file name, so
      // switching back keeps its sample.
      if (!(r.fileName[0] != 0 && old == kTypeMidi)) {
        FileDialogRequest request;
        request.kind = kSampleFileDialog;
        request.track = track;
        // The dialog opens where the current file is, wherever its name was found.
        const std::string current = FindTrackSample(studio, track);
        request.initialFile = current.empty() ? std::string(r.fileName) : current;
        std::string path;
        if (studio.user.ShowFileDialog(request, path)) SetTrackFileName(studio, track, path);
      }
      // When there is still no name (dialog cancelled or path refused), a former MIDI track
      // reverts to MIDI and any other is reset.
      if (r.fileName[0] == 0) {
        if (old == kTypeMidi)
          r.type = kTypeMidi;
        else
          ResetTrack(studio, track);
        return;
      }
      r.volume = song.defaultChannelVolume;
      // Pitch from MIDI is scaled by 10, so 3 becomes 30; otherwise it starts at 0.
      r.pitch = old == kTypeMidi ? static_cast<int16_t>(r.pitch * 10) : 0;
      r.active = 1;
      r.isSet = IsSetFileName(r.fileName) ? 1 : 0;
      if (r.isSet) {
        r.patternMode = 0;
        // ResetTrack's note length of 33 becomes 16 here.
        if (r.noteLength > 32) r.noteLength = 16;
      } else {
        CallHook(studio.hooks.measureTrackSample, false, track);
      }
      r.multiplier = 1;
      r.flags169 = 1;
      break;
    }
    case kTypeMidi:
      ClearTrackEnvelope(song, track);
      // Back from audio the pitch is divided by 10, rounding positive values to nearest: 34 gives
      // 3, 35 gives 4.
      r.pitch = old == kTypeAudioFile ? static_cast<int16_t>((r.pitch + 5) / 10) : 0;
      r.barCutoff = 0;
      r.volume = 127;
      if (r.effect == 255)
        r.effect = CallHook(studio.hooks.firstProgram, uint8_t{255}, +r.midiChannel);
      r.active = 1;
      r.rawLength = 0;
      CallHook(studio.hooks.trackBecameMidi, track);
      break;
    case kTypeEffects: {
      ClearTrackNoteBars(song, track);
      r.flags169 = 0;
      r.volume = 127;
      r.patternMode = 0;
      r.threeFourMode = 0;
      r.barCutoff = 0;
      // The owner always lies above, since an effects track is neither source nor section. A MIDI
      // owner's channel picks the first controller, while any other owner gives the first audio
      // effect.
      int owner = OwnerOf(song, track);
      if (IsMidiTrack(song, owner)) {
        if (r.effect == 255)
          r.effect = CallHook(studio.hooks.firstController, uint8_t{kFirstAudioEffect},
                              +song.track(owner).midiChannel);
      } else {
        r.effect = kFirstAudioEffect;
      }
      r.noteLength = 33;
      r.delay = 32;
      r.active = 1;
      r.crossDelay = 0;
      ClearTrackCells(song, track);
      break;
    }
    case kTypeSection:
      r.active = 0;
      break;
    case kTypeAudioChannel:
      r.active = 1;
      break;
    case kTypeCutoff:
      r.active = 1;
      r.noteLength = 8;
      r.patternMode = 1;
      r.effect = 2;
      break;
    default:
      break;
  }
}

std::string FindTrackSample(Studio& studio, int track) {
  if (track < 0 || track >= kMaxTracks) return "";
  if (studio.hooks.findTrackSample) return studio.hooks.findTrackSample(track);
  const TrackRecord& r = studio.song.track(track);
  const std::string name(r.fileName, strnlen(r.fileName, sizeof r.fileName));
  // An untitled song's path has no separator, so the folder is empty; only absolute names and
  // names relative to the working directory are then found.
  return name.empty() ? "" : ResolveStoredPath(name, FolderOf(studio.song.path));
}

void SetDefaultSongSettings(const SongDefaults& d, SongSettings& settings) {
  // Truncated and not clamped to the tempo range here: 120.57 BPM gives 1205.
  settings.tempo = static_cast<uint16_t>(std::trunc(d.bpm * 10));
  settings.frequency = d.frequency;
  settings.masterVolume = d.masterVolume;
  settings.baseNote = d.baseNote;
  settings.keyType = d.keyType;
}

int NewSong(Studio& studio, int mode) {
  // Abandoned when the prompt is cancelled or its save dialog is cancelled.
  if (mode == 0 && AskToSave(studio, true)) return 0;
  CallHook(studio.hooks.readSongDefaults, mode);
  Song& song = studio.song;
  const SongDefaults& d = studio.defaults;
  song.defaultChannelVolume = d.channelVolume;
  song.header.headerSize = sizeof(SongHeader);
  std::memcpy(song.header.magic, kMagic, sizeof kMagic);
  song.header.reserved[0] = 0;
  song.header.trackCount = kMaxTracks;
  song.header.version = kSongVersion;
  // With barCount 1, SetBarCount(2) zeroes every row from row 1 up to the larger committed size,
  // clearing rows the previous song used.
  song.header.barCount = 1;
  song.settings.settingsSize = sizeof(SongSettings);
  SetDefaultSongSettings(d, song.settings);
  song.settings.loopStartBar = song.settings.loopEndBar = song.settings.loopTracksOnly = 0;
  song.path = kUntitledSong;
  song.title = kUntitledSong;
  if (!SetBarCount(studio, 2, 1))
    studio.user.ShowMessage("Not Enough Memory for more bars!", "Out of Memory", Icon::Stop);
  // Run after the bar count is 2, so ClearTrackCells also clears row 0.
  for (int t = 0; t < kMaxTracks; ++t) ResetTrack(studio, t);
  song.trackSelected.fill(0);
  song.firstSelectedBar = song.lastSelectedBar = -1;
  song.firstVisibleBar = song.firstVisibleTrack = 0;
  CallHook(studio.hooks.resetView);
  song.modified = false;
  CallHook(studio.hooks.updateCaption);
  return 1;
}

}  // namespace kv
