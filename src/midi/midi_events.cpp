/*
 * Manages the fixed array of timed event slots shared between a writer (the user-interface thread
 * or the file export) and a reader. Each slot holds up to kSlotMessages messages for one due time,
 * stored as time + 1 so that 0 marks a free slot; kSlotSent marks a slot the reader has finished
 * with. Writers fill a message before publishing the count with release ordering, and store
 * kRescan into nextEventTime after every change so the reader rescans the slots. Slots are claimed
 * by FindEventSlot, filled by QueueEvent, and returned by FreeSentSlots or ClearEventSlots.
 */
#include "midi/midi_events.h"

namespace kv {

namespace {
// Ticks by which a retimed note-off is placed before the new note's start.
constexpr uint32_t kNoteOffGuard = 20;
}

// One contiguous block of kEventSlots × kSlotMessages atomics backs all slots; each slot's
// messages pointer is its own kSlotMessages-long segment of it.
MidiOutState::MidiOutState()
    : messageStore(new std::atomic<uint32_t>[size_t{kEventSlots} * kSlotMessages]) {
  for (int i = 0; i < kEventSlots; ++i)
    eventSlots[i].messages = messageStore.get() + static_cast<size_t>(i) * kSlotMessages;
}

void ClearEventSlots(MidiOutState& out) {
  for (EventSlot& s : out.eventSlots) {
    s.dueTime.store(0, std::memory_order_relaxed);
    s.count.store(0, std::memory_order_relaxed);
  }
  // kRescan makes the reader recompute the next due time instead of trusting a stale one.
  out.nextEventTime.store(kRescan, std::memory_order_release);
}

int FindEventSlot(MidiOutState& out, uint32_t time, bool create) {
  // The + 1 keeps a message due at time 0 from looking like a free slot.
  const uint32_t stored = time + 1;
  for (int i = 0; i < kEventSlots; ++i) {
    const EventSlot& s = out.eventSlots[i];
    // A full slot for the same time is passed over, so a further message for that time claims a
    // second slot.
    if (s.dueTime.load(std::memory_order_relaxed) == stored &&
        s.count.load(std::memory_order_relaxed) < kSlotMessages)
      return i;
  }
  if (!create) return -1;
  for (int i = 0; i < kEventSlots; ++i) {
    EventSlot& s = out.eventSlots[i];
    if (s.dueTime.load(std::memory_order_relaxed) != 0) continue;
    // The count is zeroed before the due time is published, so a reader that sees the new due time
    // never sees an old count.
    s.count.store(0, std::memory_order_relaxed);
    s.dueTime.store(stored, std::memory_order_release);
    return i;
  }
  return -1;
}

void QueueEvent(MidiOutState& out, uint32_t message, uint32_t time) {
  const int i = FindEventSlot(out, time, true);
  // With every slot taken the message is silently lost.
  if (i < 0) return;
  EventSlot& s = out.eventSlots[i];
  const uint32_t n = s.count.load(std::memory_order_relaxed);
  s.messages[n].store(message, std::memory_order_relaxed);
  s.count.store(n + 1, std::memory_order_release);  // the message is visible before the count
  out.nextEventTime.store(kRescan, std::memory_order_release);
}

int UnqueueEvent(MidiOutState& out, uint32_t message, uint32_t time) {
  const int i = FindEventSlot(out, time, false);
  if (i < 0) return 0;
  EventSlot& s = out.eventSlots[i];
  const uint32_t n = s.count.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < n; ++k) {
    if (s.messages[k].load(std::memory_order_relaxed) != message) continue;
    // A cancelled message becomes 0 in place and the count is unchanged; consumers skip zero
    // entries.
    s.messages[k].store(0, std::memory_order_release);
    out.nextEventTime.store(kRescan, std::memory_order_release);
    return 1;
  }
  return 0;
}

// due is the stored value (time + 1) and is converted back with due - 1 for the lookup. Example:
// start 100 requeues the note-off at 80; start 10 requeues it at 0 rather than wrapping below
// zero.
void RetimeNoteOffs(MidiOutState& out, uint32_t noteOff, uint32_t start, uint32_t end) {
  for (EventSlot& s : out.eventSlots) {
    const uint32_t due = s.dueTime.load(std::memory_order_relaxed);
    if (due == kSlotSent || due <= start || due >= end) continue;
    if (UnqueueEvent(out, noteOff, due - 1))
      QueueEvent(out, noteOff, start > kNoteOffGuard ? start - kNoteOffGuard : 0);
  }
}

void FreeSentSlots(MidiOutState& out) {
  for (EventSlot& s : out.eventSlots) {
    // Acquire pairs with the reader's release when it marks the slot sent.
    if (s.dueTime.load(std::memory_order_acquire) != kSlotSent) continue;
    s.count.store(0, std::memory_order_relaxed);
    s.dueTime.store(0, std::memory_order_release);
  }
}

// Insertion sort into order. The strict > comparison leaves equal due times in slot order.
// Example: slot 3 due 50, slot 7 due 20, slot 9 due 50 give the order 7, 3, 9. Free, sent, empty
// and not-yet-due slots are left out.
int PendingSlotsInOrder(const MidiOutState& out, std::array<uint8_t, kEventSlots>& order) {
  int n = 0;
  for (int i = 0; i < kEventSlots; ++i) {
    const EventSlot& s = out.eventSlots[i];
    const uint32_t due = s.dueTime.load(std::memory_order_acquire);
    if (due == 0 || due >= kNothingDue || s.count.load(std::memory_order_acquire) == 0) continue;
    // Insertion keeps equal times in slot order.
    int k = n++;
    while (k > 0 && out.eventSlots[order[k - 1]].dueTime.load(std::memory_order_relaxed) > due) {
      order[k] = order[k - 1];
      --k;
    }
    order[k] = static_cast<uint8_t>(i);
  }
  return n;
}

}  // namespace kv
