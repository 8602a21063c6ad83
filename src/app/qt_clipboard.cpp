/*
 * Publishes the track clipboard's bytes on the desktop clipboard under a MIME type built from the
 * format name, and also writes them to a per-user stash folder. Get and Holds prefer the desktop
 * clipboard and fall back to the stash file only when the desktop clipboard holds nothing at all,
 * so an older stash never overrides data another program put there. Empty clears the desktop
 * clipboard together with every stashed copy.
 */
#include "app/qt_clipboard.h"

#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"

namespace kv {

// Only ASCII A to Z are lowered; every other byte is kept as it is, so "Korvella Channels" gives
// application/x-korvella-channels.
std::string ClipboardMimeType(const std::string& format) {
  std::string type = "application/x-";
  for (char c : format) {
    if (c == ' ')
      type += '-';
    else if (c >= 'A' && c <= 'Z')
      type += static_cast<char>(c - 'A' + 'a');
    else
      type += c;
  }
  return type;
}

// An unset or empty XDG_RUNTIME_DIR falls back to the temporary folder, with the uid in the name
// so users sharing that folder get separate stashes.
std::string DefaultClipboardStash() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != 0) return std::string(runtime) + "/korvella";
  return QDir::tempPath().toStdString() + "/korvella-" + std::to_string(getuid());
}

QtSystemClipboard::QtSystemClipboard(std::string stash)
    : stash_(stash.empty() ? DefaultClipboardStash() : std::move(stash)) {}

std::string QtSystemClipboard::StashFile(const std::string& format) const {
  // substr(14) drops the 14 characters of "application/x-", for example giving
  // clipboard-korvella-channels.
  return stash_ + "/clipboard-" + ClipboardMimeType(format).substr(14);  // after "application/x-"
}

bool QtSystemClipboard::DesktopEmpty() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data == nullptr || data->formats().isEmpty();
}

// Only files starting with "clipboard-" are removed; the folder and any other files stay, and
// errors are ignored.
void QtSystemClipboard::Empty() {
  QGuiApplication::clipboard()->clear();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(stash_, ec))
    if (entry.path().filename().string().rfind("clipboard-", 0) == 0)
      std::filesystem::remove(entry.path(), ec);
}

// The clipboard takes ownership of the QMimeData passed to setMimeData.
void QtSystemClipboard::Put(const std::string& format, const std::vector<uint8_t>& bytes) {
  auto* data = new QMimeData;
  data->setData(QString::fromStdString(ClipboardMimeType(format)),
                QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(data);
  // The stash is a convenience: a copy that cannot be kept there is still on the clipboard.
  std::error_code ec;
  std::filesystem::create_directories(stash_, ec);
  // Replaces the folder's permissions with read, write and search for the owner only.
  std::filesystem::permissions(stash_, std::filesystem::perms::owner_all, ec);
  AtomicFile file;
  if (!file.Open(StashFile(format))) return;
  // A short write leaves the file uncommitted.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) == bytes.size()) file.Commit();
}

bool QtSystemClipboard::Get(const std::string& format, std::vector<uint8_t>& bytes) const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const QString type = QString::fromStdString(ClipboardMimeType(format));
  if (data && data->hasFormat(type)) {
    const QByteArray held = data->data(type);
    bytes.assign(held.begin(), held.end());
    return true;
  }
  // When the desktop clipboard holds something of another format, that wins and the stash is not
  // read.
  if (!DesktopEmpty()) return false;
  std::ifstream in(StashFile(format), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  // Reaching end of file is success; only a read error sets bad().
  return !in.bad();
}

bool QtSystemClipboard::Holds(const std::string& format) const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data && data->hasFormat(QString::fromStdString(ClipboardMimeType(format)))) return true;
  std::error_code ec;
  return DesktopEmpty() && std::filesystem::exists(StashFile(format), ec);
}

}  // namespace kv
