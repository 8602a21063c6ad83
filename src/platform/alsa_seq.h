#pragma once
// Internal: MIDI over the ALSA sequencer. An output opens a sequencer client with one port of
// its own, connected to the chosen destination, and sends events directly (no queue). An input
// connects a port of its own from the chosen source and reads events on its own thread.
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

// Ports that can receive (outputs) or send (inputs) MIDI, other than the system's own.
// Returns 0, or the negative error of opening the sequencer (-ENOENT when there is none).
int ListSeqPorts(bool outputs, std::vector<SeqPort>& ports);

std::unique_ptr<MidiOut> OpenSeqMidiOut(const SeqPort& port, MmResult& result);
std::unique_ptr<MidiIn> OpenSeqMidiIn(Clock& clock, const SeqPort& port, MidiInCallback callback,
                                      MmResult& result);

}  // namespace kv::mm
