/*
 * Registers the program with the desktop for song (*.trk) and percussion set (*.set) files by
 * writing a freedesktop desktop entry and a shared-mime-info package in the user's data folder.
 * CheckShellRegistration runs these steps: it does nothing when the entry already names this
 * program, skips writing when the program sits in a prefix that ships its own files, and decides
 * once whether to show the welcome message. Files are written through a temporary copy and
 * renamed.
 */
#include "app/shell_registration.h"

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "song/config.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSongMime = "application/x-korvella-song";
constexpr const char* kSetMime = "application/x-korvella-percussion-set";

// The Exec line of the entry: the program quoted as desktop entries quote arguments.
std::string ExecLine(const std::string& program) {
  // Inside quotes ", `, $ and \ take a backslash; the value's own escaping then doubles
  // every backslash.
  std::string quoted = "\"";
  // Example: '$' becomes \\$ and a single backslash becomes four backslashes.
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";
    quoted += c;
  }
  // %f hands the program a single file path.
  return "Exec=" + quoted + "\" %f";
}

std::string DesktopEntry(const std::string& program) {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Korvella\n"
      << "GenericName=Music Studio\n"
      << "Comment=Build songs out of sound loops\n"
      << ExecLine(program) << "\n"
      << "Terminal=false\n"
      << "Categories=AudioVideo;Audio;Midi;\n"
      << "MimeType=" << kSongMime << ";" << kSetMime << ";\n";
  return out.str();
}

std::string MimeTypes() {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      << "  <mime-type type=\"" << kSongMime << "\">\n"
      << "    <comment>Korvella Song</comment>\n"
      << "    <glob pattern=\"*.trk\"/>\n"
      << "  </mime-type>\n"
      << "  <mime-type type=\"" << kSetMime << "\">\n"
      << "    <comment>Korvella Percussion Set</comment>\n"
      << "    <glob pattern=\"*.set\"/>\n"
      << "  </mime-type>\n"
      << "</mime-info>\n";
  return out.str();
}

// Writing path.new and renaming it means a failed write never leaves a half-written file at path.
// A failed create_directories shows up as the open failing.
bool WriteFile(const std::string& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.close();
    if (!out) return false;
  }
  fs::rename(temp, path, error);
  return !error;
}

// Lets the desktop see the new entry and types now rather than at the next login.
void RefreshDesktopDatabases(const ShellPaths& paths) {
  // Each tool runs detached and only when found. The mime database gets the mime folder two levels
  // above the package file; the desktop database gets the applications folder.
  const QString mime = QStandardPaths::findExecutable("update-mime-database");
  if (!mime.isEmpty())
    QProcess::startDetached(
        mime, {QString::fromStdString(fs::path(paths.mimeFile).parent_path().parent_path())});
  const QString desktop = QStandardPaths::findExecutable("update-desktop-database");
  if (!desktop.isEmpty())
    QProcess::startDetached(desktop,
                            {QString::fromStdString(fs::path(paths.desktopFile).parent_path())});
}

}  // namespace

// XDG_DATA_HOME counts only when it is absolute; otherwise $HOME/.local/share is used, and an
// unset HOME gives "/.local/share". The last field asks for the database refresh.
ShellPaths DefaultShellPaths() {
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    data = std::string(home ? home : "") + "/.local/share";
  }
  return {data + "/applications/korvella.desktop", data + "/mime/packages/korvella.xml", true};
}

// Registered only when the mime file exists and the desktop file has the exact Exec line for this
// program path, so a moved program gets rewritten.
bool IsShellRegistered(const ShellPaths& paths, const std::string& program) {
  std::ifstream desktop(paths.desktopFile);
  if (!desktop) return false;
  std::error_code error;
  if (!fs::is_regular_file(paths.mimeFile, error)) return false;
  const std::string wanted = ExecLine(program);
  std::string line;
  while (std::getline(desktop, line))
    if (line == wanted) return true;
  return false;
}

bool WriteShellRegistration(const ShellPaths& paths, const std::string& program) {
  const bool ok =
      WriteFile(paths.desktopFile, DesktopEntry(program)) && WriteFile(paths.mimeFile, MimeTypes());
  if (ok && paths.refreshDesktop) RefreshDesktopDatabases(paths);
  return ok;
}

// The prefix is two levels above the program: /usr/bin/korvella gives /usr, and both files must
// exist under /usr/share.
bool IsInstalledProgram(const std::string& program) {
  std::error_code error;
  const fs::path prefix = fs::path(program).parent_path().parent_path();
  return !prefix.empty() &&
         fs::is_regular_file(prefix / "share" / "applications" / "korvella.desktop", error) &&
         fs::is_regular_file(prefix / "share" / "mime" / "packages" / "korvella.xml", error);
}

// Returns true whenever a user registration was attempted, whether or not the writes succeeded.
// Welcome setting "0" never shows; "1" always shows; any other value shows only when there is no
// first recent song. Each case but "0" then stores "0".
bool CheckShellRegistration(Studio& studio, const ShellPaths& paths, const std::string& program) {
  if (IsShellRegistered(paths, program)) return false;
  // An installed program's entry and types came with it: a user copy would only shadow them.
  const bool installed = IsInstalledProgram(program);
  if (!installed) WriteShellRegistration(paths, program);
  const Config& config = ConfigOf(studio);
  const std::string show = ReadShowWelcomeWindow(config);
  if (show != "0") {
    if (show == "1" || ReadRecentSong(config, 1).empty())
      studio.user.ShowMessage(kWelcomeText, "Welcome", Icon::Information);
    WriteShowWelcomeWindow(config, "0");
  }
  return !installed;
}

}  // namespace kv
