/*
 * Converts an effects track's envelope bytes between two layouts. In the row-per-bar layout each
 * row holds one bar of 32 steps (24 in 3/4). In the 96ths layout each row holds a quarter bar of
 * 24 steps, so all rows together cover four bars. The old bytes are copied first, the user is
 * asked when points would be dropped, undo is recorded, and then the rows are rewritten from the
 * copy and the sequence length recomputed.
 */
#include "sequences/envelope_resolution.h"

#include <algorithm>
#include <array>

#include "sequences/sequence_store.h"

namespace kv {

namespace {

constexpr int kResolutionKind = 131;
constexpr int kFineSteps = 24;                              // steps of a 96ths row
constexpr int kFinePositions = kEnvelopeRows * kFineSteps;  // 384: four bars of 96ths
constexpr const char* kLoseQuestion =
    "This will lose some existing envelope information. Do you want to continue ?";

using EnvelopeCopy = std::array<int8_t, kEnvelopeRows * kEnvelopeRowSteps>;

bool Ask(Studio& studio) {
  return studio.user.ShowMessage(kLoseQuestion, "Korvella", Icon::Question, Buttons::OkCancel) ==
         kAnswerOk;
}

// The byte at 96th position p (0..383) of a 96ths envelope.
int8_t FineAt(const EnvelopeCopy& env, int p) {
  // Position p = 100 lies in row 4 at step 4.
  return env[(p / kFineSteps) * kEnvelopeRowSteps + p % kFineSteps];
}

}  // namespace

int SetEnvelopeResolution(Studio& studio, int track, bool use96ths) {
  if (track < 0 || track >= kMaxTracks) return 0;
  Song& song = studio.song;
  TrackRecord& r = song.track(track);
  // Already in the wanted layout: nothing changes and 1 is returned.
  if ((r.use96ths != 0) == use96ths) return 1;
  const bool threeFour = r.threeFourMode != 0;
  const int ticksPerCoarse = threeFour ? 4 : 3;  // 96ths per step of a row-per-bar envelope
  const int coarseSteps = threeFour ? 24 : 32;

  EnvelopeCopy old;
  std::copy_n(song.envelopeRow(track, 0), old.size(), old.begin());

  if (use96ths) {
    // Only the first four bars fit in 96ths, so a longer envelope asks first.
    if (r.sequenceLength > 4 && !Ask(studio)) return 0;
  } else {
    bool loses = false;
    // Going back keeps only the 96ths that fall on the coarse grid (every third, or every fourth
    // in 3/4); any point elsewhere means a loss.
    for (int p = 0; p < kFinePositions && !loses; ++p)
      loses = p % ticksPerCoarse != 0 && FineAt(old, p) != kNoPoint;
    if (loses && !Ask(studio)) return 0;
  }
  CallHook(studio.hooks.recordSequenceUndo, track, kResolutionKind, "Envelope Resolution");

  int8_t* env = song.envelopeRow(track, 0);
  std::fill_n(env, old.size(), kNoPoint);
  if (use96ths) {
    for (int p = 0; p < kFinePositions; ++p) {
      if (p % ticksPerCoarse) continue;
      // In 4/4, p = 99 is coarse step 33, which is row 1 step 1, and it is written to fine row 4
      // step 3.
      int c = p / ticksPerCoarse;  // coarse step counted across the old rows
      env[(p / kFineSteps) * kEnvelopeRowSteps + p % kFineSteps] =
          old[(c / coarseSteps) * kEnvelopeRowSteps + c % coarseSteps];
    }
  } else {
    for (int e = 0; e < kEnvelopeRows; ++e)
      for (int s = 0; s < coarseSteps; ++s) {
        int p = e * 96 + ticksPerCoarse * s;
        // Only rows 0..3 give positions below 384; later rows stay empty.
        if (p < kFinePositions) env[e * kEnvelopeRowSteps + s] = FineAt(old, p);
      }
  }
  r.use96ths = use96ths ? 1 : 0;
  song.modified = true;
  RecomputeSequenceLength(studio, track);
  return 1;
}

}  // namespace kv
