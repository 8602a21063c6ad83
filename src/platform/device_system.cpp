/*
 * Builds the four device lists and opens devices by index, choosing among the built-in paced
 * devices, the file-backed capture output and file input, and the ALSA PCMs and sequencer ports.
 * Rescan rebuilds every list with the built-in entries first, then any simulated cards, then
 * hardware when the options allow it. Each Open method empties the out parameter, checks the index
 * (and format), and turns bad_alloc into NoMem. The sequencer client is shared by the listing and
 * the MIDI devices, and is opened on first need if Rescan did not get one.
 */
#include "platform/device_system.h"

#include <new>

#include "platform/alsa_pcm.h"
#include "platform/alsa_seq.h"
#include "platform/midi_virtual.h"
#include "platform/paced_wave_in.h"
#include "platform/paced_wave_out.h"

namespace kv::mm {
namespace {

bool InRange(int index, const std::vector<DeviceInfo>& list) {
  return index >= 0 && static_cast<size_t>(index) < list.size();
}

void AddPcms(std::vector<DeviceInfo>& list, bool capture) {
  for (const AlsaPcmName& pcm : ListAlsaPcms(capture))
    list.push_back({pcm.description, pcm.pcm, true});
}

void AddSeqPorts(std::vector<DeviceInfo>& list, bool outputs, int ownClient) {
  std::vector<SeqPort> ports;
  // No sequencer (snd_seq_open gives -ENOENT) just means no MIDI hardware.
  if (ListSeqPorts(outputs, ports, ownClient) != 0) return;
  for (const SeqPort& p : ports)
    list.push_back({p.name, std::to_string(p.client) + ":" + std::to_string(p.port), true});
}

// Splits at the first colon, so "20:0" gives client 20, port 0; false only when there is no colon
// at all.
bool ParseSeqAddress(const std::string& address, SeqPort& port) {
  size_t colon = address.find(':');
  if (colon == std::string::npos) return false;
  port.client = std::stoi(address.substr(0, colon));
  port.port = std::stoi(address.substr(colon + 1));
  return true;
}

}  // namespace

// clock_ must be set before Rescan, because Rescan hands *clock_ to OpenSeqClient; ownClock_
// exists only when the options give no clock.
DeviceSystem::DeviceSystem(DeviceSystemOptions options)
    : options_(std::move(options)), captureBusy_(std::make_shared<std::atomic<bool>>(false)) {
  if (options_.clock == nullptr) ownClock_ = std::make_unique<SteadyClock>();
  clock_ = options_.clock != nullptr ? options_.clock : ownClock_.get();
  if (options_.hardware) SilenceAlsaErrors();
  Rescan();
}

DeviceSystem::~DeviceSystem() = default;

// The lists are rebuilt from scratch on every call, which keeps the built-in indices fixed while
// the hardware entries that follow may shift.
void DeviceSystem::Rescan() {
  waveOuts_ = {{"Null output", "", false}, {"Capture to WAV file", "", false}};
  waveIns_ = {{"Null input (silence)", "", false}, {"WAV file input", "", false}};
  midiOuts_ = {{"Null MIDI output", "", false}, {"Recording MIDI output", "", false}};
  midiIns_ = {{"Test MIDI input", "", false}};
  for (const std::string& name : options_.simulatedSoundCards)
    waveOuts_.push_back({name, "", true});
  // Without hardware nothing below runs: no PCM or port listing and no sequencer client.
  if (!options_.hardware) return;
  AddPcms(waveOuts_, false);
  AddPcms(waveIns_, true);
  // Our own client exists from the start, so that other tools can connect to its ports.
  if (!seqClient_) {
    MmResult ignored;
    // A failed open leaves seqClient_ null; the listing then runs with own = -1, and OpenMidiOut
    // and OpenMidiIn try to open the client again.
    seqClient_ = OpenSeqClient(*clock_, ignored);
  }
  const int own = seqClient_ ? SeqClientId(*seqClient_) : -1;
  AddSeqPorts(midiOuts_, true, own);
  AddSeqPorts(midiIns_, false, own);
}

MmResult DeviceSystem::OpenWaveOut(int index, const WaveFormat& format,
                                   std::unique_ptr<WaveOut>& device) {
  device.reset();
  if (!InRange(index, waveOuts_)) return MmResult::BadDeviceId;
  if (!format.IsValid()) return MmResult::BadFormat;
  MmResult result = MmResult::Ok;
  try {
    if (index == kWaveOutCapture) {
      auto out =
          CaptureWaveOut::Create(*clock_, format, options_.capturePath, captureBusy_, result);
      if (out) out->Launch();
      device = std::move(out);
    } else if (index == kWaveOutNull || waveOuts_[index].address.empty()) {
      auto out = std::make_unique<PacedWaveOut>(*clock_, format);
      if (index != kWaveOutNull && options_.simulatedFaultAfterBytes > 0)
        out->FailAfter(options_.simulatedFaultAfterBytes, "Input/output error");
      out->Launch();
      device = std::move(out);
    } else {
      // The ALSA open reports its own error through result, and device stays empty on failure.
      device = OpenAlsaWaveOut(*clock_, waveOuts_[index].address, format, result);
    }
  } catch (const std::bad_alloc&) {
    // Clears anything assigned before the allocation failed, so the caller never sees a device
    // with an error.
    device.reset();
    return MmResult::NoMem;
  }
  return result;
}

MmResult DeviceSystem::OpenWaveIn(int index, const WaveFormat& format,
                                  std::unique_ptr<WaveIn>& device) {
  device.reset();
  if (!InRange(index, waveIns_)) return MmResult::BadDeviceId;
  if (!format.IsValid()) return MmResult::BadFormat;
  MmResult result = MmResult::Ok;
  try {
    if (index == kWaveInNull) {
      auto in = std::make_unique<PacedWaveIn>(*clock_, format);
      in->Launch();
      device = std::move(in);
    } else if (index == kWaveInFile) {
      auto in = FileWaveIn::Create(*clock_, format, options_.inputFilePath, result);
      if (in) in->Launch();
      device = std::move(in);
    } else {
      device = OpenAlsaWaveIn(*clock_, waveIns_[index].address, format, result);
    }
  } catch (const std::bad_alloc&) {
    device.reset();
    return MmResult::NoMem;
  }
  return result;
}

MmResult DeviceSystem::OpenMidiOut(int index, std::unique_ptr<MidiOut>& device) {
  device.reset();
  if (!InRange(index, midiOuts_)) return MmResult::BadDeviceId;
  MmResult result = MmResult::Ok;
  try {
    if (index == kMidiOutNull) {
      device = std::make_unique<NullMidiOut>();
    } else if (index == kMidiOutRecording) {
      device = std::make_unique<RecordingMidiOut>(*clock_, midiLog_);
    } else {
      SeqPort port;
      // An entry without a colon is reported as BadDeviceId rather than opened.
      if (!ParseSeqAddress(midiOuts_[index].address, port)) return MmResult::BadDeviceId;
      if (!seqClient_) seqClient_ = OpenSeqClient(*clock_, result);
      // result carries the client-open error when seqClient_ is still null, and device stays
      // empty.
      if (seqClient_) device = OpenSeqMidiOut(seqClient_, port, result);
    }
  } catch (const std::bad_alloc&) {
    device.reset();
    return MmResult::NoMem;
  }
  return result;
}

MmResult DeviceSystem::OpenMidiIn(int index, MidiInCallback callback,
                                  std::unique_ptr<MidiIn>& device) {
  device.reset();
  if (!InRange(index, midiIns_)) return MmResult::BadDeviceId;
  MmResult result = MmResult::Ok;
  try {
    if (index == kMidiInFeed) {
      device = std::make_unique<FeedMidiIn>(*clock_, midiInFeed_, std::move(callback));
    } else {
      SeqPort port;
      if (!ParseSeqAddress(midiIns_[index].address, port)) return MmResult::BadDeviceId;
      if (!seqClient_) seqClient_ = OpenSeqClient(*clock_, result);
      if (seqClient_)
        device = OpenSeqMidiIn(*clock_, seqClient_, port, std::move(callback), result);
    }
  } catch (const std::bad_alloc&) {
    device.reset();
    return MmResult::NoMem;
  }
  return result;
}

// The clock is read once, so the input and every output get the same instant. Null outputs are
// skipped. The result is the input's result unless an output fails, in which case it is the last
// failing output's error.
MmResult DeviceSystem::RestartTogether(std::span<WaveOut* const> outputs, WaveIn* input) {
  const int64_t now = clock_->NowMicros();
  MmResult result = input != nullptr ? input->StartAt(now) : MmResult::Ok;
  for (WaveOut* out : outputs) {
    if (out == nullptr) continue;
    MmResult r = out->RestartAt(now);
    if (r != MmResult::Ok) result = r;
  }
  return result;
}

}  // namespace kv::mm
