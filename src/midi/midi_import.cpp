/*
 * Maps parsed file data onto a song, setting the tempo, key and bar count first. For each of the
 * 16 channels, a ChannelMapper then walks that channel's events through every chunk in file order.
 * It builds MIDI tracks in blocks of up to 16 bars, each followed when room allows by three
 * note-effects tracks for velocity, length and offset, with one effects track per controller in
 * use. When a block ends, FinishBlock sets the note length, folds repeating bars into a shorter
 * sequence, places the cells, and may hand the block to an earlier identical track instead. A
 * second pass places notes that no track could reach, on a track transposed by two octaves.
 * Finally pattern mode and drum programs are applied.
 */
#include "midi/midi_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "audio/effect_codes.h"
#include "midi/midi_scheduler.h"
#include "sequences/sequence_store.h"
#include "song/song_file.h"
#include "song/song_hooks.h"
#include "song/song_model.h"

namespace kv {

namespace {

constexpr int kBlockBars = 16;
// Index into kFxCodes, and the offset from the MIDI track minus one: velocity is at track + 1,
// length at + 2, offset at + 3.
constexpr int kFxVelocity = 0, kFxLength = 1, kFxOffset = 2;
constexpr std::array<uint8_t, 3> kFxCodes = {effect::kNoteVelocity, effect::kNoteLength,
                                             effect::kNoteOffset};
constexpr uint16_t kFullLevelCell = 256;  // level 127
// Pitch bend goes into controller slot 127, a number Accepted never lets real controllers use.
constexpr int kPitchBend = 127;
constexpr uint8_t kNoProgram = 0xFF;
constexpr int kDrumChannel = 9;
constexpr int kRestartOnLevelChange = 1;
constexpr int kRestartWithSequence = 2;

// Where a tick falls on a track of `steps` steps per bar, with the fine offset inside the
// step in 128ths (64 = on the step).
struct Position {
  int64_t bar;
  int step;
  int fine;
};

// Rounds to the nearest step with + 0.499. Off-step ticks get a fine offset, 128 units per step
// either way (4096 / 32 = 3072 / 24 = 128), centred on 64. Example with 384 ticks per bar, 32
// steps and tick 400: q = 33, so bar 1 and step 1. The offset is 400 - 396 = 4 ticks, so fine =
// 4096 × 4 / 384 + 64 = 106.
Position PositionOf(uint32_t tick, uint32_t ticksPerBar, int steps) {
  const int64_t q = static_cast<int64_t>(steps * static_cast<double>(tick) / ticksPerBar + 0.499);
  Position p{q / steps, static_cast<int>(q % steps), 64};
  if (int64_t{tick} * steps != q * ticksPerBar) {
    const int k = steps == 24 ? 3072 : 4096;
    const double off = static_cast<double>(tick) - static_cast<double>(q) * ticksPerBar / steps;
    p.fine = std::clamp(static_cast<int>(k * off / ticksPerBar + 64), 0, 127);
  }
  return p;
}

// Negative values mark steps without a point.
bool RowEmpty(const int8_t* row) {
  for (int s = 0; s < kEnvelopeRowSteps; ++s)
    if (row[s] >= 0) return false;
  return true;
}

bool NoteBarEmpty(const NoteBar& bar) {
  for (uint32_t r : bar.rows)
    if (r) return false;
  return true;
}

bool SameNoteBar(const NoteBar& a, const NoteBar& b) {
  return std::memcmp(a.rows, b.rows, sizeof a.rows) == 0;
}

bool SameRow(const int8_t* a, const int8_t* b) {
  return std::memcmp(a, b, kEnvelopeRowSteps) == 0;
}

// The three note-effects tracks that follow a MIDI track, or false when it has none.
bool HasNoteEffects(const Song& song, int track) {
  // All three following tracks must be effects tracks with the expected codes, in order, on the
  // same channel.
  if (track + 3 >= kMaxTracks) return false;
  for (int i = 0; i < 3; ++i) {
    const TrackRecord& r = song.track(track + 1 + i);
    if (r.type != kTypeEffects || r.effect != kFxCodes[i] ||
        r.midiChannel != song.track(track).midiChannel)
      return false;
  }
  return true;
}

// The smallest period p of bars first..last: every bar equals the bar p before it.
template <class Same>
int Period(int first, int last, Same same) {
  for (int p = 1; p <= last - first; ++p) {
    bool periodic = true;
    for (int k = first + p; k <= last && periodic; ++k) periodic = same(k, k - p);
    if (periodic) return p;
  }
  return last - first + 1;
}

// Maps one MIDI channel: pass 0 takes every note the tracks can reach, pass 1 the notes that
// lay more than an octave outside them, on tracks transposed by two octaves.
class ChannelMapper {
 public:
  // Uses each chunk's own grid, so a controller can be flagged by any chunk on this channel. Pitch
  // bend is always an envelope.
  ChannelMapper(Studio& studio, const MidiFileData& file, int channel)
      : studio_(studio), song_(studio.song), file_(file), channel_(channel) {
    // A controller that changes anywhere off the first step of a bar becomes an envelope.
    for (size_t k = 0; k < file.tracks.size(); ++k) {
      const int steps = file.triplet[k] ? 24 : 32;
      for (const MidiFileEvent& e : file.tracks[k])
        if ((e.message & 0xFF) == 0xB0u + channel &&
            PositionOf(e.tick, file.ticksPerBar, steps).step != 0)
          changesMidBar_[(e.message >> 8) & 0x7F] = true;
    }
    changesMidBar_[kPitchBend] = true;
  }

