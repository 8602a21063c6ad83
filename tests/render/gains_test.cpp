// Track gains in their three modes, and the fades the renderer shares.
#include "audio/render_fades.h"
#include "render/render_fixture.h"

namespace kv::test {
namespace {

struct GainCase {
  int volume, master, pan, mode;
  bool gainControl, recording;
  double left, right;
};

TEST_F(RenderTest, TrackGainsFollowVolumeMasterPanAndMode) {
  const GainCase cases[] = {
      {127, 255, 0, 1, false, false, 1.0, 1.0},            // 127 and 255 count as 128 and 256
      {126, 255, 0, 1, false, false, 0.984375, 0.984375},  // 126 x 256 / 32768
      {127, 128, 0, 1, false, false, 0.5, 0.5},
      {127, 255, 127, 1, false, false, 1.0 / 128, 1.0},  // pan right: only the left moves
      {127, 255, -64, 2, false, false, 1.0, 0.5},
      {64, 128, 100, 0, false, false, 0.5, 0.5},               // mode 0: master level only
      {64, 128, 0, 2, false, false, 0.5, 0.5},                 // mode 2: volume with base 256
      {127, 128, 0, 1, true, false, 1.0, 1.0},                 // automatic gain control: base 256
      {127, 200, 0, 1, true, true, 100.0 / 256, 100.0 / 256},  // ... halved while recording
      {127, 200, 0, 2, true, true, 1.0, 1.0},
  };
  for (const GainCase& c : cases) {
    TrackRecord& r = studio.song.track(3);
    r.volume = static_cast<uint8_t>(c.volume);
    r.pan = static_cast<int8_t>(c.pan);
    studio.song.settings.masterVolume = static_cast<uint16_t>(c.master);
    ConfigOf(studio).options.gainControl = c.gainControl;
    RenderStateOf(studio).noteRecording = c.recording;
    const TrackGainPair g = TrackGains(studio, 3, c.mode);
    EXPECT_DOUBLE_EQ(g.left, c.left)
        << c.volume << " " << c.master << " " << c.pan << " " << c.mode;
    EXPECT_DOUBLE_EQ(g.right, c.right) << c.volume << " " << c.master << " " << c.pan;
  }
  const TrackGainPair master = TrackGains(studio, -1, 1);
  EXPECT_EQ(master.left, 1.0);
  EXPECT_EQ(master.right, 1.0);
}

TEST(RenderFades, GainRampRisesLinearlyAndTruncates) {
  std::vector<int32_t> f(8, 1000);
  f[1] = -1000;
  GainRamp(f.data(), 4, 0.0, 1.0);
  EXPECT_EQ(f, (std::vector<int32_t>{0, 0, 250, 250, 500, 500, 750, 750}));
  std::vector<int32_t> g = {999, -999, 999, -999};
  GainRamp(g.data(), 2, 1.0, 0.0);
  EXPECT_EQ(g, (std::vector<int32_t>{999, -999, 499, -499}));
}

}  // namespace
}  // namespace kv::test
