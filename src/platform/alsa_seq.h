#pragma once
// Internal: MIDI over the ALSA sequencer. Korvella keeps one sequencer client ("Korvella") with
// one output and one input port for as long as the device system lives, so other tools can
// connect to it too. Opening an output connects the output port to the chosen destination and
// sends events directly (no queue); opening an input connects the chosen source to the input
// port, whose events the client reads on its own thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_device.h"
#include "platform/mm_clock.h"

namespace kv::mm {

struct SeqPort {
  int client = 0;
  int port = 0;
  std::string name;  // "Client name: Port name"
};

class SeqClient;

// Ports that can receive (outputs) or send (inputs) MIDI, other than the system's own and those
// of client `ownClient`. Returns 0, or the negative error of opening the sequencer (-ENOENT
// when there is none).
int ListSeqPorts(bool outputs, std::vector<SeqPort>& ports, int ownClient = -1);

// Korvella's own client with its two ports; null with `result` set when there is no sequencer.
std::shared_ptr<SeqClient> OpenSeqClient(Clock& clock, MmResult& result);
int SeqClientId(const SeqClient& client);

std::unique_ptr<MidiOut> OpenSeqMidiOut(std::shared_ptr<SeqClient> client, const SeqPort& port,
                                        MmResult& result);
std::unique_ptr<MidiIn> OpenSeqMidiIn(Clock& clock, std::shared_ptr<SeqClient> client,
                                      const SeqPort& port, MidiInCallback callback,
                                      MmResult& result);

}  // namespace kv::mm
