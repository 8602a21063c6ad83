// The built-in outputs paced by a manual clock: buffers finish at the rate they would play, the
// position counts bytes played, and pause, restart, reset and the capture file behave as the
// mixer relies on. One test runs the real-time clock and ALSA's own "null" PCM end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/alsa_pcm.h"
#include "platform/device_system.h"
#include "platform/offline_devices.h"

namespace kv::mm {
namespace {

// 1000 frames a second of 16-bit mono: one frame, two bytes, per millisecond.
const WaveFormat kSlow{1, 16, 1000};

struct Buffer {
  explicit Buffer(uint32_t bytes, uint8_t fill = 0) : data(bytes, fill) {
    header.data = data.data();
    header.length = bytes;
  }
  std::vector<uint8_t> data;
  WaveHeader header;
};
// Headers cannot move, so buffers live in a deque.
using Buffers = std::deque<Buffer>;

Buffers MakeBuffers(int count, uint32_t bytes) {
  Buffers buffers;
  for (int i = 0; i < count; ++i) buffers.emplace_back(bytes);
  return buffers;
}

class NullOutput : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(devices.OpenWaveOut(kWaveOutNull, kSlow, out), MmResult::Ok); }
  void Queue(Buffers& buffers) {
    for (Buffer& b : buffers) ASSERT_EQ(out->Write(b.header), MmResult::Ok);
  }
  static int DoneCount(const Buffers& buffers) {
    int n = 0;
    for (const Buffer& b : buffers) n += b.header.done.load();
    return n;
  }

  ManualClock clock;
  DeviceSystem devices{Offline(&clock)};
  std::unique_ptr<WaveOut> out;
};

TEST_F(NullOutput, BuffersFinishAtThePlayingRateAfterRestart) {
  Buffers buffers = MakeBuffers(3, 100);  // 50 ms each
  Queue(buffers);
  clock.AdvanceMillis(500);  // opened paused: nothing plays
  EXPECT_EQ(out->Position(), 0u);
  EXPECT_EQ(DoneCount(buffers), 0);

  ASSERT_EQ(out->Restart(), MmResult::Ok);
  clock.AdvanceMillis(30);
  EXPECT_EQ(out->Position(), 60u);
  EXPECT_EQ(DoneCount(buffers), 0);
  clock.AdvanceMillis(20);
  EXPECT_TRUE(buffers[0].header.done);  // settled when Advance returns, without a poll
  EXPECT_FALSE(buffers[1].header.done);
  EXPECT_EQ(out->Position(), 100u);
  clock.AdvanceMillis(49);
  EXPECT_EQ(DoneCount(buffers), 1);
  clock.AdvanceMillis(1);
  EXPECT_EQ(DoneCount(buffers), 2);
  clock.AdvanceMillis(1000);  // runs dry: the position stops at the end of the data
  EXPECT_EQ(DoneCount(buffers), 3);
  EXPECT_EQ(out->Position(), 300u);
  EXPECT_FALSE(buffers[2].header.queued);
}

TEST_F(NullOutput, DataQueuedAfterRunningDryPlaysFromWhenItArrives) {
  Buffers first = MakeBuffers(1, 20), second = MakeBuffers(1, 20);
  Queue(first);
  out->Restart();
  clock.AdvanceMillis(100);
  EXPECT_EQ(out->Position(), 20u);
  Queue(second);
  clock.AdvanceMillis(5);
  EXPECT_EQ(out->Position(), 30u);
  EXPECT_FALSE(second[0].header.done);
  clock.AdvanceMillis(5);
  EXPECT_TRUE(second[0].header.done);
}

TEST_F(NullOutput, PauseHoldsThePositionAndRestartContinues) {
  Buffers buffers = MakeBuffers(1, 200);
  Queue(buffers);
  out->Restart();
  clock.AdvanceMillis(40);
  ASSERT_EQ(out->Pause(), MmResult::Ok);
  clock.AdvanceMillis(500);
  EXPECT_EQ(out->Position(), 80u);
  out->Restart();
  clock.AdvanceMillis(59);
  EXPECT_EQ(out->Position(), 198u);
  EXPECT_FALSE(buffers[0].header.done);
  clock.AdvanceMillis(1);
  EXPECT_TRUE(buffers[0].header.done);
}

TEST_F(NullOutput, ResetReturnsEveryBufferAndZeroesThePosition) {
  Buffers buffers = MakeBuffers(4, 100);
  Queue(buffers);
  out->Restart();
  clock.AdvanceMillis(70);
  ASSERT_EQ(out->Reset(), MmResult::Ok);
  EXPECT_EQ(DoneCount(buffers), 4);
  EXPECT_EQ(out->Position(), 0u);
  // Still playing after a reset: a new buffer starts at once and counts from 0.
  Buffers again = MakeBuffers(1, 10);
  Queue(again);
  clock.AdvanceMillis(5);
  EXPECT_EQ(out->Position(), 10u);
  EXPECT_TRUE(again[0].header.done);

  // And a paused output stays paused through a reset.
  out->Pause();
  Buffers held = MakeBuffers(1, 10);
  Queue(held);
  out->Reset();
  EXPECT_TRUE(held[0].header.done);
  Queue(held);
  clock.AdvanceMillis(100);
  EXPECT_FALSE(held[0].header.done);
  out.reset();  // before the buffers it holds go
}

