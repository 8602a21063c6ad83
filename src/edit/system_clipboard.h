#pragma once
// The system clipboard as the clipboard operations see it: bytes kept under a format name.
// The studio plugs in the desktop's clipboard; tests and headless tools use the in-memory one,
// which two studios may share to exchange tracks as two running instances would.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv {

class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  // Drops everything the clipboard holds.
  virtual void Empty() = 0;
  virtual void Put(const std::string& format, const std::vector<uint8_t>& bytes) = 0;
  // False when nothing is held under the format.
  virtual bool Get(const std::string& format, std::vector<uint8_t>& bytes) const = 0;
};

class MemoryClipboard : public SystemClipboard {
 public:
  void Empty() override { held_.clear(); }
  void Put(const std::string& format, const std::vector<uint8_t>& bytes) override {
    held_[format] = bytes;
  }
  bool Get(const std::string& format, std::vector<uint8_t>& bytes) const override {
    auto it = held_.find(format);
    if (it == held_.end()) return false;
    bytes = it->second;
    return true;
  }

 private:
  std::map<std::string, std::vector<uint8_t>> held_;
};

}  // namespace kv
