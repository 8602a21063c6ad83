/*
 * MIDI over one shared ALSA sequencer client with an output port and an input port. SeqMidiOut and
 * SeqMidiIn each hold a shared pointer to the SeqClient and, while they exist, connect one device
 * to its port. Output bytes are encoded into events and sent straight to the output port's
 * subscribers under `outMutex_`. A thread reads the input port, decodes short messages and passes
 * each to the one sink set by the last Start, with a time relative to that Start. ListSeqPorts
 * opens a separate short-lived handle to enumerate ports.
 */
#include "platform/alsa_seq.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/alsa_pcm.h"

namespace kv::mm {
namespace {

// Poll timeout; it also bounds how long the destructor's join waits after `quit_` is set.
constexpr int kInputPollMs = 20;

// Maps a negative errno from opening the sequencer or creating its ports; a missing sequencer
// gives NoDriver.
MmResult SeqError(int err) {
  switch (-err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return MmResult::NoDriver;
    case EBUSY:
    case EPERM:
      return MmResult::Allocated;
    case ENOMEM:
      return MmResult::NoMem;
    default:
      return MmResult::Error;
  }
}

// Maps the negative errno of a connect call; OpenSeqMidiOut and OpenSeqMidiIn treat -EBUSY as
// success before calling this.
MmResult ConnectError(int err) {
  switch (-err) {
    case ENOENT:
    case EINVAL:
    case ENODEV:
      return MmResult::BadDeviceId;  // the port has gone
    case EBUSY:
    case EPERM:
      return MmResult::Allocated;
    default:
      return MmResult::Error;
  }
}

// `error`, when given, receives the raw return of snd_seq_open, so ListSeqPorts can pass it on
// unmapped.
snd_seq_t* OpenSeq(int mode, int flags, MmResult& result, int* error = nullptr) {
  SilenceAlsaErrors();
  snd_seq_t* seq = nullptr;
  int err = snd_seq_open(&seq, "default", mode, flags);
  if (error != nullptr) *error = err;
  if (err < 0) {
    result = SeqError(err);
    return nullptr;
  }
  snd_seq_set_client_name(seq, "Korvella");
  result = MmResult::Ok;
  return seq;
}

}  // namespace

// Korvella's own client: its output and input ports exist as long as the client, so other tools
// can connect to them at any time, and the devices chosen in the menus are connected to them.
class SeqClient {
 public:
  SeqClient(Clock& clock, snd_seq_t* seq, int outPort, int inPort, snd_midi_event_t* encoder,
            snd_midi_event_t* decoder)
      : clock_(clock),
        seq_(seq),
        outPort_(outPort),
        inPort_(inPort),
        encoder_(encoder),
        decoder_(decoder) {
    snd_midi_event_no_status(decoder_, 1);  // every message with its own status byte
    // The thread is started last, once every member it reads is set.
    thread_ = std::thread([this] { Run(); });
  }
  ~SeqClient() {
    // The thread is stopped and joined before the decoder and handle it uses are freed.
    quit_.store(true);
    thread_.join();
    snd_midi_event_free(encoder_);
    snd_midi_event_free(decoder_);
    snd_seq_close(seq_);
  }
  SeqClient(const SeqClient&) = delete;
  SeqClient& operator=(const SeqClient&) = delete;

  int id() const { return snd_seq_client_id(seq_); }

  // The four connection calls return or ignore the raw ALSA result; they take `outMutex_`, the
  // same lock as sending.
  int ConnectOut(const SeqPort& dest) {
    std::lock_guard lock(outMutex_);
    return snd_seq_connect_to(seq_, outPort_, dest.client, dest.port);
  }
  void DisconnectOut(const SeqPort& dest) {
    std::lock_guard lock(outMutex_);
    snd_seq_disconnect_to(seq_, outPort_, dest.client, dest.port);
  }
  int ConnectIn(const SeqPort& source) {
    std::lock_guard lock(outMutex_);
    return snd_seq_connect_from(seq_, inPort_, source.client, source.port);
  }
  void DisconnectIn(const SeqPort& source) {
    std::lock_guard lock(outMutex_);
    snd_seq_disconnect_from(seq_, inPort_, source.client, source.port);
  }