  // False when the tracks ran out (reported).
  bool Run() {
    if (!Pass(0)) return false;
    return !needPass1_ || Pass(1);
  }

 private:
  // A note-on whose note-off is still awaited, so its length can be written to the Note Length
  // row.
  struct Waiting {
    bool active = false;
    uint32_t tick = 0;
    int noteBar = 0;
    int step = 0;
  };

  // The program is reset each pass, so pass 1 tracks get only programs seen again during that
  // pass.
  bool Pass(int pass) {
    pass_ = pass;
    program_ = kNoProgram;
    for (size_t k = 0; k < file_.tracks.size(); ++k) {
      triplet_ = file_.triplet[k] != 0;
      // A track keeps one step grid: a chunk of the other feel starts a new one.
      if (track_ >= 0 && (song_.track(track_).threeFourMode != 0) != triplet_) FinishBlock();
      const std::vector<MidiFileEvent>& events = file_.tracks[k];
      for (size_t i = 0; i < events.size(); ++i)
        if ((events[i].message & 0x0F) == static_cast<uint32_t>(channel_) &&
            !Handle(k, i, events[i]))
          return false;
    }
    FinishBlock();
    return true;
  }

  bool Handle(size_t chunk, size_t index, const MidiFileEvent& e) {
    const Position pos = PositionOf(e.tick, file_.ticksPerBar, triplet_ ? 24 : 32);
    // Events past the song's last bar are dropped.
    if (pos.bar >= song_.barCount()) return true;  // beyond the song there was room for
    const int bar = static_cast<int>(pos.bar);
    const int data1 = (e.message >> 8) & 0x7F;
    const int data2 = (e.message >> 16) & 0x7F;
    switch (e.message & 0xF0) {
      case 0xC0:
        EndBlockBefore(bar);
        program_ = data1;
        if (track_ >= 0) song_.track(track_).effect = static_cast<uint8_t>(data1);
        return true;
      case 0x90:
        // A note-on with velocity 0 is handled as a note-off.
        if (data2 > 0) return NoteOn(chunk, index, data1, data2, pos, e.tick);
        [[fallthrough]];
      case 0x80:
        NoteOff(chunk, index, data1, e.tick);
        return true;
      case 0xB0:
        // Controllers are placed in pass 0 only; pass 1 places only the leftover notes.
        return pass_ == 1 || Controller(data1, data2, pos, false);
      case 0xE0:
        return pass_ == 1 || Controller(kPitchBend, data2, pos, true);
      default:
        return true;
    }
  }

  // The current block ends when an event lies 16 or more bars after its start, or before it.
  void EndBlockBefore(int bar) {
    // Chunks are walked one after another, so a later chunk can go back in time; that too starts a
    // new block.
    if (track_ >= 0 && (bar >= blockStart_ + kBlockBars || bar < blockStart_)) FinishBlock();
  }

