#pragma once
// The desktop clipboard as the track clipboard's system clipboard: each format name is kept
// under a private MIME type ("Korvella Channels" as application/x-korvella-channels), so other
// running instances can paste the tracks.
#include <string>

#include "edit/system_clipboard.h"

namespace kv {

// "application/x-" and the name in lower case with spaces as hyphens.
std::string ClipboardMimeType(const std::string& format);

class QtSystemClipboard : public SystemClipboard {
 public:
  void Empty() override;
  void Put(const std::string& format, const std::vector<uint8_t>& bytes) override;
  bool Get(const std::string& format, std::vector<uint8_t>& bytes) const override;
  // True when the desktop clipboard holds data of the format.
  bool Holds(const std::string& format) const;
};

}  // namespace kv