  MmResult ShortMsg(uint32_t message) {
    uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                        static_cast<uint8_t>(message >> 16)};
    // The message is packed low byte first. For example, 0x00403C90 gives the bytes 90 3C 40, and
    // their length comes from the status byte. A length of 0 means the first byte does not start a
    // short message.
    int length = ShortMessageLength(bytes[0]);
    if (length == 0) return MmResult::InvalidParam;
    std::lock_guard lock(outMutex_);
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Resetting the encoder keeps state left over from an earlier message out of this one.
    snd_midi_event_reset_encode(encoder_);
    // The encoder must consume every byte and produce a real event, or the message is refused.
    if (snd_midi_event_encode(encoder_, bytes, length, &ev) != length ||
        ev.type == SND_SEQ_EVENT_NONE)
      return MmResult::InvalidParam;
    return Send(ev);
  }

  MmResult LongMsg(MidiLongHeader& header) {
    // A null pointer is accepted only with zero length.
    if (header.data == nullptr && header.length > 0) return MmResult::InvalidParam;
    std::lock_guard lock(outMutex_);
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_sysex(&ev, header.length, const_cast<uint8_t*>(header.data));
    MmResult r = Send(ev);
    // `done` is set whether or not sending succeeded, so the caller never waits on a failed
    // message.
    header.done.store(true, std::memory_order_release);
    return r;
  }

  // Where what arrives at the input port goes; null: nowhere.
  void SetSink(MidiInCallback* sink, uint32_t startMs) {
    // Holding `sinkMutex_` here and during delivery means that once SetSink returns, the previous
    // sink is no longer being called. One sink serves the whole client, so the last Start wins.
    std::lock_guard lock(sinkMutex_);
    sink_ = sink;
    startMs_ = startMs;
  }

