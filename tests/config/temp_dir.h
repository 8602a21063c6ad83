/*
 * TempDir gives the running test its own directory under the system temp path, named from the
 * process id and the test's suite and name. The directory is emptied when the object is built and
 * removed when it is destroyed. WriteFile, ReadFile and Junk write, read back and generate
 * whole-file byte contents.
 */
#pragma once
// A fresh folder per test, removed afterwards, and whole-file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kv::test {

struct TempDir {
  std::filesystem::path dir;
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised test names hold '/', which would otherwise split the name into nested
    // directories.
    for (char& c : name)
      if (c == '/') c = '_';
    dir = std::filesystem::temp_directory_path() /
          ("kv_config_" + std::to_string(getpid()) + "_" + name);
    // Clears anything already at that path, so each test starts from an empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Deterministic junk with NUL bytes, line breaks, brackets and '=' among it.
inline std::string Junk(size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    // A linear congruential step, so the same seed always gives the same bytes.
    seed = seed * 1103515245u + 12345u;
    unsigned r = (seed >> 16) & 0xFF;
    c = r < 12 ? "\n[]=;\r \"\0xy"[r] : static_cast<char>(r);
  }
  return s;
}

}  // namespace kv::test
