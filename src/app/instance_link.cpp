/*
 * Encodes and decodes the one-line messages that instances exchange, names each instance's
 * per-user local socket, and runs the listening side. InstanceLink listens under one id; Accept
 * takes each incoming connection and ReadFrom emits received for every complete line that
 * DecodeInstanceMessage accepts, dropping the rest silently. Send is the other side: it opens a
 * short-lived blocking connection to the target's socket, writes one encoded line and disconnects.
 * Call Listen before expecting any message; id() is 0 until a Listen succeeds and again after
 * Close.
 */
#include "app/instance_link.h"

#include <unistd.h>

#include <QLocalSocket>
#include <cstdio>

#include "app/command_line.h"

namespace kv {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// Serves both as the encode buffer size and as the cap on one read and on unread bytes; a decoded
// line is exactly 28 characters once its newline is removed.
constexpr qint64 kMaxLine = 64;  // a message line is 38 characters; more is not ours

// Accepts exactly eight lowercase hex digits, the form %08x writes; uppercase or any other
// character fails, and `value` is written only on success. Example: "0000002a" gives 42.
bool ReadHex8(const std::string& text, uint32_t& value) {
  if (text.size() != 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    // Eight hex digits are at most 0xffffffff, so the value always fits in 32 bits.
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  value = v;
  return true;
}

}  // namespace

// Kind is written with %d, so it takes one character only for kinds 0 to 9; decoding accepts kinds
// 0 to 4 and commands of exactly five digits, 0 to 99999.
std::string EncodeInstanceMessage(const InstanceMessage& message) {
  char line[kMaxLine];
  std::snprintf(line, sizeof line, "KV %d %08x %08x %05d\n", static_cast<int>(message.kind),
                message.sender, message.origin, message.command);
  return line;
}

// Fields sit at fixed offsets: kind at 3, sender at 5 to 12, origin at 14 to 21, command at 23 to
// 27. The caller strips the trailing newline first.
std::optional<InstanceMessage> DecodeInstanceMessage(const std::string& line) {
  // "KV k ssssssss oooooooo ccccc"
  if (line.size() != 28 || line.compare(0, 3, "KV ") != 0 || line[4] != ' ' || line[13] != ' ' ||
      line[22] != ' ')
    return std::nullopt;
  const char kind = line[3];
  if (kind < '0' || kind > '4') return std::nullopt;
  InstanceMessage m;
  m.kind = static_cast<InstanceMessageKind>(kind - '0');
  if (!ReadHex8(line.substr(5, 8), m.sender) || !ReadHex8(line.substr(14, 8), m.origin))
    return std::nullopt;
  int command = 0;
  // Five decimal digits, most significant first: "00042" gives 42.
  for (size_t i = 23; i < 28; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    command = command * 10 + (line[i] - '0');
  }
  m.command = command;
  return m;
}

// The user id keeps different users' instances apart even on one machine.
QString InstanceServerName(uint32_t id) {
  return QStringLiteral("korvella-%1-%2")
      .arg(static_cast<qulonglong>(getuid()))
      .arg(QString::fromStdString(InstanceSuffix(id)));
}

uint32_t OwnInstanceId() {
  return static_cast<uint32_t>(getpid());
}

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {
  // Only this user may talk to the instance.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &InstanceLink::Accept);
}

InstanceLink::~InstanceLink() {
  Close();
}

// Closing first lets Listen be called again under a new id; on failure id_ stays 0, as Close left
// it.
bool InstanceLink::Listen(uint32_t id) {
  Close();
  const QString name = InstanceServerName(id);
  // A socket left behind by a crashed process with the same id would block the name.
  QLocalServer::removeServer(name);
  if (!server_.listen(name)) return false;
  id_ = id;
  return true;
}

void InstanceLink::Close() {
  if (server_.isListening()) server_.close();
  id_ = 0;
}

// Blocks for up to a second to connect and another to write; true means the bytes were written,
// not that the peer decoded or acted on them. Target 0 is refused, since 0 is what id() reports
// for an instance that is not listening.
bool InstanceLink::Send(uint32_t target, const InstanceMessage& message) {
  if (target == 0) return false;
  QLocalSocket socket;
  socket.connectToServer(InstanceServerName(target));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  const std::string line = EncodeInstanceMessage(message);
  socket.write(line.data(), static_cast<qint64>(line.size()));
  bool ok = socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(100);
  return ok;
}

void InstanceLink::Accept() {
  // Drains every pending connection; each socket deletes itself once its peer disconnects.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    // The line may have arrived before the connection was picked up.
    ReadFrom(socket);
  }
}

void InstanceLink::ReadFrom(QLocalSocket* socket) {
  // Only complete lines are read; a partial line waits for more data and the next readyRead.
  while (socket->canReadLine()) {
    QByteArray line = socket->readLine(kMaxLine);
    if (line.endsWith('\n')) line.chop(1);
    if (auto message = DecodeInstanceMessage(line.toStdString())) emit received(*message);
  }
  // A peer that sends more than a message line without ending it is not one of us.
  if (socket->bytesAvailable() > kMaxLine) socket->abort();
}

}  // namespace kv