 private:
  // Sent to the output port's subscribers: the chosen device and any tool connected to it.
  MmResult Send(snd_seq_event_t& ev) {
    snd_seq_ev_set_source(&ev, outPort_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    // With the non-blocking handle, a full output buffer makes this fail and the message is
    // dropped as Error.
    return snd_seq_event_output_direct(seq_, &ev) < 0 ? MmResult::Error : MmResult::Ok;
  }

  void Run() {
    // Descriptors are fetched once for the life of the thread.
    int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(count > 0 ? count : 0);
    if (count > 0) snd_seq_poll_descriptors(seq_, fds.data(), count, POLLIN);
    while (!quit_.load()) {
      // A timeout or poll error just loops, so `quit_` is checked at least every 20 ms.
      if (poll(fds.data(), fds.size(), kInputPollMs) <= 0) continue;
      snd_seq_event_t* ev = nullptr;
      // Drains every event already waiting before polling again.
      while (snd_seq_event_input(seq_, &ev) >= 0 && ev != nullptr) {
        // Events addressed to any port other than the input port are skipped.
        if (ev->dest.port != inPort_) continue;
        uint8_t bytes[16];
        long n = snd_midi_event_decode(decoder_, bytes, sizeof bytes, ev);
        int length = n > 0 ? ShortMessageLength(bytes[0]) : 0;
        // Only complete short messages are delivered; system exclusive and undecodable events are
        // dropped.
        if (length == 0 || n < length) continue;
        // Repacked in the same low-byte-first layout that ShortMsg accepts.
        uint32_t message = bytes[0];
        if (length > 1) message |= bytes[1] << 8;
        if (length > 2) message |= static_cast<uint32_t>(bytes[2]) << 16;
        std::lock_guard lock(sinkMutex_);
        // An empty callback is treated the same as no sink.
        if (sink_ != nullptr && *sink_) (*sink_)(message, clock_.NowMillis() - startMs_);
      }
    }
  }

  Clock& clock_;
  snd_seq_t* seq_;
  int outPort_, inPort_;
  snd_midi_event_t* encoder_;
  snd_midi_event_t* decoder_;
  std::mutex outMutex_;
  std::mutex sinkMutex_;
  MidiInCallback* sink_ = nullptr;
  uint32_t startMs_ = 0;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

namespace {

class SeqMidiOut final : public MidiOut {
 public:
  SeqMidiOut(std::shared_ptr<SeqClient> client, const SeqPort& dest)
      : client_(std::move(client)), dest_(dest) {}
  // Removes only this device's connection; the shared client and its ports live on for other
  // devices and tools.
  ~SeqMidiOut() override { client_->DisconnectOut(dest_); }

  MmResult ShortMsg(uint32_t message) override { return client_->ShortMsg(message); }
  MmResult LongMsg(MidiLongHeader& header) override { return client_->LongMsg(header); }

 private:
  std::shared_ptr<SeqClient> client_;
  SeqPort dest_;
};

class SeqMidiIn final : public MidiIn {
 public:
  SeqMidiIn(Clock& clock, std::shared_ptr<SeqClient> client, const SeqPort& source,
            MidiInCallback callback)
      : clock_(clock),
        client_(std::move(client)),
        source_(source),
        callback_(std::move(callback)) {}
  ~SeqMidiIn() override {
    // The sink is cleared first, so no event reaches the callback while the connection is being
    // removed.
    client_->SetSink(nullptr, 0);
    client_->DisconnectIn(source_);
  }

  MmResult Start() override {
    // The sink points at this object's own callback, and incoming times are measured from this
    // moment.
    client_->SetSink(&callback_, clock_.NowMillis());
    return MmResult::Ok;
  }
  MmResult Stop() override {
    client_->SetSink(nullptr, 0);
    return MmResult::Ok;
  }

 private:
  Clock& clock_;
  std::shared_ptr<SeqClient> client_;
  SeqPort source_;
  MidiInCallback callback_;
};

}  // namespace

// Results are appended to `ports` without clearing it first.
int ListSeqPorts(bool outputs, std::vector<SeqPort>& ports, int ownClient) {
  MmResult ignored;
  int err = 0;
  snd_seq_t* seq = OpenSeq(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK, ignored, &err);
  if (seq == nullptr) return err;
  // A destination must accept writes and write subscriptions; a source must allow reads and read
  // subscriptions.
  const unsigned need = outputs ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    int id = snd_seq_client_info_get_client(client);
    // The system client, this temporary handle's own client and `ownClient` are never listed.
    if (id == SND_SEQ_CLIENT_SYSTEM || id == self || id == ownClient) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      unsigned caps = snd_seq_port_info_get_capability(port);
      // Ports flagged not to be exported are hidden like the system ports.
      if ((caps & need) != need || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      ports.push_back({id, snd_seq_port_info_get_port(port),
                       std::string(snd_seq_client_info_get_name(client)) + ": " +
                           snd_seq_port_info_get_name(port)});
    }
  }
  snd_seq_close(seq);
  return 0;
}

std::shared_ptr<SeqClient> OpenSeqClient(Clock& clock, MmResult& result) {
  // Non-blocking: a synth that stops reading must never hold up the thread that sends MIDI;
  // a message that finds the queue full is dropped and reported as an error.
  snd_seq_t* seq = OpenSeq(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK, result);
  if (seq == nullptr) return nullptr;
  const int outPort = snd_seq_create_simple_port(
      seq, "Korvella MIDI out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  const int inPort = snd_seq_create_simple_port(
      seq, "Korvella MIDI in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  snd_midi_event_t* encoder = nullptr;
  snd_midi_event_t* decoder = nullptr;
  // `err` takes the first failing port's error, then the first failure creating the encoder or the
  // decoder, each with a 16-byte buffer.
  int err = outPort < 0 ? outPort : inPort;
  if (err >= 0) err = snd_midi_event_new(16, &encoder);
  if (err >= 0) err = snd_midi_event_new(16, &decoder);
  if (err < 0) {
    // Only the encoder can exist at this point, because a failed decoder creation leaves `decoder`
    // null.
    if (encoder != nullptr) snd_midi_event_free(encoder);
    result = SeqError(err);
    snd_seq_close(seq);
    return nullptr;
  }
  result = MmResult::Ok;
  return std::make_shared<SeqClient>(clock, seq, outPort, inPort, encoder, decoder);
}

int SeqClientId(const SeqClient& client) {
  return client.id();
}

std::unique_ptr<MidiOut> OpenSeqMidiOut(std::shared_ptr<SeqClient> client, const SeqPort& dest,
                                        MmResult& result) {
  const int err = client->ConnectOut(dest);
  // Already connected (by us or by the user's patchbay) is as good as connected.
  if (err < 0 && err != -EBUSY) {
    result = ConnectError(err);
    return nullptr;
  }
  result = MmResult::Ok;
  return std::make_unique<SeqMidiOut>(std::move(client), dest);
}

std::unique_ptr<MidiIn> OpenSeqMidiIn(Clock& clock, std::shared_ptr<SeqClient> client,
                                      const SeqPort& source, MidiInCallback callback,
                                      MmResult& result) {
  const int err = client->ConnectIn(source);
  // The same rule as for outputs: an existing connection from this source counts as success.
  if (err < 0 && err != -EBUSY) {
    result = ConnectError(err);
    return nullptr;
  }
  result = MmResult::Ok;
  return std::make_unique<SeqMidiIn>(clock, std::move(client), source, std::move(callback));
}

}  // namespace kv::mm