  bool EnsureTrack(int bar) {
    EndBlockBefore(bar);
    return track_ >= 0 || StartTrack(bar);
  }

  // The block in hand keeps what it has; nothing after it is imported.
  bool OutOfTracks() {
    FinishBlock();
    studio_.user.ShowMessage(kMsgMidiNoTracks, kMidiImportTitle, Icon::Warning);
    return false;
  }

  bool StartTrack(int bar) {
    const int last = LastUsedTrack(song_);
    // In pass 0 a new track starts two after the last used one, in pass 1 right after it.
    const int t = last < 0 ? 0 : last + (pass_ == 0 ? 2 : 1);
    if (t > 126) return OutOfTracks();
    ResetTrack(studio_, t);
    TrackRecord& r = song_.track(t);
    r.type = kTypeMidi;
    r.active = 1;
    r.volume = 127;
    r.midiChannel = static_cast<uint8_t>(channel_);
    r.effect = static_cast<uint8_t>(program_);
    r.patternMode = 0;
    r.threeFourMode = triplet_ ? 1 : 0;
    r.noteLength = triplet_ ? 12 : 16;
    r.pitch = static_cast<int16_t>(pass_ == 1 ? transpose_ : 0);
    track_ = t;
    blockStart_ = bar;
    // The three effects tracks need t + 3 to stay a valid track, hence t < 125.
    hasNoteEffects_ = t < 125;
    for (int i = 0; hasNoteEffects_ && i < 3; ++i) {
      const int fx = t + 1 + i;
      ResetTrack(studio_, fx);
      TrackRecord& f = song_.track(fx);
      f.type = kTypeEffects;
      f.active = 1;
      f.volume = 127;
      f.flags169 = 0;
      f.patternMode = 0;
      f.midiChannel = static_cast<uint8_t>(channel_);
      f.envelopeMode = kRestartWithSequence;
      f.threeFourMode = r.threeFourMode;
      f.effect = kFxCodes[i];
    }
    // Controller tracks belong to the block just started.
    controllerTrack_.fill(-1);
    controllerTracks_.clear();
    return true;
  }

  int8_t* FxRow(int fx, int noteBar) { return song_.envelopeRow(track_ + 1 + fx, noteBar); }

  bool RowsFree(int low, int high) const {
    for (int n = 0; n < kNoteBarsPerTrack; ++n)
      for (int row = low; row <= high; ++row)
        if (song_.noteBar(track_, n).rows[row]) return false;
    return true;
  }

  // Moves every note bar (and the notes waiting for their end) by `rows` rows: -12 down, +12 up.
  void ShiftRows(int rows) {
    for (int n = 0; n < kNoteBarsPerTrack; ++n) {
      NoteBar& bar = song_.noteBar(track_, n);
      NoteBar moved{};
      for (int row = 0; row < kPitchRows; ++row)
        if (row + rows >= 0 && row + rows < kPitchRows) moved.rows[row + rows] = bar.rows[row];
      bar = moved;
    }
    std::array<Waiting, kPitchRows> moved{};
    for (int row = 0; row < kPitchRows; ++row)
      if (row + rows >= 0 && row + rows < kPitchRows) moved[row + rows] = waiting_[row];
    waiting_ = moved;
    song_.track(track_).pitch = static_cast<int16_t>(song_.track(track_).pitch - rows);
  }

  // Example with base note 0 and pitch 0: note 48 is row 0, note 60 row 12, and note 72 row 24.
  int RowOf(int note) const {
    return note - 48 + song_.settings.baseNote - song_.track(track_).pitch;
  }

  // Sized lazily, so pass 1 can index any chunk and event.
  std::vector<uint8_t>& Leftovers(size_t chunk) {
    if (leftover_.size() < file_.tracks.size()) leftover_.resize(file_.tracks.size());
    std::vector<uint8_t>& marks = leftover_[chunk];
    if (marks.size() < file_.tracks[chunk].size()) marks.resize(file_.tracks[chunk].size());
    return marks;
  }

  // Pass 0 leaves a note out of reach for pass 1; pass 1 takes only those.
  bool LeaveForPass1(size_t chunk, size_t index, int row) {
    if (pass_ != 0) return false;
    Leftovers(chunk)[index] = 1;
    if (!needPass1_) {
      needPass1_ = true;
      // Set by the first note out of reach only: two octaves above or below the pitch current
      // then. Every later leftover goes to that same transposition.
      transpose_ = song_.track(track_).pitch + (row > 24 ? 24 : -24);
    }
    return true;
  }

