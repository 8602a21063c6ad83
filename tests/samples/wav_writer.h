#pragma once
// Builds RIFF/WAVE files byte by byte for the sample tests, including the odd ones: chunks in
// any order, odd sizes with or without pad bytes, sizes that lie, other forms and byte orders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kv::test {

inline std::string Le16(uint16_t v) {
  return {char(v & 0xFF), char(v >> 8)};
}
inline std::string Le32(uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// A chunk with its header and, for an odd size, a pad byte. `size` overrides the stored size.
inline std::string Chunk(const std::string& id, const std::string& body, bool pad = true,
                         int64_t size = -1) {
  std::string out = id + Le32(size < 0 ? uint32_t(body.size()) : uint32_t(size)) + body;
  if (pad && (body.size() & 1)) out += '\0';
  return out;
}

inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                           size_t size = 16) {
  uint16_t align = uint16_t(channels * bits / 8);
  std::string body =
      Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
  body.resize(size, '\0');
  return body;
}

inline std::string Riff(const std::string& chunks, const std::string& form = "WAVE",
                        const std::string& id = "RIFF", int64_t size = -1) {
  std::string body = form + chunks;
  return id + Le32(size < 0 ? uint32_t(body.size()) : uint32_t(size)) + body;
}

inline std::string Pcm16(const std::vector<int16_t>& values) {
  std::string out;
  for (int16_t v : values) out += Le16(uint16_t(v));
  return out;
}
inline std::string Pcm8(const std::vector<uint8_t>& values) {
  return std::string(values.begin(), values.end());
}

// A plain WAV file: "fmt " then "data".
inline std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() /
            ("kv_samples_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Leaves an input for a fuzzer's seed corpus.
inline void WriteSeed(const std::string& target, const std::string& name,
                      const std::string& bytes) {
  WriteBytes(std::filesystem::path(KORVELLA_SEEDS) / target / name, bytes);
}

}  // namespace kv::test
