#pragma once
// The state of a render: whether it may go on (cancel state) and the working memory of the
// effect processors, kept so processors never allocate in steady state. The studio holds one
// for the user-interface thread; each render worker holds its own, so tracks render side by
// side without sharing anything they write.
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "audio/effect_region.h"
#include "audio/step_memo.h"
#include "sequences/effect_level_lookup.h"
#include "song/studio.h"

namespace kv {

// One hit of a track: the song bar whose cell produced it, its step in that bar, its pitch row
// (12 for bar tracks), the bar of a spanning sample it plays (1 = first) and the row of the
// hit before it (for Slide; -1 when none).
struct TrackHit {
  int bar = 0;
  int step = 0;
  int row = 12;
  int variant = 1;
  int previousRow = -1;
};

// One question an effect processor asked of the effect data (tick = bar x 96 + step) and the
// answer it got.
struct StepQueryCall {
  int64_t tick = 0;
  int effect = 0;
  int instance = 0;
  EffectStepValue value;
};

// The filter and gain stage's filtered values of one source region, kept so that the echoes of
// a hit (the same processed frames at other levels) need not filter again. A filtered value
// depends only on the last 256 inputs and the filter settings at its frame, so a block whose
// settings match those a stored range was filtered with takes the stored values.
struct FilterCache {
  struct Settings {
    int windowHi = 1;
    int windowLo = 0;
    int64_t weightHi = 0;
    int64_t weightLo = 0;
    bool hiOn = false;
    bool loOn = false;
    bool operator==(const Settings&) const = default;
  };
  struct Range {
    int begin = 0;  // frames [begin, end) of the region
    int end = 0;
    Settings settings;
  };
  std::vector<int32_t> values;  // two per frame (the left only for a mono region)
  std::vector<Range> ranges;    // in frame order, not overlapping
  double peak = 0;              // the largest magnitude among the values stored

  // True when values [begin, end) were filtered with `settings`.
  bool Holds(int begin, int end, const Settings& settings) const;
  // True when some of frames [begin, end) hold values (for any settings).
  bool Overlaps(int begin, int end) const;
  // Values [begin, end) now hold what `settings` gives (Forget: something else).
  void Store(int begin, int end, const Settings& settings);
  void Forget(int begin, int end);
  void Invalidate() {
    ranges.clear();
    peak = 0;
  }
  // Takes at least the room `other` has taken.
  void ReserveLike(const FilterCache& other);

 private:
  std::vector<Range> kept_;  // scratch for Forget
};

bool ProcessorHasAvx2();

struct HitTails;

struct RenderState {
  // Cancel state: a render goes on only while playback or preview runs and a target is set;
  // setting renderTarget to -1 cancels every render at its next check.
  int renderTarget = -1;  // playback slot being rendered, -1 = none
  int renderTrack = -1;   // track being rendered, -1 = none
  bool playing = false;
  bool previewing = false;
  // Offline rendering (export, level detect, render-bar, tests): playback stopping does not
  // cancel it; only the user's cancel request does.
  bool offline = false;
  // Note recording is running (automatic gain control then halves the master level).
  bool noteRecording = false;
  // Off while render workers run beside this thread: a message handled then could change the
  // song under them.
  bool pumpMessages = true;
  // Set for a render worker's state: the worker's render is cancelled when this is raised, and
  // it never loads samples nor talks to the user.
  const std::atomic<bool>* abort = nullptr;
  // Set while the mixer renders bars in order: each track's rendering of a bar keeps the part
  // of its own hits that rings on into the next bar, and adds what the bar before kept (the
  // mixer's, shared by every render state; a track's entry is only touched by its rendering).
  HitTails* tails = nullptr;

  // The processor has AVX2, which some loops use for the same arithmetic in wider registers
  // (tests switch it off to check the narrower path).
  bool avx2 = ProcessorHasAvx2();

  // Milliseconds each track's last rendering of a bar took, for display.
  std::array<uint32_t, kMaxTracks> trackMillis{};

  // Compressor: the running total of the peaks after each of its last 256 peaks.
  std::array<int64_t, 256> peakTotals{};

  // The effect data's answers for the track being rendered.
  StepMemo stepMemo;

  // Scratch copy of a region (Reverse, Pitch Shift), grown once and kept.
  std::vector<int32_t> scratch;
  // Largest scratch region in frames, 0 = no limit; a larger request fails like an
  // allocation failure. The renderer's own buffers below obey it too.
  int scratchFrameLimit = 0;

