// Reads song and loop editor files of every version into the one open song.
#include "song/song_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "song/path_resolve.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/song_upgrade.h"

namespace kv {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'N', '-', 'T', 'R', 'K', 0};
constexpr size_t kEnvelopeBytes = kEnvelopeRows * kEnvelopeRowSteps;   // 512 per track
constexpr size_t kNoteBarBytes = kNoteBarsPerTrack * sizeof(NoteBar);  // 1600 per track

// Sequential reads of an untrusted file. A short read keeps the bytes that did arrive and
// leaves the rest of the destination as it was.
struct SongSource {
  std::FILE* file;
  size_t Read(void* to, size_t size) { return size ? std::fread(to, 1, size, file) : 0; }
  void Skip(size_t size) {
    uint8_t scratch[512];
    while (size > 0) {
      size_t part = std::min(size, sizeof scratch);
      if (Read(scratch, part) < part) return;
      size -= part;
    }
  }
};

// Takes the settings a load keeps from the file. Values the studio cannot set are brought into
// its range as the configuration's are (a tempo outside 60..480 beats per minute to the nearer
// end, a master level above 255 to 255, other codes out of range to the defaults), so that no
// field of the file can size a bar beyond what the studio itself would make.
void TakeSongSettings(const SongSettings& file, const SongDefaults& d, SongSettings& to) {
  to.tempo = std::clamp<uint16_t>(file.tempo, kLowestTempo, kHighestTempo);
  to.frequency = file.frequency <= 4 ? file.frequency : d.frequency;
  to.masterVolume = std::min<uint16_t>(file.masterVolume, 255);
  to.baseNote = file.baseNote <= 11 ? file.baseNote : d.baseNote;
  to.keyType = file.keyType <= 2 ? file.keyType : d.keyType;
}

void ShowNotASong(Studio& studio, const std::string& name) {
  studio.user.ShowMessage("Can't load " + name + " as it's not recognised as a valid song.",
                          "Open Song File", Icon::Information);
}

// Songs before version 110 held 16 steps per bar in the top half of each row word; step k
// becomes step 2k of the 32-step layout.
uint32_t WidenOldSteps(uint32_t old) {
  uint32_t word = 0;
  for (int k = 0; k < 16; ++k)
    if (old & (1u << (31 - k))) word |= 1u << (31 - 2 * k);
  return word;
}

void ReadOldNoteBars(SongSource& in, Song& song, int trackCount,
                     const std::array<bool, kMaxTracks>& present) {
  for (int t = 0; t < trackCount; ++t) {
    uint32_t rows[kPitchRows] = {};
    size_t words = in.Read(rows, sizeof rows) / sizeof(uint32_t);
    // Absent slots carry a record too; a track that is not used keeps its reset note bars.
    if (!present[t]) continue;
    NoteBar& bar = song.noteBar(t, 0);
    for (size_t r = 0; r < words; ++r) bar.rows[r] = WidenOldSteps(rows[r]);
    for (int n = 1; n < kNoteBarsPerTrack; ++n) song.noteBar(t, n) = NoteBar{};
  }
  for (TrackRecord& r : song.tracks) {
    if (r.delay > 0) r.delay = static_cast<int16_t>(-r.delay);
    r.sequenceLength = 0;
    std::memset(r.reserved197, 0, sizeof r.reserved197);
  }
}

void ReadNoteBars(SongSource& in, Song& song, int version, int trackCount,
                  const std::array<bool, kMaxTracks>& present) {
  if (version < 110) return ReadOldNoteBars(in, song, trackCount, present);
  for (int t = 0; t < kMaxTracks; ++t)
    if (present[t]) in.Read(&song.noteBar(t, 0), kNoteBarBytes);
}

void ReadEnvelopes(SongSource& in, Song& song, int version, int trackCount,
                   const std::array<bool, kMaxTracks>& present) {
  for (int t = 0; t < trackCount; ++t) ClearTrackEnvelope(song, t);
  if (version < 111) return;
  // Versions 111..201 kept one or two more blocks of rows per track that are no longer used.
  size_t unused = version <= 200 ? kEnvelopeBytes : version == 201 ? 2 * kEnvelopeBytes : 0;
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!present[t]) continue;
    in.Read(song.envelopeRow(t, 0), kEnvelopeBytes);
    in.Skip(unused);
  }
}