  bool TakenInThisPass(size_t chunk, size_t index) {
    return pass_ == 0 || Leftovers(chunk)[index] != 0;
  }

  void EndWaiting(int row, uint32_t tick) {
    Waiting& w = waiting_[row];
    if (!w.active) return;
    w.active = false;
    if (!hasNoteEffects_) return;
    // Length in 127ths of a bar, at least 1 and at most 127. Example: 96 ticks held in a 384-tick
    // bar give 1 + 127 × 96 / 384 = 32.
    const int64_t held = std::max<int64_t>(int64_t{tick} - w.tick, 0);
    const int64_t length = 1 + 127 * held / file_.ticksPerBar;
    FxRow(kFxLength, w.noteBar)[w.step] = static_cast<int8_t>(std::min<int64_t>(length, 127));
  }

  bool NoteOn(size_t chunk, size_t index, int note, int velocity, const Position& pos,
              uint32_t tick) {
    if (!TakenInThisPass(chunk, index)) return true;
    if (!EnsureTrack(static_cast<int>(pos.bar))) return false;
    int row = RowOf(note);
    while (row > 24 && RowsFree(0, 11)) ShiftRows(-12), row -= 12;
    while (row < 0 && RowsFree(13, 24)) ShiftRows(12), row += 12;
    if (row < 0 || row > 24) {
      LeaveForPass1(chunk, index, row);
      return true;
    }
    EndWaiting(row, tick);
    const int noteBar = static_cast<int>(pos.bar) - blockStart_;
    song_.noteBar(track_, noteBar).rows[row] |= 1u << (31 - pos.step);
    waiting_[row] = {true, tick, noteBar, pos.step};
    if (hasNoteEffects_) {
      FxRow(kFxVelocity, noteBar)[pos.step] = static_cast<int8_t>(velocity);
      FxRow(kFxOffset, noteBar)[pos.step] = static_cast<int8_t>(pos.fine);
    }
    return true;
  }

  // A note's end never starts a track: it ends the note waiting on its row, if any.
  void NoteOff(size_t chunk, size_t index, int note, uint32_t tick) {
    // Note-offs never start a track, and need one to have their row.
    if (track_ < 0 || !TakenInThisPass(chunk, index)) return;
    const int row = RowOf(note);
    if (row < 0 || row > 24)
      LeaveForPass1(chunk, index, row);
    else
      EndWaiting(row, tick);
  }

  // Controllers 121..127 are channel modes, and their codes stand for note effects.
  static bool Accepted(int number, bool pitchBend) { return pitchBend || number <= 120; }

  bool Controller(int number, int value, const Position& pos, bool pitchBend) {
    if (!Accepted(number, pitchBend)) return true;
    const int bar = static_cast<int>(pos.bar);
    if (!EnsureTrack(bar)) return false;
    // One effects track per controller number within the current block, created on first use.
    int& t = controllerTrack_[number];
    if (t < 0) {
      const int next = LastUsedTrack(song_) + 1;
      if (next >= kMaxTracks) return OutOfTracks();
      ResetTrack(studio_, next);
      TrackRecord& r = song_.track(next);
      r.type = kTypeEffects;
      r.midiChannel = static_cast<uint8_t>(channel_);
      r.effect = static_cast<uint8_t>(number);
      r.active = 1;
      r.patternMode = 0;
      r.flags169 = 0;
      r.volume = 0;
      r.noteLength = 33;
      r.delay = 32;
      r.threeFourMode = triplet_ ? 1 : 0;
      // Its sequence restarts at each of its own starts, where it gets its level cell.
      r.envelopeMode = kRestartOnLevelChange;
      t = next;
      controllerTracks_.push_back(next);
    }
    // Controllers flagged as changing mid-bar become envelope points on their step. Otherwise the
    // bar gets a level cell for the value.
    if (changesMidBar_[number])
      song_.envelopeRow(t, bar - blockStart_)[pos.step] = static_cast<int8_t>(value);
    else
      song_.cell(bar, t) = static_cast<uint16_t>(kLevelCellBase + value);
    return true;
  }

