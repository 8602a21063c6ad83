/*
 * Renders a track's note at every pitch row into one 16-bit stereo block that the mixer's live
 * voices own, and lets that block go again. Each row is first rendered as 32-bit values into its
 * own vector under a shared frame limit. Once the total is known, one block is taken and the rows
 * are clamped into it back to back, with each row's first frame and frame count recorded. Taking
 * and releasing the block are both counted in studio.blocks.
 */
#include "audio/note_sounds.h"

#include <algorithm>
#include <new>
#include <vector>

#include "audio/live_stream.h"
#include "audio/mixer_state.h"
#include "audio/track_hits.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Shows the notes-buffer message and returns 0, so each failure path can end with return
// Refuse(studio).
int Refuse(Studio& studio) {
  studio.user.ShowMessage(kMsgNotesBuffer, studio.appTitle, Icon::Stop);
  return 0;
}

}  // namespace

int PrepareNoteSounds(Studio& studio, int track) {
  // Releasing first means a skipped or failed preparation leaves no sounds from an earlier track.
  ReleaseNoteSounds(studio);
  if (!IsAudioFileTrack(studio.song, track)) return 1;
  MixerState& m = MixerOf(studio);
  // Each row rendered on its own first: the block is taken once its size is known.
  std::array<std::vector<int32_t>, kPitchRows> rows;
  size_t total = 0;
  for (int row = 0; row < kPitchRows; ++row) {
    std::vector<int32_t>& frames = rows[static_cast<size_t>(row)];
    // The min keeps the unsigned subtraction from wrapping once total reaches the limit, so later
    // rows are offered 0 frames.
    const size_t left = m.preparedFrameLimit - std::min(total, m.preparedFrameLimit);
    try {
      if (!RenderTrackNote(studio, track, row, static_cast<int64_t>(left), frames))
        return Refuse(studio);
    } catch (const std::bad_alloc&) {
      return Refuse(studio);
    }
    // The vectors hold interleaved left and right values, so two values make one frame.
    total += frames.size() / 2;
  }
  PreparedNotes notes;
  notes.rate = static_cast<int>(PlaybackRate(studio.song.settings.frequency));
  // At least one frame is taken, so rows that all came out empty still get a real block; the size
  // is in values, two per frame.
  notes.frames.reset(new (std::nothrow) int16_t[std::max<size_t>(total, 1) * 2]);
  if (!notes.frames) return Refuse(studio);
  ++studio.blocks.allocated;
  size_t at = 0;
  for (int row = 0; row < kPitchRows; ++row) {
    const std::vector<int32_t>& frames = rows[static_cast<size_t>(row)];
    // For example, rows of 100 and 50 frames start at frames 0 and 100.
    notes.first[static_cast<size_t>(row)] = at;
    notes.count[static_cast<size_t>(row)] = static_cast<int>(frames.size() / 2);
    // The mix's 32-bit values clip at 16 bits rather than wrap.
    std::transform(frames.begin(), frames.end(), notes.frames.get() + at * 2, [](int32_t v) {
      return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
    });
    at += frames.size() / 2;
  }
  m.liveVoices = std::make_unique<LiveVoices>(std::move(notes));
  return 1;
}

void ReleaseNoteSounds(Studio& studio) {
  if (!studio.mixer || !studio.mixer->liveVoices) return;
  LiveStream* live = LiveStreamOf(studio);
  // The live stream is closed only when it plays these voices, and before they are destroyed
  // below.
  if (live != nullptr && live->voices() == studio.mixer->liveVoices.get()) CloseLiveStream(studio);
  studio.mixer->liveVoices.reset();
  ++studio.blocks.released;
}

LiveVoices* NoteVoices(Studio& studio) {
  return studio.mixer ? studio.mixer->liveVoices.get() : nullptr;
}

int PreparedNoteMs(Studio& studio, int row) {
  const LiveVoices* voices = NoteVoices(studio);
  if (voices == nullptr || row < 0 || row >= kPitchRows) return 0;
  const PreparedNotes& n = voices->notes();
  // Frames become milliseconds in 64 bits: 22050 frames at 44100 Hz give 500 ms, and a rate of 0
  // gives 0.
  return n.rate > 0 ? static_cast<int>(int64_t{n.count[static_cast<size_t>(row)]} * 1000 / n.rate)
                    : 0;
}

}  // namespace kv
