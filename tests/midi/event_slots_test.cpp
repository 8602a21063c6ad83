// The slots: one due time per slot (a second slot when one fills), cancelled entries, dropping
// when all are taken, and the retiming of an earlier note's note-off.
#include "midi/midi_fixture.h"

namespace kv::test {

TEST_F(MidiTest, SlotsShareADueTimeUntilFullThenTakeAnother) {
  for (uint32_t i = 0; i < kSlotMessages + 1; ++i) QueueEvent(out, Msg(0x90, 60, 1), 500);
  QueueEvent(out, Msg(0x80, 60, 1), 700);
  EXPECT_EQ(out.eventSlots[0].count.load(), static_cast<uint32_t>(kSlotMessages));
  EXPECT_EQ(out.eventSlots[1].dueTime.load(), 501u);
  EXPECT_EQ(out.eventSlots[1].count.load(), 1u);
  EXPECT_EQ(out.eventSlots[2].dueTime.load(), 701u);
  EXPECT_EQ(FindEventSlot(out, 500, false), 1);
  EXPECT_EQ(FindEventSlot(out, 600, false), -1);
  EXPECT_EQ(out.nextEventTime.load(), kRescan);
}

TEST_F(MidiTest, UnqueueCancelsOneEqualEntryAndFullSlotsDropNewTimes) {
  QueueEvent(out, Msg(0x90, 60, 64), 10);
  QueueEvent(out, Msg(0x90, 60, 64), 10);
  EXPECT_EQ(UnqueueEvent(out, Msg(0x90, 60, 64), 10), 1);
  EXPECT_EQ(UnqueueEvent(out, Msg(0x90, 61, 64), 10), 0);
  EXPECT_EQ(UnqueueEvent(out, Msg(0x90, 60, 64), 11), 0);
  EXPECT_EQ(QueuedEvents(), (std::vector<Queued>{{10, Msg(0x90, 60, 64)}}));

  for (uint32_t t = 100; t < 100 + kEventSlots; ++t) QueueEvent(out, Msg(0xB0, 1, 2), t);
  EXPECT_EQ(FindEventSlot(out, 99, true), -1);
  QueueEvent(out, Msg(0xB0, 1, 3), 99);  // dropped silently
  for (const Queued& q : QueuedEvents()) EXPECT_NE(q.time, 99u);
}

TEST_F(MidiTest, RetimeNoteOffsMovesOnlyThoseInsideTheNewNote) {
  const uint32_t off = Msg(0x80, 60, 64);
  QueueEvent(out, off, 480);                // inside (300, 900): moved to 280
  QueueEvent(out, off, 300);                // at the start itself (stored 301 > 300): moved as well
  QueueEvent(out, off, 900);                // at the end: stays
  QueueEvent(out, Msg(0x80, 61, 64), 500);  // another pitch: stays
  RetimeNoteOffs(out, off, 300, 900);
  EXPECT_EQ(QueuedEvents(),
            (std::vector<Queued>{{280, off}, {280, off}, {500, Msg(0x80, 61, 64)}, {900, off}}));
}

}  // namespace kv::test