void ReadCells(SongSource& in, Song& song, int version, int trackCount,
               const std::array<bool, kMaxTracks>& present) {
  const int bars = song.barCount();
  if (version < 203) {
    // Bar by bar, each row holding every slot of the file plus one unused cell.
    const size_t rowBytes = (static_cast<size_t>(trackCount) + 1) * sizeof(uint16_t);
    for (int b = 0; b < bars; ++b)
      if (in.Read(&song.cell(b, 0), rowBytes) < rowBytes) return;
    return;
  }
  std::vector<uint16_t> column(static_cast<size_t>(bars));
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!present[t]) {
      ClearTrackCells(song, t);
      continue;
    }
    size_t got = in.Read(column.data(), column.size() * sizeof(uint16_t)) / sizeof(uint16_t);
    for (size_t b = 0; b < got; ++b) song.cell(static_cast<int>(b), t) = column[b];
  }
}

// The number of note bars (or envelope rows) a track's data reaches, as the editors keep it.
void RecountSequence(Song& song, int t) {
  TrackRecord& r = song.track(t);
  if (r.type == kTypeSection || r.type == kTypeAudioChannel) return;
  int highest = -1;
  if (r.type == kTypeEffects) {
    const int steps = (r.threeFourMode || r.use96ths) ? 24 : 32;
    for (int row = 0; row < kEnvelopeRows; ++row)
      for (int s = 0; s < steps; ++s)
        if (int v = song.envelopeRow(t, row)[s]; v >= 0 || v == -2) highest = row;
  } else {
    for (int n = 0; n < kNoteBarsPerTrack; ++n)
      for (uint32_t row : song.noteBar(t, n).rows)
        if (row != 0) highest = n;
  }
  int length = highest + 1;
  if (highest >= 0 && r.noteLength == 1) length = std::min(length + r.multiplier - 1, 16);
  r.sequenceLength = static_cast<uint8_t>(highest < 0 ? 1 : length);
}

// Finds every audio-file track's sample and (with `measure`) measures it. A track whose file is
// missing or unreadable stays as stored, marked missing (silent); the missing files are named in
// one message.
void CheckSamples(Studio& studio, bool measure) {
  Song& song = studio.song;
  std::string missing;
  song.sampleMissing.fill(0);
  // Without the sample side (tools that read songs only) the files are not looked for.
  const bool look = static_cast<bool>(studio.hooks.findTrackSample);
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsAudioFileTrack(song, t)) continue;
    TrackRecord& r = song.track(t);
    if (look && FindTrackSample(studio, t).empty()) {
      song.sampleMissing[t] = 1;
      missing += (missing.empty() ? "" : ", ") +
                 AbsoluteStoredName(std::string(r.fileName), FolderOf(song.path));
      continue;
    }
    if (!measure) continue;
    r.isSet = IsSetFileName(r.fileName) ? 1 : 0;
    if (r.isSet) {
      CallHook(studio.hooks.loadPercussionSet, true, t);
    } else {
      const TrackRecord stored = r;
      if (!CallHook(studio.hooks.measureTrackSample, true, t)) {
        r = stored;  // the song is not changed until the user saves it
        song.sampleMissing[t] = 1;
      }
    }
  }
  if (!missing.empty())
    studio.user.ShowMessage(std::string(kMsgSamplesNotFound) + missing, "Open Song File",
                            Icon::Warning);
}

// Versions before 207 had no spare bar after the song and played some tracks differently.
void UpgradeBarsAndPlayModes(Studio& studio, int trackCount) {
  Song& song = studio.song;
  SetBarCount(studio, song.barCount() + 1, 1);
  for (int t = 0; t < trackCount; ++t) {
    TrackRecord& r = song.track(t);
    if (r.noteLength >= 33) continue;
    if (r.patternMode)
      r.flags169 = 1;
    else
      RecountSequence(song, t);
  }
}

void SelectLoopBars(Studio& studio) {
  Song& song = studio.song;
  const int last = song.barCount() - 1;
  song.firstSelectedBar = std::min(song.settings.loopStartBar - 1, last);
  song.lastSelectedBar = std::clamp(song.settings.loopEndBar - 1, song.firstSelectedBar, last);
  song.firstVisibleBar = std::max(song.firstSelectedBar - 1, 0);
  CallHook(studio.hooks.repaintTrack, -1);
}

}  // namespace