TEST_F(NullOutput, RefusesHeadersItCannotQueue) {
  Buffer b(100);
  ASSERT_EQ(out->Write(b.header), MmResult::Ok);
  EXPECT_EQ(out->Write(b.header), MmResult::StillPlaying);
  Buffer odd(3);
  EXPECT_EQ(out->Write(odd.header), MmResult::InvalidParam);
  WaveHeader empty;
  empty.length = 4;
  EXPECT_EQ(out->Write(empty), MmResult::InvalidParam);
  out.reset();  // closing returns what was still queued
  EXPECT_TRUE(b.header.done);
}

TEST_F(NullOutput, OutputsRestartedTogetherStayInStep) {
  std::unique_ptr<WaveOut> second;
  ASSERT_EQ(devices.OpenWaveOut(kWaveOutNull, kSlow, second), MmResult::Ok);
  Buffers a = MakeBuffers(1, 400), b = MakeBuffers(1, 400);
  Queue(a);
  ASSERT_EQ(second->Write(b[0].header), MmResult::Ok);
  WaveOut* both[] = {out.get(), second.get()};
  ASSERT_EQ(devices.RestartTogether(both), MmResult::Ok);
  for (int step = 0; step < 5; ++step) {
    clock.AdvanceMillis(37);
    EXPECT_EQ(out->Position(), second->Position());
  }
  EXPECT_EQ(out->Position(), 370u);
  out.reset();
  second.reset();
}

TEST(CaptureOutput, WritesAWavFileOfExactlyWhatWasPlayed) {
  const WaveFormat format{2, 16, 8000};  // 32 bytes a millisecond
  std::string path = testing::TempDir() + "capture_test.wav";
  ManualClock clock;
  DeviceSystem devices(Offline(&clock));
  devices.SetCapturePath(path);
  std::unique_ptr<WaveOut> out;
  ASSERT_EQ(devices.OpenWaveOut(kWaveOutCapture, format, out), MmResult::Ok);
  Buffers buffers = MakeBuffers(3, 320);
  for (int i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 320; ++j) buffers[i].data[j] = static_cast<uint8_t>(i * 7 + j);
  }
  for (Buffer& b : buffers) out->Write(b.header);
  out->Restart();
  clock.AdvanceMillis(15);  // the second buffer half played
  clock.AdvanceMillis(5);
  out->Reset();  // the rest is never played, so never captured
  out.reset();

  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), 44u + 640u);
  auto u32 = [&](size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  };
  auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 640u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u);
  EXPECT_EQ(u16(22), 2u);
  EXPECT_EQ(u32(24), 8000u);
  EXPECT_EQ(u32(28), 32000u);
  EXPECT_EQ(u16(32), 4u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(40), 640u);
  std::vector<uint8_t> expected(buffers[0].data);
  expected.insert(expected.end(), buffers[1].data.begin(), buffers[1].data.end());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 44));
  std::remove(path.c_str());
}

// Waits for a condition on another thread's progress, with a bound far beyond what it needs.
template <class F>
bool Eventually(F done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(RealTimeOutputs, NullOutputAndAlsaNullPcmPlayTheirBuffersOut) {
  const WaveFormat format{2, 16, 44100};
  DeviceSystem devices(Offline());
  std::unique_ptr<WaveOut> null;
  ASSERT_EQ(devices.OpenWaveOut(kWaveOutNull, format, null), MmResult::Ok);
  MmResult result = MmResult::Error;
  std::unique_ptr<WaveOut> alsa = OpenAlsaWaveOut(devices.clock(), "null", format, result);
  ASSERT_EQ(result, MmResult::Ok);
  ASSERT_NE(alsa, nullptr);

  Buffers a = MakeBuffers(4, 1764), b = MakeBuffers(4, 1764);  // 10 ms each
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(null->Write(a[i].header), MmResult::Ok);
    ASSERT_EQ(alsa->Write(b[i].header), MmResult::Ok);
  }
  WaveOut* both[] = {null.get(), alsa.get()};
  devices.RestartTogether(both);
  EXPECT_TRUE(Eventually([&] { return a[3].header.done && b[3].header.done; }));
  EXPECT_EQ(null->Position(), 4u * 1764u);
  EXPECT_EQ(alsa->Position(), 4u * 1764u);

  // Pause and reset on the ALSA path leave nothing queued and the position at 0.
  for (Buffer& buf : b) ASSERT_EQ(alsa->Write(buf.header), MmResult::Ok);
  alsa->Pause();
  alsa->Reset();
  for (Buffer& buf : b) EXPECT_TRUE(buf.header.done);
  EXPECT_EQ(alsa->Position(), 0u);
}

}  // namespace
}  // namespace kv::mm
