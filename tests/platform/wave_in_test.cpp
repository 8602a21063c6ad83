// The built-in inputs paced by a manual clock: the null input records silence at the format's
// rate, the file input plays a WAV file into the buffers, and stop and reset hand buffers back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/device_system.h"
#include "platform/offline_devices.h"

namespace kv::mm {
namespace {

const WaveFormat kSlow{1, 16, 1000};  // two bytes a millisecond

struct Buffer {
  explicit Buffer(uint32_t bytes) : data(bytes, 0xEE) {
    header.data = data.data();
    header.length = bytes;
  }
  std::vector<uint8_t> data;
  WaveHeader header;
};

// Writes a 16-bit PCM WAV with an extra chunk before the data, as recorders often do.
std::string WriteTestWav(const std::string& name, const WaveFormat& f,
                         const std::vector<uint8_t>& data) {
  std::string path = testing::TempDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 0xFF, file);
  };
  auto u16 = [&](uint32_t v) {
    std::fputc(v & 0xFF, file);
    std::fputc((v >> 8) & 0xFF, file);
  };
  std::fputs("RIFF", file);
  u32(4 + 8 + 16 + 8 + 3 + 1 + 8 + static_cast<uint32_t>(data.size()));
  std::fputs("WAVEfmt ", file);
  u32(16);
  u16(1);
  u16(f.channels);
  u32(f.samplesPerSec);
  u32(f.BytesPerSec());
  u16(f.BlockAlign());
  u16(f.bitsPerSample);
  std::fputs("LIST", file);
  u32(3);
  std::fputs("abc", file);
  std::fputc(0, file);  // pad byte of the odd-sized chunk
  std::fputs("data", file);
  u32(static_cast<uint32_t>(data.size()));
  std::fwrite(data.data(), 1, data.size(), file);
  std::fclose(file);
  return path;
}

TEST(NullInput, RecordsSilenceAtTheRateOfItsFormat) {
  ManualClock clock;
  DeviceSystem devices(Offline(&clock));
  std::unique_ptr<WaveIn> in;
  ASSERT_EQ(devices.OpenWaveIn(kWaveInNull, kSlow, in), MmResult::Ok);
  Buffer a(100), b(100);
  ASSERT_EQ(in->AddBuffer(a.header), MmResult::Ok);
  ASSERT_EQ(in->AddBuffer(b.header), MmResult::Ok);
  EXPECT_EQ(in->AddBuffer(a.header), MmResult::StillPlaying);
  clock.AdvanceMillis(100);  // not started yet
  EXPECT_EQ(a.header.bytesRecorded, 0u);

  ASSERT_EQ(in->Start(), MmResult::Ok);
  clock.AdvanceMillis(20);
  EXPECT_EQ(a.header.bytesRecorded, 40u);
  EXPECT_FALSE(a.header.done);
  clock.AdvanceMillis(40);
  EXPECT_TRUE(a.header.done);
  EXPECT_EQ(a.header.bytesRecorded, 100u);
  EXPECT_EQ(b.header.bytesRecorded, 20u);
  EXPECT_EQ(a.data, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(in->Position(), 120u);

  // Stop hands back the buffer being filled with what it holds.
  ASSERT_EQ(in->Stop(), MmResult::Ok);
  EXPECT_TRUE(b.header.done);
  EXPECT_EQ(b.header.bytesRecorded, 20u);
  ASSERT_EQ(in->AddBuffer(b.header), MmResult::Ok);
  ASSERT_EQ(in->Reset(), MmResult::Ok);
  EXPECT_TRUE(b.header.done);
  EXPECT_EQ(b.header.bytesRecorded, 0u);
  EXPECT_EQ(in->Position(), 0u);
}

TEST(NullInput, EightBitSilenceIsTheMidpoint) {
  ManualClock clock;
  DeviceSystem devices(Offline(&clock));
  std::unique_ptr<WaveIn> in;
  ASSERT_EQ(devices.OpenWaveIn(kWaveInNull, WaveFormat{1, 8, 1000}, in), MmResult::Ok);
  Buffer a(10);
  in->AddBuffer(a.header);
  in->Start();
  clock.AdvanceMillis(10);
  EXPECT_EQ(a.data, std::vector<uint8_t>(10, 0x80));
}

TEST(FileInput, PlaysTheFileIntoTheBuffersThenSilence) {
  std::vector<uint8_t> samples(60);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i + 1);
  std::string path = WriteTestWav("file_input.wav", kSlow, samples);
  ManualClock clock;
  DeviceSystem devices(Offline(&clock));
  devices.SetInputFile(path);
  std::unique_ptr<WaveIn> in;
  ASSERT_EQ(devices.OpenWaveIn(kWaveInFile, kSlow, in), MmResult::Ok);
  Buffer a(40), b(40);
  in->AddBuffer(a.header);
  in->AddBuffer(b.header);
  in->Start();
  clock.AdvanceMillis(7);
  clock.AdvanceMillis(33);  // 80 bytes: all the file, then 20 bytes of silence
  ASSERT_TRUE(a.header.done);
  ASSERT_TRUE(b.header.done);
  EXPECT_EQ(a.data, std::vector<uint8_t>(samples.begin(), samples.begin() + 40));
  std::vector<uint8_t> tail(samples.begin() + 40, samples.end());
  tail.resize(40, 0);
  EXPECT_EQ(b.data, tail);
  in.reset();

  // A file in another format, or none at all, cannot be opened as the input.
  EXPECT_EQ(devices.OpenWaveIn(kWaveInFile, WaveFormat{2, 16, 1000}, in), MmResult::BadFormat);
  devices.SetInputFile(testing::TempDir() + "missing.wav");
  EXPECT_NE(devices.OpenWaveIn(kWaveInFile, kSlow, in), MmResult::Ok);
  EXPECT_EQ(in, nullptr);
  std::remove(path.c_str());
}

TEST(FileInput, RefusesFilesThatAreNotPcmWav) {
  std::string path = testing::TempDir() + "not_a_wav.wav";
  const std::string contents[] = {
      "", "RIFF", std::string("RIFF\x04\0\0\0WAVE", 12),
      std::string("RIFF\x20\0\0\0WAVEfmt \x10\0\0\0\x03\0", 22),  // float, not PCM
      std::string("RIFF\x20\0\0\0WAVEdata\x04\0\0\0abcd", 24)};   // data before format
  for (const std::string& content : contents) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    DeviceSystem devices(Offline());
    devices.SetInputFile(path);
    std::unique_ptr<WaveIn> in;
    EXPECT_EQ(devices.OpenWaveIn(kWaveInFile, kSlow, in), MmResult::Error) << content;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kv::mm
