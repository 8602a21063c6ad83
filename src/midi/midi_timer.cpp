/*
 * Drives MIDI output on the timer thread. Each tick takes the milliseconds elapsed since
 * `startTime` and sends, in this order, a clock byte, one time-code quarter frame and the earliest
 * due slot of queued messages. Finding that slot is lazy: while `nextEventTime` holds the rescan
 * flag, a tick scans all slots for the smallest pending due time and keeps its index in
 * `nextSlot`; sending a slot marks it sent and raises the flag again. Clock and time-code timing
 * come from `msPerBar`, with the time code looping over bars firstBar..lastBar from the state
 * StartTimeCode sets up.
 */
#include "midi/midi_timer.h"

#include <algorithm>

namespace kv {

namespace {

// Values of zero or below become 0, so a negative product never wraps to a huge unsigned time.
uint32_t Trunc(double v) {
  return v <= 0 ? 0 : static_cast<uint32_t>(v);
}

void SendClock(MidiOutState& out, uint32_t elapsed) {
  if (!out.clockOn || elapsed < out.nextClockTime) return;
  out.device->ShortMsg(out.clockByte);
  ++out.clockCount;
  out.clockByte = 0xF8;
  // 96 clocks per bar: with msPerBar 2000, the second clock is due at 2000/96 = 20.8, truncated to
  // 20 ms.
  out.nextClockTime = Trunc(out.clockCount * static_cast<double>(out.msPerBar) * (1.0 / 96));
}

void SendTimeCode(MidiOutState& out, uint32_t elapsed) {
  if (out.mtcType == 0 || elapsed < out.nextMtcTime) return;
  out.device->ShortMsg(NextQuarterFrame(out));
}

// Finds the earliest pending slot when a rescan is flagged. The flag is only replaced when no
// new event was queued meanwhile (else the next tick scans again).
void Rescan(MidiOutState& out) {
  uint32_t flagged = out.nextEventTime.load(std::memory_order_acquire);
  if (flagged != kRescan) return;
  uint32_t best = kNothingDue;
  int index = -1;
  for (int i = 0; i < kEventSlots; ++i) {
    const EventSlot& s = out.eventSlots[i];
    const uint32_t due = s.dueTime.load(std::memory_order_acquire);
    // Skips free slots (0), sent ones (kSlotSent is above kNothingDue) and slots with no message
    // yet.
    if (due == 0 || due >= kNothingDue || s.count.load(std::memory_order_acquire) == 0) continue;
    if (due < best) {
      best = due;
      index = i;
    }
  }
  if (out.nextEventTime.compare_exchange_strong(flagged, best, std::memory_order_acq_rel))
    out.nextSlot = index;
}

void SendDueSlot(MidiOutState& out, uint32_t elapsed) {
  Rescan(out);
  const uint32_t next = out.nextEventTime.load(std::memory_order_acquire);
  // The stored value is the due time + 1: a slot goes out in the millisecond it is due.
  if (next >= kNothingDue || elapsed + 1 < next || out.nextSlot < 0) return;
  EventSlot& s = out.eventSlots[out.nextSlot];
  const uint32_t n = s.count.load(std::memory_order_acquire);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t message = s.messages[k].load(std::memory_order_acquire);
    if (message != 0) out.device->ShortMsg(message);
  }
  s.dueTime.store(kSlotSent, std::memory_order_release);
  out.nextSlot = -1;
  out.nextEventTime.store(kRescan, std::memory_order_release);
}

}  // namespace

int TimeCodeFps(int mtcType) {
  switch (mtcType) {
    case 1:
      return 24;
    case 2:
      return 25;
    default:
      return 30;
  }
}

void StartTimeCode(MidiOutState& out) {
  const uint32_t p0 = Trunc(out.firstBar * static_cast<double>(out.msPerBar));
  // The time code starts on a whole second: firstBar at 2300 ms gives mtcSeconds 3 and a first
  // quarter frame 700 ms after the start.
  if (p0 % 1000 != 0) {
    out.mtcSeconds = p0 / 1000 + 1;
    out.mtcBase = out.nextMtcTime = 1000 - p0 % 1000;
  } else {
    out.mtcSeconds = p0 / 1000;
    out.mtcBase = out.nextMtcTime = 0;
  }
  out.mtcCounter = 0;
}

uint32_t NextQuarterFrame(MidiOutState& out) {
  const uint32_t fps = static_cast<uint32_t>(TimeCodeFps(out.mtcType));
  const uint32_t bars = static_cast<uint32_t>(out.lastBar - out.firstBar + 1);
  const double msPerBar = out.msPerBar;
  const uint32_t piece = out.mtcCounter % 8;
  // Four quarter frames make one frame, so the eight pieces span two frames.
  const uint32_t frame = (out.mtcCounter / 4) % fps;
  const uint32_t loopMs = std::max<uint32_t>(1, Trunc(msPerBar * bars));
  const uint32_t ms =
      Trunc((out.mtcCounter - frame) * 250.0 / fps) % loopMs + out.mtcSeconds * 1000;
  const uint32_t seconds = ms / 1000;
  uint32_t nibble = 0;
  switch (piece) {
    case 0:
      nibble = frame & 15;
      break;
    case 1:
      nibble = frame >> 4;
      break;
    case 2:
      nibble = (seconds % 60) & 15;
      break;
    case 3:
      nibble = (seconds % 60) >> 4;
      break;
    case 4:
      nibble = ((seconds / 60) % 60) & 15;
      break;
    case 5:
      nibble = ((seconds / 60) % 60) >> 4;
      break;
    case 6:
      nibble = (seconds / 3600) & 15;
      break;
    default: {
      // The rate code sits in bits 1–2 of the last nibble; bit 0 carries the fifth bit of the
      // hours.
      const uint32_t rate = fps == 24 ? 0 : fps == 25 ? 2 : 6;
      nibble = rate | (((seconds / 3600) >> 4) & 1);
      break;
    }
  }
  ++out.mtcCounter;
  // One quarter frame lasts 250/fps ms, e.g. 10 ms at 25 fps.
  out.nextMtcTime = out.mtcBase + Trunc(out.mtcCounter * 250.0 / fps);
  // A pass of the play range holds this many quarter frames; the next one starts the time code
  // again at the range's start (so no quarter frame is doubled at the loop).
  if (out.mtcCounter >= Trunc(fps * msPerBar * bars * 0.004)) {
    out.mtcCounter = 0;
    out.mtcBase = out.nextMtcTime = Trunc(msPerBar * bars + out.mtcBase);
  }
  return 0xF1 | ((piece * 16 + nibble) << 8);
}

void MidiTimerTick(uintptr_t user) {
  auto& out = *reinterpret_cast<MidiOutState*>(user);
  // A tick that finds the previous one still running returns at once, without sending anything.
  if (out.busy.exchange(true, std::memory_order_acquire)) return;
  const uint32_t start = out.startTime.load(std::memory_order_acquire);
  if (start != 0 && out.device != nullptr && out.clock != nullptr) {
    // The signed difference keeps this correct across the wrap of the 32-bit clock and yields a
    // negative value while startTime is still ahead.
    const int32_t elapsed = static_cast<int32_t>(out.clock->NowMillis() - start);
    if (elapsed >= 0) {
      SendClock(out, static_cast<uint32_t>(elapsed));
      SendTimeCode(out, static_cast<uint32_t>(elapsed));
      SendDueSlot(out, static_cast<uint32_t>(elapsed));
    }
  }
  out.busy.store(false, std::memory_order_release);
}

}  // namespace kv
