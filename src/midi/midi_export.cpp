/*
 * Writes a standard MIDI file into a byte vector. The file has a header, a tempo track, and then
 * one chunk per exported MIDI track. For each track, the playback scheduler functions queue notes
 * and controllers into a private MidiOutState marked as exporting. Its slots act as a sorting
 * buffer: after each bar they are drained in due-time order and written with delta times. The
 * channels' last-sent controller state in MidiState is cleared before each track and after the
 * export, so every track starts fresh and playback resends afterwards. ExportMidiFileCommand asks
 * for a path and calls ExportMidiFile, which calls BuildMidiFile.
 */
#include "midi/midi_export.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "midi/midi_events.h"
#include "midi/midi_lists.h"
#include "midi/midi_scheduler.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"

namespace kv {

namespace {

// A track effect of this value means no program change is written for it.
constexpr uint8_t kNoProgram = 0xFF;

void Put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

// Most significant byte first. Example: value 6 in 4 bytes gives 00 00 00 06.
void PutBe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters, the width of a chunk tag.
void PutText(std::vector<uint8_t>& out, const char* text) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

// A delta time as a variable-length number of at most four bytes.
void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
  // Clamped to 28 bits so four 7-bit groups always suffice. Example: 200 gives low group 0x48 and
  // high group 0x01, which are written as 0x81 0x48, the continuation bit on every byte but the
  // last.
  value = std::min<uint32_t>(value, 0x0FFFFFFF);
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

// The channels start each track as if nothing had been sent on them.
void ClearChannels(MidiState& midi) {
  // kNoValue makes the scheduler treat every controller as unsent, so it writes them again on the
  // next track.
  for (MidiChannelSettings& ch : midi.channels) {
    ch.lastController.fill(kNoValue);
    ch.controllersSent = 0;
    ch.ownerTrack = kNoOwner;
  }
}

// Writes the queued slots due before `limit` (stored due time, that is time + 1; 0 = all) in
// due-time order, slots of one time in slot order, and frees them.
void WriteDueSlots(MidiOutState& out, uint32_t limit, std::vector<uint8_t>& bytes,
                   uint32_t& lastTime) {
  // Each round picks the lowest stored due time, the lowest slot index on ties, writes it and
  // frees it. The loop ends once nothing below the limit remains.
  for (;;) {
    int next = -1;
    uint32_t nextDue = 0;
    for (int i = 0; i < kEventSlots; ++i) {
      const EventSlot& s = out.eventSlots[i];
      const uint32_t due = s.dueTime.load(std::memory_order_relaxed);
      if (due == 0 || due == kSlotSent || s.count.load(std::memory_order_relaxed) == 0) continue;
      // Slots at or beyond the limit stay queued for a later call.
      if (limit != 0 && due >= limit) continue;
      if (next < 0 || due < nextDue) next = i, nextDue = due;
    }
    if (next < 0) return;
    EventSlot& s = out.eventSlots[next];
    const uint32_t time = nextDue - 1;
    const uint32_t count = s.count.load(std::memory_order_relaxed);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t message = s.messages[k].load(std::memory_order_relaxed);
      if (message == 0) continue;
      // A note-off moved before a note that is already written goes out with it.
      PutVarLen(bytes, time > lastTime ? time - lastTime : 0);
      lastTime = std::max(lastTime, time);
      const uint8_t status = static_cast<uint8_t>(message);
      Put(bytes, {status, static_cast<uint8_t>(message >> 8)});
      // The mask matches 0xC0 and 0xD0, program change and channel pressure, which carry a single
      // data byte.
      if ((status & 0xE0) != 0xC0) bytes.push_back(static_cast<uint8_t>(message >> 16));
    }
    s.count.store(0, std::memory_order_relaxed);
    s.dueTime.store(0, std::memory_order_relaxed);
  }
}

// Writes one MTrk chunk. The 4-byte length is written as a placeholder and patched at the end,
// once the chunk's size is known.
void WriteTrackChunk(Studio& studio, MidiOutState& out, int track, int firstBar, int lastBar,
                     std::vector<uint8_t>& bytes) {
  const Song& song = studio.song;
  MidiState& midi = MidiOf(studio);
  const TrackRecord& r = song.track(track);
  const int channel = r.midiChannel & 15;
  ClearEventSlots(out);
  ClearChannels(midi);

  const size_t start = bytes.size();
  PutText(bytes, "MTrk");
  PutBe(bytes, 4, 4);
  // Channel prefix meta event, so the following meta events belong to this channel.
  Put(bytes, {0x00, 0xFF, 0x20, 0x01, static_cast<uint8_t>(channel)});
  if (r.effect != kNoProgram) {
    // Cut to 127 characters, so the length fits the single byte written before the name.
    const std::string name = ProgramName(studio, channel, r.effect).substr(0, 127);
    Put(bytes, {0x00, 0xFF, 0x03, static_cast<uint8_t>(name.size())});
    for (char c : name) bytes.push_back(static_cast<uint8_t>(c));
    // Program change for time 0, packed as status | program << 8.
    QueueEvent(out, static_cast<uint32_t>(0xC0 + channel + (r.effect << 8)), 0);
    // The track's program sounds on the channel: its volume and pan are the defaults.
    midi.channels[channel].ownerTrack = static_cast<uint16_t>(track);
  }

  uint32_t lastTime = 0;
  for (int b = firstBar; b <= lastBar; ++b) {
    // Read as signed. Cells of 0 or below schedule nothing.
    const int cell = static_cast<int16_t>(CellAt(song, track, b));
    if (cell <= 0) continue;
    const int rel = b - firstBar;
    ScheduleChannelControllers(studio, out, channel, b, rel);
    // With a note length of 33 or more, no note bar is read: only a cell of 1 schedules a single
    // note at row offset 0 and step 0.
    if (r.noteLength >= 33) {
      if (cell == 1) ScheduleNote(studio, out, track, rel, 0, 0, true, 1, b);
    } else if (cell <= kNoteBarsPerTrack) {
      const int steps = StepsPerBar(song, track);
      const NoteBar& bar = song.noteBar(track, cell - 1);
      for (int row = 0; row < kPitchRows; ++row)
        for (int s = 0; s < steps; ++s)
          if (bar.rows[row] & (1u << (31 - s)))
            ScheduleNote(studio, out, track, rel, row - 12, s, true, cell - 1, b);
    }
    // After each bar, everything due before that bar's end is written and freed, so the slots stay
    // available for later bars.
    WriteDueSlots(out, static_cast<uint32_t>((rel + 1) * kTicksPerBarExport), bytes, lastTime);
  }
  // A limit of 0 drains the rest, such as note-offs that fall after the last bar.
  WriteDueSlots(out, 0, bytes, lastTime);
  Put(bytes, {0x00, 0xFF, 0x2F, 0x00});
  // The chunk length excludes its own 8-byte tag and length field.
  const uint32_t length = static_cast<uint32_t>(bytes.size() - start - 8);
  for (int i = 0; i < 4; ++i) bytes[start + 4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
}

}  // namespace

bool IsExportedMidiTrack(const Song& song, int track) {
  const TrackRecord& r = song.track(track);
  // In selected-tracks mode only selected tracks count; otherwise every active MIDI track does.
  return r.type == kTypeMidi && r.active && (!song.selectedTracksMode || song.trackSelected[track]);
}

int CountExportedMidiTracks(const Song& song) {
  int n = 0;
  for (int t = 0; t < kMaxTracks; ++t) n += IsExportedMidiTrack(song, t) ? 1 : 0;
  return n;
}

std::vector<uint8_t> BuildMidiFile(Studio& studio, int firstBar, int lastBar) {
  const Song& song = studio.song;
  std::vector<uint8_t> bytes;
  PutText(bytes, "MThd");
  PutBe(bytes, 6, 4);
  PutBe(bytes, 1, 2);
  // One more chunk than exported tracks, for the tempo track.
  PutBe(bytes, static_cast<uint32_t>(CountExportedMidiTracks(song) + 1), 2);
  PutBe(bytes, kMidiFileDivision, 2);
  PutText(bytes, "MTrk");
  // 11 bytes: the 7-byte tempo meta event and the 4-byte end-of-track event.
  PutBe(bytes, 11, 4);
  Put(bytes, {0x00, 0xFF, 0x51, 0x03});
  // The tempo is in tenths of BPM. Example: 1200 (120.0 BPM) gives 600000000 / 1200 = 500000
  // microseconds per quarter note. A tempo of 0 falls back to 500000.
  PutBe(bytes, song.settings.tempo ? 600000000u / song.settings.tempo : 500000u, 3);
  Put(bytes, {0x00, 0xFF, 0x2F, 0x00});

  auto out = std::make_unique<MidiOutState>();
  out->exporting = true;
  out->sampleRate = static_cast<int>(PlaybackRate(song.settings.frequency));
  // Echo intervals are worked out from the song's bar length in frames.
  out->framesPerBar =
      song.settings.tempo ? int64_t{out->sampleRate} * 2400 / song.settings.tempo : 0;
  for (int t = 0; t < kMaxTracks; ++t)
    if (IsExportedMidiTrack(song, t)) WriteTrackChunk(studio, *out, t, firstBar, lastBar, bytes);
  // Leaves the channels as if nothing had been sent, so playback sends its controllers again.
  ClearChannels(MidiOf(studio));
  return bytes;
}

int ExportMidiFile(Studio& studio, const std::string& path, int firstBar, int lastBar) {
  if (CountExportedMidiTracks(studio.song) == 0) {
    studio.user.ShowMessage(kMsgMidiNoData, kMidiSaveTitle, Icon::Warning);
    return 0;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    studio.user.ShowMessage("error opening file", kMidiSaveErrorTitle, Icon::Warning);
    return 0;
  }
  const std::vector<uint8_t> bytes = BuildMidiFile(studio, firstBar, lastBar);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return 1;
}

int ExportMidiFileCommand(Studio& studio) {
  const Song& song = studio.song;
  if (CountExportedMidiTracks(song) == 0) {
    studio.user.ShowMessage(kMsgMidiNoData, kMidiSaveTitle, Icon::Warning);
    return 0;
  }
  // Without a valid bar selection nothing happens and no message is shown.
  if (song.firstSelectedBar < 0 || song.lastSelectedBar < song.firstSelectedBar) return 0;
  FileDialogRequest request;
  request.kind = kSaveMidiFileDialog;
  request.save = true;
  std::string path;
  if (!studio.user.ShowFileDialog(request, path)) return 0;
  return ExportMidiFile(studio, path, song.firstSelectedBar, song.lastSelectedBar);
}

}  // namespace kv