  // The MIDI track's note length follows from its longest note; the Note Length values are
  // rescaled to it.
  void ApplyNoteLengthRule(int t) {
    TrackRecord& r = song_.track(t);
    int longest = -1;
    for (int n = 0; hasNoteEffects_ && n < kNoteBarsPerTrack; ++n)
      for (int s = 0; s < kEnvelopeRowSteps; ++s)
        longest = std::max<int>(longest, song_.envelopeRow(t + 2, n)[s]);
    // No effects tracks, or no note with a length, gives note length 1.
    if (longest < 0) {
      r.noteLength = 1;
      return;
    }
    static constexpr int kEven[] = {32, 16, 8, 4, 2};
    static constexpr int kTriplet[] = {24, 12, 6, 3};
    int n = 1;
    for (int candidate :
         r.threeFourMode ? std::span<const int>(kTriplet) : std::span<const int>(kEven))
      if (longest * candidate < 129) {
        n = candidate;
        break;
      }
    for (int b = 0; b < kNoteBarsPerTrack; ++b)
      for (int s = 0; s < kEnvelopeRowSteps; ++s) {
        int8_t& v = song_.envelopeRow(t + 2, b)[s];
        if (v >= 0) v = static_cast<int8_t>(std::min(v * n, 127));
      }
    r.noteLength = static_cast<uint16_t>(n);
  }

  // Puts note bars (or envelope rows) first..first+period-1 of the block at 0..period-1.
  void CompactNoteBars(int t, int first, int period) {
    for (int j = 0; j < kNoteBarsPerTrack; ++j)
      song_.noteBar(t, j) = j < period ? song_.noteBar(t, first + j) : NoteBar{};
  }
  void CompactRows(int t, int first, int period) {
    for (int j = 0; j < kEnvelopeRows; ++j) {
      int8_t* row = song_.envelopeRow(t, j);
      if (j < period)
        std::memmove(row, song_.envelopeRow(t, first + j), kEnvelopeRowSteps);
      else
        std::memset(row, kNoPoint, kEnvelopeRowSteps);
    }
  }

  // Runs of the sequence over bars first..last of the block, every `period` bars; effects
  // tracks get the full level cell where each run starts.
  void Place(int t, bool noteEffects, int first, int last, int period,
             const std::vector<int>& levelTracks) {
    for (int k = first; k <= last; ++k) {
      const int bar = blockStart_ + k;
      if (bar >= song_.barCount()) break;
      const int run = (k - first) % period;
      if (t >= 0) song_.cell(bar, t) = static_cast<uint16_t>(run + 1);
      if (run != 0) continue;
      for (int i = 0; noteEffects && i < 3; ++i) song_.cell(bar, t + 1 + i) = kFullLevelCell;
      for (int f : levelTracks) song_.cell(bar, f) = kFullLevelCell;
    }
  }

  // An earlier MIDI track of the channel that holds the same sequence, with nothing in the
  // bars this block covers; -1 when none.
  int EarlierTrackHolding(int t, int first, int last) const {
    const TrackRecord& r = song_.track(t);
    const int period = r.sequenceLength;
    const bool fx = hasNoteEffects_;
    for (int e = 0; e < t; ++e) {
      const TrackRecord& o = song_.track(e);
      if (o.type != kTypeMidi || o.midiChannel != r.midiChannel || o.pitch != r.pitch ||
          o.sequenceLength != period || o.effect != r.effect ||
          o.threeFourMode != r.threeFourMode || o.noteLength != r.noteLength ||
          HasNoteEffects(song_, e) != fx)
        continue;
      bool same = true;
      for (int n = 0; n < period && same; ++n) {
        same = SameNoteBar(song_.noteBar(e, n), song_.noteBar(t, n));
        for (int i = 1; fx && i <= 3 && same; ++i)
          same = SameRow(song_.envelopeRow(e + i, n), song_.envelopeRow(t + i, n));
      }
      for (int k = first; k <= last && same; ++k)
        same = blockStart_ + k >= song_.barCount() || song_.cell(blockStart_ + k, e) == 0;
      if (same) return e;
    }
    return -1;
  }

