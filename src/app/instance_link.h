#pragma once
// How cooperating instances of the studio talk: each instance listens on a local socket named
// for the user and its 8-hex-digit id, and a message to another instance is one short line sent
// over a fresh connection to that instance's socket. A loop editor or preview instance is given
// its starter's id on the command line; the starter learns the child's id from its first
// message.
#include <QLocalServer>
#include <QObject>

class QLocalSocket;
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

enum class InstanceMessageKind : int {
  kSamplesChanged = 0,  // reload every sample from disk
  kChildStarted = 1,    // the sender is the instance this one started
  kChildEnded = 2,      // the sender is exiting
  kStopPlaying = 3,     // another instance starts playing: stop here and pass it on
  kCommand = 4,         // run a menu command (the starter asking its child to exit)
};

struct InstanceMessage {
  InstanceMessageKind kind = InstanceMessageKind::kSamplesChanged;
  uint32_t sender = 0;
  // The instance a stop request started from, so that it is not passed back to it.
  uint32_t origin = 0;
  int command = 0;
  bool operator==(const InstanceMessage&) const = default;
};

// One line: "KV <kind> <sender> <origin> <command 5 digits>\n", ids as 8 hex digits.
std::string EncodeInstanceMessage(const InstanceMessage& message);
// Untrusted input: anything not of that exact form is refused.
std::optional<InstanceMessage> DecodeInstanceMessage(const std::string& line);

// "korvella-<uid>-<8 hex digits>".
QString InstanceServerName(uint32_t id);
// This process's id: its process id.
uint32_t OwnInstanceId();

class InstanceLink : public QObject {
  Q_OBJECT

 public:
  explicit InstanceLink(QObject* parent = nullptr);
  ~InstanceLink() override;

  // Listens under `id`; false when the socket cannot be made.
  bool Listen(uint32_t id);
  void Close();
  uint32_t id() const { return id_; }

  // Delivers a message to instance `target`; false when it cannot be reached in time.
  bool Send(uint32_t target, const InstanceMessage& message);

 signals:
  void received(const kv::InstanceMessage& message);

 private:
  void Accept();
  void ReadFrom(QLocalSocket* socket);

  QLocalServer server_;
  uint32_t id_ = 0;
};

}  // namespace kv
