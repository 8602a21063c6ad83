// The mixer over the real track renderer and the demo song: export equals what playback sends
// to a device, a volume change re-renders one track to the same sound as a full render, and
// the command-line export writes the song.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/wav_export.h"
#include "mixer_fixture.h"
#include "song/song_file.h"

// Counts the allocations the test thread makes while `counting` is set (not under the
// sanitizers, which keep their own allocator).
#if !defined(__SANITIZE_ADDRESS__)
namespace {
thread_local bool counting = false;
long allocations = 0;
}  // namespace
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // new above is malloc
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#define KV_COUNTS_ALLOCATIONS 1
#endif

namespace kv::test {
namespace {

class SoundTest : public MixerTest {
 protected:
  void LoadDemo() { ASSERT_EQ(LoadSong(studio, KORVELLA_DEMO_SONG), 1); }

  std::vector<int16_t> Data(const std::string& wav) {
    std::vector<int16_t> v((wav.size() - 44) / 2);
    std::memcpy(v.data(), wav.data() + 44, v.size() * 2);
    return v;
  }
};

TEST_F(SoundTest, ExportEqualsPlaybackOnTheCaptureOutput) {
  LoadDemo();
  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  ASSERT_EQ(StartPlayback(studio, PlayRange{3, 6, 3, false}), 1);
  for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  const std::string captured = ReadAll(Path("capture.wav"));
  studio.song.firstSelectedBar = 3;
  studio.song.lastSelectedBar = 6;
  ASSERT_EQ(ExportWav(studio, Path("out.wav")), 1);
  const std::string exported = ReadAll(Path("out.wav"));
  ASSERT_EQ(exported.size(), 44u + 4 * 88200 * 4);  // the pad makes it stereo
  ASSERT_EQ(captured.size(), exported.size());
  const std::vector<int16_t> a = Data(captured), b = Data(exported);
  EXPECT_TRUE(a == b);
  int peak = 0;
  for (int16_t v : b) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 8000);
}

TEST_F(SoundTest, VolumeChangeSoundsLikeAFullRender) {
  LoadDemo();
  SetUpSlots(4, 88200, 44100);
  MixerState& m = MixerOf(studio);
  for (int b = 5; b <= 6; ++b) ASSERT_GE(PrepareBar(studio, b), 0);
  studio.song.track(4).volume = 90;  // the bass
  InvalidateTrack(studio, 4);
  const long renders = m.trackRenders;
  const int slot = PrepareBar(studio, 6);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m.trackRenders - renders, 2);
  const int16_t* p = m.slots[slot].output.data.get();
  const std::vector<int16_t> derived(p, p + 88200 * 2);
  InvalidateTrack(studio, 127);  // forget everything
  const int fresh = PrepareBar(studio, 6);
  ASSERT_GE(fresh, 0);
  const int16_t* q = m.slots[fresh].output.data.get();
  EXPECT_TRUE(derived == std::vector<int16_t>(q, q + 88200 * 2));
}

#ifdef KV_COUNTS_ALLOCATIONS
TEST_F(SoundTest, TicksAndRendersAllocateNothingOnceWarm) {
  LoadDemo();
  ASSERT_EQ(StartPlayback(studio, PlayRange{4, 7, 4, true}), 1);
  for (int i = 0; i < 200; ++i) Tick();  // one pass of four bars of two seconds: all cached
  long ticks = 0;
  for (int i = 0; i < 200; ++i) {
    clock.AdvanceMillis(50);
    counting = true;
    PlaybackTick(studio);
    counting = false;
    ++ticks;
  }
  EXPECT_EQ(allocations, 0) << "in " << ticks << " ticks";
  // Rendering again from scratch (every slot forgotten) allocates nothing either.
  StopPlayback(studio);
  SetUpSlots(2, 88200, 44100);
  ASSERT_GE(PrepareBar(studio, 5), 0);
  InvalidateTrack(studio, 127);
  allocations = 0;
  counting = true;
  const int slot = PrepareBar(studio, 5);
  counting = false;
  EXPECT_GE(slot, 0);
  EXPECT_EQ(allocations, 0);
}
#endif

TEST_F(SoundTest, CommandLineExportWritesTheWholeSong) {
  const std::string out = Path("demo.wav");
  const std::string command = std::string("KORVELLA_CONFIG=") + Path("none.ini") + " '" +
                              KORVELLA_CLI + "' export '" + KORVELLA_DEMO_SONG + "' '" + out +
                              "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string wav = ReadAll(out);
  ASSERT_EQ(wav.size(), 44u + 16 * 88200 * 4);
  const std::vector<int16_t> data = Data(wav);
  long loud = 0;
  for (int16_t v : data) loud += std::abs(static_cast<int>(v)) > 1000;
  EXPECT_GT(loud, static_cast<long>(data.size() / 10));
  // Bars given: just those.
  const std::string bars = std::string("KORVELLA_CONFIG=") + Path("none.ini") + " '" +
                           KORVELLA_CLI + "' export '" + KORVELLA_DEMO_SONG + "' '" + out +
                           "' --bars 2-3 > /dev/null";
  ASSERT_EQ(std::system(bars.c_str()), 0);
  EXPECT_EQ(ReadAll(out).size(), 44u + 2 * 88200 * 4);
}

}  // namespace
}  // namespace kv::test