int LoadSongFromStream(Studio& studio, const std::string& path, std::FILE* file) {
  Song& song = studio.song;
  SongSource in{file};
  const std::string name = FileNamePart(path);

  SongHeader header{};
  size_t got = in.Read(&header, sizeof header);
  if (got == 0) {
    // An empty file becomes a new song that takes the file's name (unless the user kept the
    // current song when asked to save it).
    if (!NewSong(studio, 0)) return 0;
    song.path = path;
    song.title = name;
    CallHook(studio.hooks.updateCaption);
    return 0;
  }
  if (got < sizeof header || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) {
    ShowNotASong(studio, name);
    return 0;
  }
  if (header.version > kSongVersion) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Can't load %s as it's not recognised as a valid song (incorrect version). A "
                  "more recent version of Korvella is required to open this song.\n[Error code "
                  "%u/%u]",
                  name.c_str(), unsigned{kSongVersion}, unsigned{header.version});
    studio.user.ShowMessage(text, "Open Song File", Icon::Information);
    return 0;
  }
  // More slots than the table holds cannot come from this program.
  if (header.trackCount > kMaxTracks) {
    ShowNotASong(studio, name);
    return 0;
  }
  if (!SetBarCount(studio, header.barCount, 1)) {
    studio.user.ShowMessage("Can't load " + name + " (Not enough memory)", "Load Song File",
                            Icon::Stop);
    return 0;
  }

  // From here on the song is replaced.
  const int version = header.version;
  const int trackCount = header.trackCount;
  song.path = path;
  song.title = name;
  song.header = header;

  // Settings the file does not reach are those of a new song.
  SongSettings settings = song.settings;
  SetDefaultSongSettings(studio.defaults, settings);
  in.Read(&settings, sizeof settings);
  TakeSongSettings(settings, studio.defaults, song.settings);
  const bool loopTracksOnly = studio.isLoopEditor && settings.loopTracksOnly != 0;
  if (studio.isLoopEditor) {
    song.settings.loopStartBar = settings.loopStartBar;
    song.settings.loopEndBar = settings.loopEndBar;
    if (loopTracksOnly) song.selectedTracksMode = true;
  }

  uint8_t presence[kMaxTracks] = {};
  in.Read(presence, static_cast<size_t>(trackCount));
  std::array<bool, kMaxTracks> present{};
  for (int t = 0; t < kMaxTracks; ++t) {
    song.trackSelected[t] = 0;
    present[t] = t < trackCount && presence[t] != 0;
    // Every track starts empty, so that a file cut short gives part of its own song and
    // nothing of the one open before.
    ResetTrack(studio, t);
    if (!present[t]) continue;
    TrackRecord& r = song.track(t);
    in.Read(&r, sizeof r);
    r.fileName[sizeof r.fileName - 1] = 0;  // every reader of the name relies on its end
    if (loopTracksOnly && r.loopSelected != 0) {
      song.trackSelected[t] = 1;
      r.loopSelected = 0;
    }
  }

  ReadNoteBars(in, song, version, trackCount, present);
  ReadEnvelopes(in, song, version, trackCount, present);
  ReadCells(in, song, version, trackCount, present);
  UpgradeTracks(studio, version, FolderOf(path));

  CheckSamples(studio, studio.measureSamplesOnLoad);

  song.firstVisibleBar = 0;
  song.firstVisibleTrack = 0;
  for (int t = 0; t < kMaxTracks; ++t) FoldLegacyPattern(song, t);
  if (version < 207) UpgradeBarsAndPlayModes(studio, trackCount);
  CallHook(studio.hooks.repaintTrack, -1);

  const char last = path.empty() ? 0 : path.back();
  if ((last == 'l' || last == 'L') && !studio.isLoopEditor) {
    // A loop editor file opened as a song must not be overwritten by Save.
    song.path = kUntitledSong;
    song.title = kUntitledSong;
    CallHook(studio.hooks.updateCaption);
  } else {
    CallHook(studio.hooks.updateCaption);
    if (!studio.isLoopEditor && !studio.isPreview) CallHook(studio.hooks.addRecentSong, path);
  }
  song.header.version = kSongVersion;
  song.header.trackCount = kMaxTracks;
  song.modified = false;
  CallHook(studio.hooks.addRecentDocument, path);

  if (studio.isLoopEditor && song.settings.loopStartBar > 0 && song.settings.loopEndBar > 0)
    SelectLoopBars(studio);
  return 1;
}

int LoadSong(Studio& studio, const std::string& path) {
  CallHook(studio.hooks.closeTrackEditors, -1);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    studio.user.ShowMessage(path, "Error Opening Song File", Icon::Information);
    NewSong(studio, 0);
    return 0;
  }
  int loaded = LoadSongFromStream(studio, path, file);
  std::fclose(file);
  return loaded;
}

}  // namespace kv