  // Resets the block's track and every track after it, including its note-effects and controller
  // tracks.
  void RemoveBlockTracks(int t) {
    for (int u = LastUsedTrack(song_); u >= t; --u) ResetTrack(studio_, u);
  }

  void FinishControllerEnvelope(int f) {
    int first = -1, last = -1;
    for (int k = 0; k < kBlockBars; ++k)
      if (!RowEmpty(song_.envelopeRow(f, k))) {
        if (first < 0) first = k;
        last = k;
      }
    if (first < 0) return;
    const int period = Period(first, last, [&](int a, int b) {
      return SameRow(song_.envelopeRow(f, a), song_.envelopeRow(f, b));
    });
    CompactRows(f, first, period);
    song_.track(f).sequenceLength = static_cast<uint8_t>(period);
    Place(-1, false, first, last, period, {f});
  }

  void FinishBlock() {
    if (track_ < 0) return;
    const int t = track_;
    // Notes still waiting get no Note Length value.
    waiting_ = {};
    ApplyNoteLengthRule(t);
    const bool fx = hasNoteEffects_;
    int first = -1, last = -1;
    for (int k = 0; k < kBlockBars; ++k)
      if (!NoteBarEmpty(song_.noteBar(t, k))) {
        if (first < 0) first = k;
        last = k;
      }
    if (first >= 0) {
      // A bar repeats when its notes and its note effects all do.
      const int period = Period(first, last, [&](int a, int b) {
        bool same = SameNoteBar(song_.noteBar(t, a), song_.noteBar(t, b));
        for (int i = 1; fx && i <= 3 && same; ++i)
          same = SameRow(song_.envelopeRow(t + i, a), song_.envelopeRow(t + i, b));
        return same;
      });
      CompactNoteBars(t, first, period);
      for (int i = 1; fx && i <= 3; ++i) {
        CompactRows(t + i, first, period);
        song_.track(t + i).sequenceLength = static_cast<uint8_t>(period);
      }
      song_.track(t).sequenceLength = static_cast<uint8_t>(period);
      // Only a block without controller tracks can go to an earlier track, because
      // RemoveBlockTracks would also remove its controller tracks.
      const int earlier = controllerTracks_.empty() ? EarlierTrackHolding(t, first, last) : -1;
      if (earlier >= 0) {
        RemoveBlockTracks(t);
        Place(earlier, fx, first, last, period, {});
      } else {
        Place(t, fx, first, last, period, {});
      }
    } else if (controllerTracks_.empty()) {
      // A block with no notes and no controllers leaves no track behind.
      RemoveBlockTracks(t);  // nothing but ends of notes from before
    }
    for (int f : controllerTracks_)
      if (changesMidBar_[song_.track(f).effect]) FinishControllerEnvelope(f);
    track_ = -1;
    controllerTracks_.clear();
    controllerTrack_.fill(-1);
  }