  // The renderer's working memory, grown once and kept: a Reverb track's private buffer (the
  // bar before and the bar) and the hits of a bar.
  // The filter and gain stage's filtered values of one block when not kept in a cache, and of
  // one whose values do not all fit 32 bits.
  std::vector<int32_t> filteredBlock;
  std::vector<double> wideBlock;
  // The inputs of a filter and gain stage that writes over them.
  std::vector<int32_t> filterInput;
  std::vector<int32_t> reverbFrames;
  std::vector<TrackHit> hits;
  // The order in which the render workers take a bar's track renderings.
  std::vector<uint32_t> jobOrder;

  // The frames of the last few voices of the track being rendered after their processors. A
  // voice whose source and shape match one of them, and whose processors' questions get the
  // answers that voice's got, would be processed to the same frames: an echo, or another hit of
  // the same sound (a percussion set's kick and snare take turns), uses them again.
  struct VoiceSource {
    const int16_t* frames = nullptr;  // slot frames, read speed, slide, Attack, sides exchanged
    int64_t count = 0;
    double speed = 1.0;
    double slideRatio = 1.0;
    int64_t slideFrames = 0;
    int64_t attackFrames = 0;
    bool swap = false;
    bool operator==(const VoiceSource&) const = default;
  };
  struct ProcessedVoice {
    bool valid = false;
    VoiceSource source;
    int64_t firstRead = 0;  // frames [firstRead, length) hold the processed voice
    int64_t length = 0;
    int64_t tick = 0;  // the song tick the processors placed its first frame at
    uint64_t lastUse = 0;
    std::vector<int32_t> frames;
    // The questions the processors asked, with their answers.
    std::vector<StepQueryCall> queryLog;
    // The filter and gain stage's filtered values of these frames.
    FilterCache filterCache;
  };
  static constexpr int kKeptVoices = 4;
  static constexpr int64_t kLongVoiceFrames = 1 << 19;  // about 12 s at 44100 Hz
  std::array<ProcessedVoice, kKeptVoices> processed;
  uint64_t voiceUses = 0;
  // Reuse processed frames and leave those nothing reads; off only to check that this changes
  // nothing.
  bool shortcuts = true;
  // Cleared when a track rendering starts and whenever a sample slot is loaded (which may move
  // slots in memory).
  void ForgetProcessedVoices() {
    for (ProcessedVoice& v : processed) v.valid = false;
  }
  // Takes at least the working memory `other` has taken, so that render states sharing out the
  // same work stop growing once one of them has met every size (whichever gets which track).
  void ReserveLike(const RenderState& other);
};

// Marks the renders inside its lifetime as offline (restoring the previous mode after).
class OfflineRender {
 public:
  explicit OfflineRender(Studio& studio);
  ~OfflineRender();
  OfflineRender(const OfflineRender&) = delete;
  OfflineRender& operator=(const OfflineRender&) = delete;

 private:
  RenderState& state_;
  bool saved_;
};

// The studio's render state, created on first use.
RenderState& RenderStateOf(Studio& studio);

// True when the render in progress has been cancelled (or none is running). An offline render
// is cancelled only by the user's cancel request. The second form asks for a render using
// `state` (a worker's render is cancelled only through its abort flag).
bool RenderCancelled(Studio& studio);
bool RenderCancelled(Studio& studio, const RenderState& state);

// The check between steps: lets the user interface breathe once, then tells whether the render
// may go on.
bool ContinueRender(Studio& studio);
bool ContinueRender(Studio& studio, const RenderState& state);

// The state a processor works with: the region's own, else the studio's.
inline RenderState& RegionState(Studio& studio, const EffectRegion& region) {
  return region.state != nullptr ? *region.state : RenderStateOf(studio);
}

// Room for `frames` frames of two values in a kept buffer, grown when needed; nullptr when out
// of memory.
template <class Value>
Value* GrowBuffer(std::vector<Value>& buffer, int frames) {
  if (frames < 0) return nullptr;
  const size_t values = static_cast<size_t>(frames) * 2;
  if (buffer.size() < values) {
    try {
      buffer.resize(values);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return buffer.data();
}

// Room for `frames` stereo frames of the state's scratch; nullptr when it cannot be had.
int32_t* RenderScratch(RenderState& state, int frames);
// The same for one of the renderer's own buffers.
int32_t* RenderBuffer(const RenderState& state, std::vector<int32_t>& buffer, int frames);

}  // namespace kv
