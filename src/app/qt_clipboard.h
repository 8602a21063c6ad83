#pragma once
// The desktop clipboard as the track clipboard's system clipboard: each format name is kept
// under a private MIME type ("Korvella Channels" as application/x-korvella-channels), so other
// running instances can paste the tracks.
//
// Without a clipboard manager the desktop forgets what a program put on the clipboard when the
// program ends. Each copy is therefore also kept in a stash folder, and a studio finding the
// desktop clipboard empty (nobody holds anything) reads the format from there: tracks copied
// before an exit can still be pasted by the studio started again.
#include <string>

#include "edit/system_clipboard.h"

namespace kv {

// "application/x-" and the name in lower case with spaces as hyphens.
std::string ClipboardMimeType(const std::string& format);

// The stash folder for the current user: $XDG_RUNTIME_DIR/korvella, else a folder of the
// user's own in the temporary folder.
std::string DefaultClipboardStash();

class QtSystemClipboard : public SystemClipboard {
 public:
  // `stash`: the folder copies are kept in (DefaultClipboardStash() when empty).
  explicit QtSystemClipboard(std::string stash = {});
  void Empty() override;
  void Put(const std::string& format, const std::vector<uint8_t>& bytes) override;
  bool Get(const std::string& format, std::vector<uint8_t>& bytes) const override;
  // True when the desktop clipboard holds data of the format.
  bool Holds(const std::string& format) const;

 private:
  std::string StashFile(const std::string& format) const;
  // True when no program holds anything on the desktop clipboard.
  static bool DesktopEmpty();

  std::string stash_;
};

}  // namespace kv