  Studio& studio_;
  Song& song_;
  const MidiFileData& file_;
  const int channel_;
  int pass_ = 0;
  bool triplet_ = false;
  int track_ = -1;
  int blockStart_ = 0;
  bool hasNoteEffects_ = false;
  int program_ = kNoProgram;
  bool needPass1_ = false;
  int transpose_ = 0;
  std::array<Waiting, kPitchRows> waiting_{};
  std::array<int, 128> controllerTrack_{};
  std::vector<int> controllerTracks_;
  std::array<bool, 128> changesMidBar_{};
  std::vector<std::vector<uint8_t>> leftover_;
};

// The song's key from a key signature: sharps (>= 0) or flats and the base note that makes the
// tonic of the major (mode 0) or minor (mode 1) key.
void ApplyKeySignature(SongSettings& settings, int sharps, int mode) {
  // Each sharp moves the tonic a fifth, seven semitones; minor moves it to the relative minor,
  // nine semitones up. Examples: 2 sharps major gives tonic 2 and base note 10; 0 sharps minor
  // gives tonic 9 and base note 3; 1 flat gives tonic 5.
  if ((mode != 0 && mode != 1) || sharps < -7 || sharps > 7) return;
  int tonic = ((7 * sharps) % 12 + 12) % 12;
  if (mode == 1) tonic = (tonic + 9) % 12;
  settings.keyType = sharps >= 0 ? 1 : 0;
  settings.baseNote = static_cast<uint16_t>((12 - tonic) % 12);
}

// A MIDI track whose notes are all on row 12 and on its note-length grid plays as a pattern.
bool IsPatternTrack(const Song& song, int t) {
  const TrackRecord& r = song.track(t);
  const int steps = StepsPerBar(song, t);
  if (r.noteLength < 2 || r.noteLength > 32 || steps % r.noteLength != 0) return false;
  const uint32_t grid = static_cast<uint32_t>(steps / r.noteLength);
  bool any = false;
  for (int n = 0; n < kNoteBarsPerTrack; ++n) {
    const NoteBar& bar = song.noteBar(t, n);
    for (int row = 0; row < kPitchRows; ++row) {
      if (!bar.rows[row]) continue;
      if (row != 12) return false;
      for (uint32_t s = 0; s < 32; ++s)
        if (bar.rows[row] & (1u << (31 - s)) && s % grid != 0) return false;
      any = true;
    }
  }
  return any;
}

// Example: largest tick 1535 with 384 ticks per bar gives 3 + 1 = 4 bars.
int64_t FileBars(const MidiFileData& file) {
  return file.ticksPerBar ? int64_t{file.largestTick} / file.ticksPerBar + 1 : 1;
}

}  // namespace

std::string LongMidiFileQuestion(const Studio& studio, int bars) {
  return studio.appTitle + " is designed to be used with short sound loops.\r\n\r\nThis file is " +
         std::to_string(bars) +
         " bars long and may not load completely.\r\n\r\nDo you wish to continue ?";
}

int MapMidiFile(Studio& studio, const MidiFileData& file) {
  Song& song = studio.song;
  // Without a bar length nothing can be placed; the song is left as it is.
  if (file.ticksPerBar == 0) return 1;
  if (file.tempo > 0)
    song.settings.tempo =
        static_cast<uint16_t>(std::clamp<int>(file.tempo, kLowestTempo, kHighestTempo));
  ApplyKeySignature(song.settings, file.keySharps, file.keyMode);
  const int64_t bars = FileBars(file);
  // The song only grows, and only up to kMaxBars; a longer file is cut where its bars exceed the
  // song.
  if (bars > song.barCount() && bars <= kMaxBars) SetBarCount(studio, static_cast<int>(bars), 1);

  int done = 1;
  // The channels after one that ran out of tracks are not mapped.
  for (int c = 0; c < 16 && done; ++c) done = ChannelMapper(studio, file, c).Run() ? 1 : 0;

  for (int t = 0; t < kMaxTracks; ++t) {
    TrackRecord& r = song.track(t);
    if (r.type != kTypeMidi) continue;
    if (IsPatternTrack(song, t)) r.patternMode = 1;
    // A drum-channel track without a program gets program 0.
    if (r.midiChannel == kDrumChannel && r.effect == kNoProgram) r.effect = 0;
  }
  song.modified = true;
  CallHook(studio.hooks.repaintTrack, -1);
  return done;
}

int ImportMidiFile(Studio& studio, const std::string& path) {
  MidiFileData file;
  const std::string error = ReadMidiFile(path, file);
  if (!error.empty()) {
    studio.user.ShowMessage(error, kMidiLoadTitle, Icon::Warning);
    return 0;
  }
  const int64_t bars = FileBars(file);
  // Asks before a long file; No cancels before the song is replaced.
  if (bars > kMidiLongFileBars &&
      studio.user.ShowMessage(LongMidiFileQuestion(studio, static_cast<int>(bars)),
                              kMidiLongFileTitle, Icon::Question, Buttons::YesNo) == kAnswerNo)
    return 0;
  // The song is replaced before mapping, so the import starts from an empty song.
  NewSong(studio, 1);
  MapMidiFile(studio, file);
  return 1;
}

int ImportMidiFileCommand(Studio& studio) {
  // A nonzero result from AskToSave ends the command before any file dialog.
  if (AskToSave(studio, false)) return 0;
  FileDialogRequest request;
  request.kind = kImportMidiFileDialog;
  std::string path;
  if (!studio.user.ShowFileDialog(request, path)) return 0;
  return ImportMidiFile(studio, path);
}

}  // namespace kv
