// The WAV reader's fuzz harness, run on a few inputs as a plain test: it must work through
// memory and leave no file behind, however many inputs it is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "samples/wav_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kv {
namespace {

using namespace kv::test;

int HarnessFilesInTemp() {
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().find("kv_fuzz_wav") != std::string::npos) ++count;
  return count;
}

TEST(WavFuzzHarness, ReadsItsInputsFromMemoryAndLeavesNoFile) {
  const std::string inputs[] = {
      Wav(2, 44100, 16, Pcm16({1, 2, 3, 4, 5, 6, 7, 8})) + "\x10\x20\x30\x01\x40\x50\x02\x00",
      Wav(1, 8000, 8, Pcm8({1, 2, 3})),
      Riff(Chunk("fmt ", FmtBody(3, 2, 44100, 32))),
      "RIFF",
  };
  const int before = HarnessFilesInTemp();
  for (const std::string& input : inputs)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
              0);
  EXPECT_EQ(HarnessFilesInTemp(), before);
}

}  // namespace
}  // namespace kv
