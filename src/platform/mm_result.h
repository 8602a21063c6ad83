#pragma once
// Results of the multimedia device operations. The numbers are the classic multimedia error
// numbers, so that messages that print "%d" and the open-failure reasons read as users expect.
#include <string>

namespace kv::mm {

enum class MmResult : int {
  Ok = 0,
  Error = 1,          // unspecified failure
  BadDeviceId = 2,    // no device with that index (or it has gone)
  NotEnabled = 3,     // the driver failed to enable
  Allocated = 4,      // the device is in use
  InvalidHandle = 5,  // the device was closed
  NoDriver = 6,       // no driver or sequencer is present
  NoMem = 7,          // out of memory
  NotSupported = 8,   // the operation is not supported by this device
  InvalidFlag = 10,   // a header is in an unusable state
  InvalidParam = 11,  // a bad argument (null data, a length that is not whole frames)
  BadFormat = 32,     // the device cannot play or record that format
  StillPlaying = 33,  // the header is still queued
  Unprepared = 34,    // the header was never prepared
  Sync = 35,          // a synchronous driver (never returned on Linux; kept for the table)
};

inline int ToInt(MmResult r) {
  return static_cast<int>(r);
}

// The reason added to the "Error initialising sound card" message when a waveform device fails
// to open, e.g. "(Specified Device ID is out of range)"; "(Unknown error N)" for other codes.
std::string WaveOpenErrorReason(int code);

// The text a MIDI device error is shown with (what the MIDI open failures display).
std::string MidiErrorText(int code);

}  // namespace kv::mm
