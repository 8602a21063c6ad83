/*
 * Turns a name stored in a song into the path of an existing file. The name is first normalised
 * (backslashes become slashes and a drive letter is dropped) and tried as a path, with a relative
 * name taken inside the song's folder. Failing that, its last component alone is matched without
 * regard to case. Filesystem queries use error codes, so an unreadable folder simply finds
 * nothing.
 */
#include "song/path_resolve.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kv {

namespace fs = std::filesystem;

namespace {

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(const std::string& name) {
  return name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':';
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // An empty path or a directory is never a file.
  return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The file in `folder` named `name` in any case; the exact spelling first, else the first
// match in name order so that the choice does not depend on the directory's order.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return "";
  std::string exact = JoinFolder(folder, name);
  if (IsFile(exact)) return exact;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec), end;
  std::string best;
  // An error while opening or stepping ends the scan, keeping any match found so far.
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (!SameIgnoringCase(entry, name)) continue;
    std::string full = JoinFolder(folder, entry);
    if (IsFile(full) && (best.empty() || full < best)) best = full;
  }
  return best;
}

std::string WithSlashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // Only A to Z are folded; other bytes must match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsAbsoluteStoredName(const std::string& name) {
  return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || HasDrive(name);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return "";
  // A lone leading separator is kept: "/song.trk" gives "/", not "".
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string AbsoluteStoredName(const std::string& name, const std::string& folder) {
  if (IsAbsoluteStoredName(name)) return name;
  return JoinFolder(folder, name);
}

std::string ResolveStoredPath(const std::string& name, const std::string& folder,
                              const std::vector<std::string>& searchFolders) {
  if (name.empty()) return "";
  std::string local = WithSlashes(HasDrive(name) ? name.substr(2) : name);
  // A drive-relative name such as "C:Kick.wav" becomes "/Kick.wav", so every name with a drive
  // letter is tried as rooted. This also leaves `local` non-empty for the index on the next line.
  if (HasDrive(name) && (local.empty() || local[0] != '/')) local = "/" + local;
  std::string direct = local[0] == '/' ? local : JoinFolder(folder, local);
  if (IsFile(direct)) return direct;

  // With no "/" at all, npos + 1 wraps to 0 and the whole name is kept; "/Loops/Kick.WAV" gives
  // "Kick.WAV".
  std::string fileName = local.substr(local.find_last_of('/') + 1);
  std::string found = FindIgnoringCase(folder, fileName);
  for (size_t i = 0; found.empty() && i < searchFolders.size(); ++i)
    found = FindIgnoringCase(searchFolders[i], fileName);
  return found;
}

}  // namespace kv
