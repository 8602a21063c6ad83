#include "app/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kv {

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

void QtSystemClipboard::Empty() {
  QGuiApplication::clipboard()->clear();
}

void QtSystemClipboard::Put(const std::string& format, const std::vector<uint8_t>& bytes) {
  auto* data = new QMimeData;
  data->setData(QString::fromStdString(ClipboardMimeType(format)),
                QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(data);
}

bool QtSystemClipboard::Get(const std::string& format, std::vector<uint8_t>& bytes) const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const QString type = QString::fromStdString(ClipboardMimeType(format));
  if (!data || !data->hasFormat(type)) return false;
  const QByteArray held = data->data(type);
  bytes.assign(held.begin(), held.end());
  return true;
}

bool QtSystemClipboard::Holds(const std::string& format) const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(QString::fromStdString(ClipboardMimeType(format)));
}

}  // namespace kv
