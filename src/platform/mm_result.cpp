/*
 * Turns numeric multimedia result codes into the texts shown to users: a parenthesised reason for
 * a wave open failure and a full sentence for a MIDI error, each with a fallback that names the
 * number for any code not listed.
 */
#include "platform/mm_result.h"

namespace kv::mm {

std::string WaveOpenErrorReason(int code) {
  switch (code) {
    // Only these five codes have texts; any other, such as 11, gives "(Unknown error 11)".
    case 2:
      return "(Specified Device ID is out of range)";
    case 4:
      return "(Specified resource is already allocated)";
    case 7:
      return "(Unable to allocate or lock memory)";
    case 32:
      return "(Attempted to open device with unsupported wave format)";
    case 35:
      return "(Attempted to open synchronous driver without ALLOWSYNC)";
    default:
      return "(Unknown error " + std::to_string(code) + ")";
  }
}

std::string MidiErrorText(int code) {
  switch (code) {
    case 0:
      return "The operation completed successfully.";
    case 1:
      return "An unspecified error occurred in the MIDI device.";
    case 2:
      return "The MIDI device number is out of range.";
    case 3:
      return "The MIDI driver failed to enable.";
    case 4:
      return "The MIDI device is already in use by another application.";
    case 5:
      return "The MIDI device has been closed.";
    case 6:
      return "No MIDI sequencer is available on this system.";
    case 7:
      return "Not enough memory to use the MIDI device.";
    case 8:
      return "The MIDI device does not support this function.";
    case 11:
      return "An invalid parameter was passed to the MIDI device.";
    default:
      // Codes 9 and 10 have no sentence of their own and end here, e.g. "Unknown MIDI error 10.".
      return "Unknown MIDI error " + std::to_string(code) + ".";
  }
}

}  // namespace kv::mm
