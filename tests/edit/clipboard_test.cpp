/*
 * Checks the song editor's bar and track clipboard on a fixture song. Copying keeps run starts,
 * markers and levels; pastes and inserts rebuild runs; and cuts either keep or close up the song.
 * Every refusal shows exactly one Stop message and records no undo step. A MemoryClipboard shared
 * by two Studio objects checks the byte layout of a track clip and its paste into another song.
 * The EditMenu tests feed UpdateEditMenu hand-built inputs and check each item's text and
 * enabling.
 */
#include "edit/clipboard.h"

#include <cstring>
#include <functional>

#include "edit/edit_fixture.h"
#include "edit/edit_menu.h"
#include "edit/track_clip.h"

namespace kv::test {
namespace {

using ClipboardTest = EditFixture;

// Reads the clip's cell for a bar and track. Cells are 16-bit with kMaxTracks per bar, so bar 1 of
// track 2 starts at byte (kMaxTracks + 2) * 2; memcpy avoids an unaligned int16 load.
int16_t BarClipCell(Studio& studio, int bar, int track) {
  int16_t v;
  std::memcpy(&v, &GetClipboard(studio).buffer[(bar * kMaxTracks + track) * 2], 2);
  return v;
}

TEST_F(ClipboardTest, BarCopyKeepsStartsMarkersAndLevelsOnly) {
  SelectBars(1, 2);  // inside the run 0..3 of the MIDI track
  ASSERT_EQ(CopySelection(studio, 0), 1);
  EXPECT_EQ(GetClipboard(studio).kind, kClipBars);
  EXPECT_EQ(GetClipboard(studio).clipboardBarCount, 2);
  // In the song, bars 1 and 2 hold the run's continuation cells 2 and 3; the clip stores 0 for
  // them because only a run's start is kept.
  EXPECT_EQ(BarClipCell(studio, 0, kMidiTrack), 0);
  EXPECT_EQ(BarClipCell(studio, 1, kMidiTrack), 0);
  // A level cell is copied unchanged, and the audio run starting at bar 2 shows as a start (1) in
  // clip bar 1.
  EXPECT_EQ(BarClipCell(studio, 0, kEffectsTrack), 129 + 64);
  EXPECT_EQ(BarClipCell(studio, 1, kAudioTrack), 1);
  SelectBars(14, 14);
  CopySelection(studio, 0);
  // The run marker placed at bar 14 is copied as -2, the same value a track clip holds as 0xFFFE.
  EXPECT_EQ(BarClipCell(studio, 0, kMidiTrack), -2);
  // Selected-tracks mode copies only the selected tracks.
  SelectBars(4, 4);
  song.selectedTracksMode = true;
  song.trackSelected[kChannelTrack] = 1;
  CopySelection(studio, 0);
  // Only the selected channel track's value 2 reaches the clip; the unselected cutoff track reads
  // 0.
  EXPECT_EQ(BarClipCell(studio, 0, kChannelTrack), 2);
  EXPECT_EQ(BarClipCell(studio, 0, kCutoffTrack), 0);
}

TEST_F(ClipboardTest, PastedRunStartRebuildsTheWholeRun) {
  SelectBars(8, 8);
  CopySelection(studio, 0);
  SelectBars(18, 18);
  // Bar 8 holds the start of a four-bar MIDI run. Pasting it at bar 18 writes 1..4 over bars
  // 18..21, not just the start cell, and leaves bars 22 and 23 empty.
  ASSERT_EQ(PasteClipboard(studio, 0, -1, 0), 1);
  EXPECT_EQ(Cells(kMidiTrack, 17, 23), (std::vector<uint16_t>{0, 1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(song.barCount(), 26);
  EXPECT_EQ(UndoName(studio), "Bar Paste");
}

TEST_F(ClipboardTest, InsertInsideARunKeepsItPlaying) {
  SelectBars(1, 1);
  ASSERT_EQ(InsertEmpty(studio), 1);
  // The run at 0 is rebuilt as 1..4 over bars 0..3, so the inserted bar plays the run's second
  // bar. Everything from bar 1 on moves down one bar: the runs at 6 and 8 go to 7 and 9 (7 is
  // still cut short to 1,2), the audio run now starts at 3 and the level now sits at 2.
  EXPECT_EQ(Cells(kMidiTrack, 0, 12),
            (std::vector<uint16_t>{1, 2, 3, 4, 0, 0, 0, 1, 2, 1, 2, 3, 4}));
  EXPECT_EQ(Cells(kAudioTrack, 2, 5), (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(song.cell(2, kEffectsTrack), 129 + 64);
  EXPECT_EQ(UndoName(studio), "Bar Insert");
}

TEST_F(ClipboardTest, InsertAfterATruncatedRunLetsItRunOn) {
  SelectBars(8, 8);  // the run at 6 stops at 7 because a run starts at 8
  InsertEmpty(studio);
  // Bars 6..8 now read 1,2,3: with the blocking run moved to 9, the run at 6 continues into the
  // inserted bar.
  EXPECT_EQ(Cells(kMidiTrack, 6, 9), (std::vector<uint16_t>{1, 2, 3, 1}));
}

TEST_F(ClipboardTest, CutBarsKeepsTheSongLength) {
  SelectBars(0, 1);
  ASSERT_EQ(CutSelection(studio, 1), 1);
  // Cutting bars 0..1 removes them and appends empty bars, so the count stays 24. The level 127 at
  // bar 5 moves to bar 3, and bars 22 and 23 are empty in every track.
  EXPECT_EQ(song.barCount(), 24);
  EXPECT_EQ(Cells(kEffectsTrack, 0, 3), (std::vector<uint16_t>{0, 0, 0, 127}));
  for (int t = 0; t < kMaxTracks; ++t) {
    EXPECT_EQ(song.cell(22, t), 0);
    EXPECT_EQ(song.cell(23, t), 0);
  }
  EXPECT_EQ(UndoName(studio), "Bar Cut");
}

TEST_F(ClipboardTest, CutStartingInsideARunRemovesTheBarsAfterIt) {
  SelectBars(1, 2);
  CutSelection(studio, 1);
  // The run 0..3 plays on; bars 4 and 5 (empty) went, the run at 6 moved up to 4.
  EXPECT_EQ(Cells(kMidiTrack, 0, 6), (std::vector<uint16_t>{1, 2, 3, 4, 1, 2, 1}));
}

TEST_F(ClipboardTest, MakeRoomMovesTracksDownWhenTheLastSlotsAreFree) {
  // Beyond the fixture's tracks 0..6, only 10 and 124 are used. The last three slots 125..127 are
  // therefore free, and the tracks from 10 on shift down three: 10 to 13 and 124 to 127.
  song.track(10).type = kTypeSection;
  song.track(124).type = kTypeSection;
  bool inPlace = true;
  ASSERT_TRUE(MakeRoomForTracks(studio, 10, 3, &inPlace));
  EXPECT_FALSE(inPlace);
  EXPECT_FALSE(IsTrackUsed(song, 10));
  EXPECT_TRUE(IsTrackUsed(song, 13));
  EXPECT_TRUE(IsTrackUsed(song, 127));
}

TEST_F(ClipboardTest, MakeRoomFillsFreeSlotsInPlaceWhenTheLastSlotIsUsed) {
  // With slot 127 taken nothing can shift, so room exists only if 10..12 are already free, which
  // they are; used tracks stay where they are.
  song.track(13).type = kTypeSection;
  song.track(127).type = kTypeSection;
  bool inPlace = false;
  ASSERT_TRUE(MakeRoomForTracks(studio, 10, 3, &inPlace));
  EXPECT_TRUE(inPlace);
  EXPECT_TRUE(IsTrackUsed(song, 13));
  EXPECT_TRUE(IsTrackUsed(song, 127));
  EXPECT_FALSE(MakeRoomForTracks(studio, 11, 3));  // 13 is used
  for (int t = 20; t < 127; ++t) song.track(t).type = kTypeSection;
  EXPECT_FALSE(MakeRoomForTracks(studio, 10, 4));  // only 10..12 free
}

// One refusal case: a trace label, the action that should fail, and the exact message text
// expected.
struct MessageCase {
  const char* name;
  std::function<void(EditFixture&)> act;
  const char* text;
};

TEST_F(ClipboardTest, FailuresAreReportedWordForWord) {
  // Marks every unused slot as a section track so that no free track slot is left.
  auto fillTracks = [](EditFixture& f) {
    for (int t = 0; t < kMaxTracks; ++t)
      if (!IsTrackUsed(f.song, t)) f.song.track(t).type = kTypeSection;
  };
  const MessageCase cases[] = {
      {"tracks clip missing", [](EditFixture& f) { PasteClipboard(f.studio, 1, -1, 0); },
       "No tracks to paste."},
      {"bar clip missing", [](EditFixture& f) { PasteClipboard(f.studio, 2, 3, 0); },
       "No bars to paste."},
      {"no destination",
       [](EditFixture& f) {
         // A valid tracks clip exists, but no track is selected to paste it onto.
         f.SelectTracks({kMidiTrack});
         CopySelection(f.studio, 0);
         f.SelectTracks({});
         PasteClipboard(f.studio, 0, -1, 0);
       },
       "No destination track selected"},
      {"no room for one track",
       [&](EditFixture& f) {
         // One copied track with every slot taken gives the singular message.
         f.SelectTracks({kMidiTrack});
         CopySelection(f.studio, 0);
         fillTracks(f);
         PasteClipboard(f.studio, 0, -1, 0);
       },
       "Not enough room to paste 1 track "},
      {"no room for two tracks",
       [&](EditFixture& f) {
         // Two copied tracks make the message plural. Reselecting one track gives the paste a
         // destination, so the room check is the one that fails.
         f.SelectTracks({kMidiTrack, kAudioTrack});
         CopySelection(f.studio, 0);
         f.SelectTracks({kMidiTrack});
         fillTracks(f);
         PasteClipboard(f.studio, 0, -1, 0);
       },
       "Not enough room to paste 2 tracks"},
      {"no room to insert",
       [&](EditFixture& f) {
         // Inserting on a selected track needs a free slot, and fillTracks has removed them all.
         fillTracks(f);
         f.SelectTracks({kMidiTrack});
         InsertEmpty(f.studio);
       },
       "Not enough room to insert track"},
      {"song full on paste",
       [](EditFixture& f) {
         f.SelectBars(0, 0);
         CopySelection(f.studio, 0);
         // With the song at kMaxBars - 1 bars, pasting the one copied bar is refused.
         SetBarCount(f.studio, kMaxBars - 1, 0);
         PasteClipboard(f.studio, 0, -1, 0);
       },
       "Not enough memory to paste!"},
      {"song full on insert",
       [](EditFixture& f) {
         // Likewise, an empty bar cannot be inserted into a song of kMaxBars - 1 bars.
         SetBarCount(f.studio, kMaxBars - 1, 0);
         f.SelectBars(3, 3);
         InsertEmpty(f.studio);
       },
       "Not enough memory to insert bar !"},
      {"bar copy too big",
       [](EditFixture& f) {
         SetBarCount(f.studio, 300, 0);
         f.SelectBars(0, 234);  // 235 bars of 256 bytes
         CopySelection(f.studio, 0);
       },
       "Not enough memory to copy data, free up some memory or select less data!"},
      {"track copy too big",
       [](EditFixture& f) {
         SetBarCount(f.studio, kMaxBars, 0);
         f.SelectTracks({0, 1, 2});  // 4 + 3 * 22344 bytes
         CopySelection(f.studio, 0);
       },
       "Not enough memory to copy data, free up some memory or select less data!"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the fixture song and clears undo, so one case's copy or fill never
    // carries into the next.
    TearDown();
    SetUp();
    ClearUndo(studio);
    std::vector<uint8_t> before = SongBytes(song);
    size_t shown = user.messages.size();
    c.act(*this);
    // Expects exactly one message per failure, with the Korvella title and Stop icon, and an undo
    // history still at depth 0.
    ASSERT_EQ(user.messages.size(), shown + 1);
    EXPECT_EQ(user.Last().text, c.text);
    EXPECT_EQ(user.Last().title, "Korvella");
    EXPECT_EQ(user.Last().icon, Icon::Stop);
    EXPECT_EQ(GetUndoHistory(studio).depth, 0);
  }
}

TEST_F(ClipboardTest, CopyLimitsAdmitWhatFits) {
  SetBarCount(studio, 300, 0);
  // 234 bars (59904 bytes at 256 each) copy, one bar fewer than the refused 235. Two tracks at
  // kMaxBars (4 + 2 * 22344 bytes) copy where three did not, and neither copy shows a message.
  SelectBars(0, 233);
  EXPECT_EQ(CopySelection(studio, 0), 1);
  SetBarCount(studio, kMaxBars, 0);
  SelectTracks({0, 1});
  EXPECT_EQ(CopySelection(studio, 0), 1);
  EXPECT_TRUE(user.messages.empty());
}

// The clip's bytes as another instance reads them, and a paste there.
TEST_F(ClipboardTest, TrackClipCrossesToAnotherInstance) {
  // Copying now goes to a MemoryClipboard that a second Studio reads later.
  auto shared = std::make_shared<MemoryClipboard>();
  SetSystemClipboard(studio, shared);
  SelectTracks({kMidiTrack, kEffectsTrack});
  ASSERT_EQ(CopySelection(studio, 0), 1);

  std::vector<uint8_t> clip;
  ASSERT_TRUE(shared->Get("Korvella Channels", clip));
  const int bars = 24;
  // Each track takes 2344 fixed bytes plus two per bar: 2392 for 24 bars. The clip is therefore 4
  // + 2 * 2392 = 4788 bytes, after a header of track count and bar count, both little-endian
  // 16-bit.
  const size_t stride = 2344 + 2 * bars;
  ASSERT_EQ(clip.size(), 4 + 2 * stride);
  EXPECT_EQ(clip[0] | clip[1] << 8, 2);
  EXPECT_EQ(clip[2] | clip[3] << 8, bars);
  // Each track starts with its 227 record bytes and a zero byte, then one 16-bit cell per bar,
  // then 1600 bytes of note rows, then the envelope.
  EXPECT_EQ(std::memcmp(&clip[4], &song.track(kMidiTrack), 227), 0);
  EXPECT_EQ(clip[4 + 227], 0);
  auto u16 = [&](size_t at) { return clip[at] | clip[at + 1] << 8; };
  EXPECT_EQ(u16(4 + 228 + 2 * 0), 1);
  EXPECT_EQ(u16(4 + 228 + 2 * 1), 0);  // continuation left out
  EXPECT_EQ(u16(4 + 228 + 2 * 14), 0xFFFE);
  // Note rows are stored with the note bar varying fastest, 16 per row, so row 12 of note bar 1 is
  // word 12 * 16 + 1.
  uint32_t row12;
  std::memcpy(&row12, &clip[4 + 228 + 2 * bars + (12 * 16 + 1) * 4], 4);
  EXPECT_EQ(row12, song.noteBar(kMidiTrack, 1).rows[12]);
  size_t effects = 4 + stride;
  EXPECT_EQ(u16(effects + 228 + 2 * 5), 127);
  // The envelope follows the 1600 note bytes in the same order. Entry 3 of envelope row 0 is byte
  // 3 * 16 and holds the 40 that MakeTrack wrote, read as signed.
  EXPECT_EQ(static_cast<int8_t>(clip[effects + 228 + 2 * bars + 1600 + 3 * 16 + 0]), 40);

  // A second Studio, with its own user and a fresh song, shares the same MemoryClipboard as
  // another running instance would.
  ScriptedUser otherUser;
  Studio other{otherUser};
  NewSong(other, 1);
  SetSystemClipboard(other, shared);
  other.song.trackSelected[0] = 1;
  ASSERT_EQ(PasteClipboard(other, 0, -1, 0), 1);
  // The paste reads the shared clip, so this Studio's clipboard becomes a tracks clip even though
  // it never copied.
  EXPECT_EQ(GetClipboard(other).kind, kClipTracks);
  EXPECT_EQ(other.song.barCount(), bars + 1);
  // The source tracks 0 and 2 land side by side on destination tracks 0 and 1.
  int pairs[][2] = {{kMidiTrack, 0}, {kEffectsTrack, 1}};
  for (auto [from, to] : pairs) {
    EXPECT_EQ(std::memcmp(&song.track(from), &other.song.track(to), 227), 0);
    for (int b = 0; b < bars; ++b) EXPECT_EQ(song.cell(b, from), other.song.cell(b, to)) << b;
    for (int n = 0; n < kNoteBarsPerTrack; ++n)
      EXPECT_EQ(std::memcmp(&song.noteBar(from, n), &other.song.noteBar(to, n), 100), 0);
    EXPECT_EQ(std::memcmp(song.envelopeRow(from, 0), other.song.envelopeRow(to, 0), 512), 0);
  }
  EXPECT_EQ(UndoName(other), "Track Paste");
}

TEST_F(ClipboardTest, DamagedTrackClipIsNotPasted) {
  SelectTracks({kMidiTrack});
  CopySelection(studio, 0);
  std::vector<uint8_t> clip;
  GetClipboard(studio).system->Get(kTrackClipFormat, clip);
  // A clip 10 bytes short is refused as if no tracks clip existed, and the song bytes stay
  // unchanged.
  clip.resize(clip.size() - 10);
  GetClipboard(studio).system->Put(kTrackClipFormat, clip);
  std::vector<uint8_t> before = SongBytes(song);
  PasteClipboard(studio, 1, -1, 0);
  EXPECT_EQ(user.Last().text, "No tracks to paste.");
  EXPECT_EQ(SongBytes(song), before);
}

TEST_F(ClipboardTest, CutTracksMovesTheTracksBelowUp) {
  // Cutting tracks 1 and 3 closes both gaps: the effects track moves from 2 to 1, the channel
  // track from 4 to 2, the second MIDI track from 6 to 4, and slot 5 is left free.
  SelectTracks({kAudioTrack, kCutoffTrack});
  ASSERT_EQ(CutSelection(studio, 1), 1);
  EXPECT_EQ(song.track(1).type, kTypeEffects);
  EXPECT_EQ(song.track(2).type, kTypeAudioChannel);
  EXPECT_EQ(song.track(4).type, kTypeMidi);
  EXPECT_FALSE(IsTrackUsed(song, 5));
  EXPECT_EQ(UndoName(studio), "Track Cut");
}

TEST_F(ClipboardTest, ClearTracksAsksWhatToClear) {
  SelectTracks({kMidiTrack});
  // Answers are consumed by the three questions in order: keep the track, clear its bars, keep its
  // notes. Hence cells 0..3 are zero while row 12 of note bar 0 is not.
  user.Answer(kAnswerNo);
  user.Answer(kAnswerYes);
  user.Answer(kAnswerNo);
  ASSERT_EQ(ClearSelection(studio), 1);
  ASSERT_EQ(user.messages.size(), 3u);
  EXPECT_EQ(user.messages[0].text, "Remove Track ?");
  EXPECT_EQ(user.messages[1].text, "Clear Bars ?");
  EXPECT_EQ(user.messages[2].text, "Clear Notes/Effects data ?");
  EXPECT_EQ(user.messages[0].buttons, Buttons::YesNo);
  // Enter on "Remove Track ?" keeps the track; the clearing questions default to Yes.
  EXPECT_EQ(user.messages[0].defaultAnswer, kAnswerNo);
  EXPECT_EQ(user.messages[1].defaultAnswer, kAnswerYes);
  EXPECT_EQ(Cells(kMidiTrack, 0, 3), (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_NE(song.noteBar(kMidiTrack, 0).rows[12], 0u);
  EXPECT_EQ(UndoName(studio), "Track Clear");

  // Two tracks make the first question plural. Answering No to all three changes nothing, returns
  // 0 and adds no undo step.
  SelectTracks({kAudioTrack, kSecondMidi});
  user.Answer(kAnswerNo);
  user.Answer(kAnswerNo);
  user.Answer(kAnswerNo);
  EXPECT_EQ(ClearSelection(studio), 0);
  EXPECT_EQ(user.messages[3].text, "Remove Tracks ?");
  EXPECT_EQ(GetUndoHistory(studio).depth, 1);

  // Unanswered (Enter pressed each time), the tracks stay and only their bars are cleared.
  ClearSelection(studio);
  EXPECT_TRUE(IsTrackUsed(song, kAudioTrack));
  EXPECT_EQ(user.Last().text, "Clear Notes/Effects data ?");

  // Removing tracks through Clear leaves the freed slots in place, unlike Cut, which moves later
  // tracks up.
  SelectTracks({kAudioTrack, kSecondMidi});
  user.Answer(kAnswerYes);
  ClearSelection(studio);
  EXPECT_FALSE(IsTrackUsed(song, kAudioTrack));
  EXPECT_EQ(song.track(kAudioTrack + 1).type, kTypeEffects);  // nothing moved
}

TEST_F(ClipboardTest, ClearBarsRemovesRunsAndLevels) {
  // Clearing bars 8..9 removes the run start at 8 and the level at 9.
  SelectBars(8, 9);
  ASSERT_EQ(ClearSelection(studio), 1);
  // The run at 6 was cut short by the run at 8; with that gone it plays on.
  EXPECT_EQ(Cells(kMidiTrack, 6, 12), (std::vector<uint16_t>{1, 2, 3, 4, 0, 0, 0}));
  EXPECT_EQ(song.cell(9, kEffectsTrack), 0);
  EXPECT_EQ(UndoName(studio), "Bar Clear");
}

// One menu state: the inputs to set, and the Cut, Paste and Insert texts expected.
struct MenuCase {
  const char* name;
  std::function<void(EditMenuInputs&)> set;
  const char* cut;
  const char* paste;
  const char* insert;
};

TEST(EditMenuTest, ItemsFollowSelectionFocusAndClipboard) {
  const MenuCase cases[] = {
      {"nothing selected", [](EditMenuInputs&) {}, "Cu&t\tCtrl+X", "&Paste\tCtrl+V",
       "&Insert\tCtrl+I"},
      {"one track",
       [](EditMenuInputs& in) {
         in.selectedTracks = 1;
         in.systemClipTracks = 2;
       },
       "Cu&t Track\tCtrl+X", "&Paste Tracks\tCtrl+V", "&Insert Track\tCtrl+I"},
      {"several tracks", [](EditMenuInputs& in) { in.selectedTracks = 3; }, "Cu&t Tracks\tCtrl+X",
       "&Paste\tCtrl+V", "&Insert\tCtrl+I"},
      {"one bar",
       [](EditMenuInputs& in) {
         in.firstSelectedBar = in.lastSelectedBar = 4;
         in.clipboardKind = kClipBars;
         in.clipboardBarCount = 1;
       },
       "Cu&t Bar\tCtrl+X", "&Paste Bar\tCtrl+V", "&Insert Bar\tCtrl+I"},
      {"bars of selected tracks",
       [](EditMenuInputs& in) {
         in.firstSelectedBar = 4;
         in.lastSelectedBar = 6;
         in.selectedTracksMode = true;
         in.selectedTracks = 2;
       },
       "Cu&t Bars for selected Tracks\tCtrl+X", "&Paste\tCtrl+V", "&Insert\tCtrl+I"},
      {"one bar of selected tracks",
       [](EditMenuInputs& in) {
         in.firstSelectedBar = in.lastSelectedBar = 4;
         in.selectedTracksMode = true;
         in.selectedTracks = 1;
         in.clipboardKind = kClipBars;
         in.clipboardBarCount = 2;
       },
       "Cu&t Bar for selected Tracks\tCtrl+X", "&Paste Bars for selected Tracks\tCtrl+V",
       "&Insert Bar for selected Tracks\tCtrl+I"},
      {"selected-tracks mode without tracks",
       [](EditMenuInputs& in) {
         in.firstSelectedBar = 4;
         in.selectedTracksMode = true;
       },
       "Cu&t\tCtrl+X", "&Paste\tCtrl+V", "&Insert\tCtrl+I"},
      {"bars while playing",
       [](EditMenuInputs& in) {
         in.firstSelectedBar = 4;
         in.playing = true;
       },
       "Cu&t\tCtrl+X", "&Paste\tCtrl+V", "&Insert\tCtrl+I"},
      {"envelope view",
       [](EditMenuInputs& in) {
         in.focus = EditFocus::NoteWindow;
         in.noteView = NoteView::Envelope;
       },
       "Cu&t Envelope\tCtrl+X", "&Paste Envelope\tCtrl+V", "&Insert\tCtrl+I"},
      {"notes view",
       [](EditMenuInputs& in) {
         in.focus = EditFocus::NoteWindow;
         in.noteClipboardFits = in.noteInsertAllowed = true;
       },
       "Cu&t Notes\tCtrl+X", "&Paste Notes\tCtrl+V", "&Insert Notes\tCtrl+I"},
      {"bar-level view",
       [](EditMenuInputs& in) {
         in.focus = EditFocus::NoteWindow;
         in.noteView = NoteView::BarLevels;
         in.noteClipboardHoldsLevels = true;
       },
       "Cu&t\tCtrl+X", "&Paste Bar Effects\tCtrl+V", "&Insert\tCtrl+I"},
      {"another editor",
       [](EditMenuInputs& in) {
         in.focus = EditFocus::OtherEditor;
         in.selectedTracks = 1;
       },
       "Cu&t\tCtrl+X", "&Paste\tCtrl+V", "&Insert\tCtrl+I"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Inputs start from their defaults, so each case sets only what differs from "nothing
    // selected".
    EditMenuInputs in;
    c.set(in);
    EditMenu m = UpdateEditMenu(in, MenuItem{"&Undo\tCtrl+Z", false});
    EXPECT_EQ(m.cut.text, c.cut);
    EXPECT_EQ(m.paste.text, c.paste);
    EXPECT_EQ(m.insert.text, c.insert);
    // Cut and Paste are enabled exactly when their text names what they act on. A plain item has
    // its shortcut after a tab and contains no space at all.
    EXPECT_EQ(m.cut.enabled, m.cut.text.find(' ') != std::string::npos);
    EXPECT_EQ(m.paste.enabled, m.paste.text.find(' ') != std::string::npos);
  }
}

TEST(EditMenuTest, ExportItemsFollowTheBarSelection) {
  EditMenuInputs in;
  EditMenu m = UpdateEditMenu(in, {});
  EXPECT_EQ(m.copyToSample, (MenuItem{"Copy to &Sample File", false}));
  EXPECT_EQ(m.copyToMidi, (MenuItem{"Copy to &MIDI File", false}));
  EXPECT_FALSE(m.levelDetect.enabled);
  // A single selected bar enables Copy to Sample File and Level Detect, but Copy to MIDI File
  // stays disabled until midiEnabled is set.
  in.firstSelectedBar = in.lastSelectedBar = 2;
  m = UpdateEditMenu(in, {});
  EXPECT_EQ(m.copyToSample, (MenuItem{"Copy Bar to &Sample File", true}));
  EXPECT_EQ(m.copyToMidi, (MenuItem{"Copy Bar to &MIDI File", false}));
  EXPECT_EQ(m.levelDetect, (MenuItem{"&Level Detect", true}));
  // Bars 2..5, with MIDI enabled and one percussion set selected, make the MIDI item plural and
  // enabled and enable Convert Set; the Clear and Copy texts name the bars as well.
  in.lastSelectedBar = 5;
  in.midiEnabled = true;
  in.onePercussionSetSelected = true;
  m = UpdateEditMenu(in, {});
  EXPECT_EQ(m.copyToMidi, (MenuItem{"Copy Bars to &MIDI File", true}));
  EXPECT_EQ(m.convertSet, (MenuItem{"Convert &Set to multiple tracks", true}));
  EXPECT_EQ(m.clear.text, "Clea&r Bars\tCtrl+K");
  EXPECT_EQ(m.copy.text, "&Copy Bars\tCtrl+C");
}

TEST_F(ClipboardTest, MenuInputsReadTheClipboards) {
  // After three tracks are copied, the inputs report three tracks on the system clipboard and
  // three selected.
  SelectTracks({kMidiTrack, kAudioTrack, kSecondMidi});
  CopySelection(studio, 0);
  EditMenuInputs in = GatherEditMenuInputs(studio);
  EXPECT_EQ(in.systemClipTracks, 3);
  EXPECT_EQ(in.selectedTracks, 3);
  // Copying bars 2..4 gives a bars clip three bars long.
  SelectBars(2, 4);
  CopySelection(studio, 0);
  in = GatherEditMenuInputs(studio);
  EXPECT_EQ(in.systemClipTracks, 0);  // copying bars empties the system clipboard
  EXPECT_EQ(in.clipboardKind, kClipBars);
  EXPECT_EQ(in.clipboardBarCount, 3);
}

}  // namespace
}  // namespace kv::test
