// Random edits of every sort, then as many undos: the song must come back byte for byte, and
// every intermediate state on the way back must be the one before the edit undone.
#include <random>
#include <string>

#include "edit/clipboard.h"
#include "edit/edit_fixture.h"

namespace kv::test {
namespace {

// Drives random edits through the same entry points the editors use, and appends a short tag for
// each one to `log` so that a failing seed prints the edits that led to the failure.
struct RandomEdits : EditFixture {
  std::mt19937 rng;
  std::string log;

  // Both ends are inclusive, and draws come from the fixture's generator, so a seed replays the
  // same edits.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  std::vector<int> UsedTracks() const {
    std::vector<int> used;
    for (int t = 0; t < kMaxTracks; ++t)
      if (IsTrackUsed(song, t)) used.push_back(t);
    return used;
  }
  // Chooses uniformly among the used tracks and relies on the song having at least one.
  int AnyUsedTrack() {
    std::vector<int> used = UsedTracks();
    return used[Pick(0, static_cast<int>(used.size()) - 1)];
  }
  // A bar range of -1, -1 together with track mode off leaves no selection, so every edit starts
  // from the same selection state.
  void ClearSelection() {
    SelectBars(-1, -1);
    song.selectedTracksMode = false;
  }
  // Each used track is selected with a chance of one half, and unused tracks are never selected.
  void SelectSomeTracks() {
    song.trackSelected.fill(0);
    for (int t : UsedTracks())
      if (Pick(0, 1)) song.trackSelected[t] = 1;
  }

  // One edit of a track through Prepare/Commit, as the editors make them.
  void TrackEdit() {
    int t = AnyUsedTrack();
    // The undo kind is drawn independently of the change the switch makes below.
    PrepareTrackUndo(studio, t, Pick(0, 134));
    TrackRecord& r = song.track(t);
    switch (Pick(0, 5)) {
      case 0:
        r.volume = static_cast<uint8_t>(Pick(0, 127));
        r.pan = static_cast<int8_t>(Pick(-127, 127));
        break;
      case 1:
        // Flips one random bit in one of 25 rows of one of 16 note bars.
        song.noteBar(t, Pick(0, 15)).rows[Pick(0, 24)] ^= 1u << Pick(0, 31);
        break;
      case 2:
        // Values reach down to -2, so envelope cells below zero are covered too.
        song.envelopeRow(t, Pick(0, 15))[Pick(0, 31)] = static_cast<int8_t>(Pick(-2, 127));
        break;
      case 3:
        // Run edits apply only to run tracks, and RemoveRun is called only on a bar whose cell is
        // 1 or kEndOfRun.
        if (IsRunTrack(song, t)) PlaceRun(studio, t, Pick(0, song.barCount() - 1));
        break;
      case 4:
        if (IsRunTrack(song, t)) {
          int b = Pick(0, song.barCount() - 1);
          if (song.cell(b, t) == 1 || song.cell(b, t) == kEndOfRun) RemoveRun(studio, t, b);
        }
        break;
      case 5:
        // Effects cells get values from 129 to 256, that is, 129 plus 0 to 127.
        if (r.type == kTypeEffects) song.cell(Pick(0, song.barCount() - 1), t) = 129 + Pick(0, 127);
        break;
    }
    // The commit runs after every case, including the ones that left the track unchanged.
    CommitTrackUndo(studio, t);
    log += " track" + std::to_string(t);
  }

  void BarEdit(bool selectedOnly) {
    // first can reach two past the used bars and last can reach two beyond first, so selections
    // that run past the song's end are exercised.
    int first = Pick(0, UsedBarCount(song) + 1);
    int last = first + Pick(0, 2);
    SelectBars(first, last);
    if (selectedOnly) {
      song.selectedTracksMode = true;
      SelectSomeTracks();
    }
    std::string mode = selectedOnly ? "(selected)" : "";
    switch (Pick(0, 3)) {
      case 0:
        InsertEmpty(studio);
        log += " insert-bar" + mode + std::to_string(first);
        break;
      case 1:
        // A cut whose first bar lies past the song is moved to bars 0 to 1.
        if (first >= song.barCount()) SelectBars(0, 1);
        CutSelection(studio, 1);
        log += " cut-bars" + mode + std::to_string(first) + ".." + std::to_string(last);
        break;
      case 2: {
        CopySelection(studio, 0);
        int at = Pick(0, UsedBarCount(song) + 1);
        song.firstSelectedBar = song.lastSelectedBar = at;
        PasteClipboard(studio, 0, -1, 0);
        log += " paste-bars" + mode + std::to_string(first) + "->" + std::to_string(at);
        break;
      }
      case 3:
        if (first >= song.barCount()) SelectBars(0, 1);
        // The fixture's ClearSelection also turns off track mode, so the bar range and track
        // selection are set again before kv::ClearSelection acts on them.
        ClearSelection();
        SelectBars(first < song.barCount() ? first : 0, last);
        if (selectedOnly) {
          song.selectedTracksMode = true;
          SelectSomeTracks();
        }
        kv::ClearSelection(studio);
        log += " clear-bars" + mode + std::to_string(first);
        break;
    }
  }

  void TrackStructureEdit() {
    int t = AnyUsedTrack();
    // With one track selected, the insert, cut, copy, paste and clear below act on tracks rather
    // than bars.
    SelectTracks({t});
    switch (Pick(0, 3)) {
      case 0:
        InsertEmpty(studio);
        log += " insert-track" + std::to_string(t);
        break;
      case 1:
        CutSelection(studio, 1);
        log += " cut-track" + std::to_string(t);
        break;
      case 2: {
        CopySelection(studio, 0);
        // The paste target can be any track from 0 to 20, used or not.
        int at = Pick(0, 20);
        SelectTracks({at});
        PasteClipboard(studio, 0, -1, 0);
        log += " paste-track" + std::to_string(t) + "->" + std::to_string(at);
        break;
      }
      case 3:
        // Three answers are queued for the questions the clear may ask; the second is always yes
        // and the other two are random.
        user.Answer(Pick(0, 1) ? kAnswerYes : kAnswerNo);
        user.Answer(kAnswerYes);
        user.Answer(Pick(0, 1) ? kAnswerYes : kAnswerNo);
        kv::ClearSelection(studio);
        log += " clear-track" + std::to_string(t);
        break;
    }
  }

  void BlockEdit() {
    if (Pick(0, 1)) {
      // The whole-song form (0, 0, 0) is recorded before the pans change; the bar-row form further
      // down records count rows from first.
      RecordBlockUndo(studio, 0, 0, 0, kUndoRandomPan);
      for (int t : UsedTracks()) song.track(t).pan = static_cast<int8_t>(Pick(-127, 127));
      log += " whole-song";
    } else {
      int effects = -1;
      for (int t : UsedTracks())
        if (song.track(t).type == kTypeEffects) effects = t;
      // A song with no effects track skips the block edit and records nothing.
      if (effects < 0) return;
      int first = Pick(0, song.barCount() - 1);
      // count is clipped so the rows never pass the song's end; for example, first = barCount - 2
      // and a draw of 4 give 2.
      int count = std::min(Pick(1, 4), song.barCount() - first);
      RecordBlockUndo(studio, 1, first, count, kUndoEffectLevelTidy);
      for (int b = first; b < first + count; ++b) song.cell(b, effects) = 129 + Pick(0, 9);
      log += " level-rows" + std::to_string(first);
    }
  }

  void SettingsEdit() {
    PrepareTrackUndo(studio, kSongSettingsTrack, 7);
    song.settings.tempo = static_cast<uint16_t>(Pick(600, 4800));
    CommitTrackUndo(studio, kSongSettingsTrack);
    log += " settings";
  }

  void RandomEdit() {
    ClearSelection();
    switch (Pick(0, 6)) {
      case 0:
      case 1:
        TrackEdit();
        break;
      case 2:
        BarEdit(false);
        break;
      case 3:
        BarEdit(true);
        break;
      case 4:
        TrackStructureEdit();
        break;
      case 5:
        BlockEdit();
        break;
      case 6:
        SettingsEdit();
        break;
    }
    ClearSelection();
  }
};

TEST_F(RandomEdits, UndoingEveryEditGivesBackTheSong) {
  // Each seed begins from a fresh fixture and an empty history, so no seed depends on the seeds
  // before it.
  for (unsigned seed = 1; seed <= 60; ++seed) {
    TearDown();
    SetUp();
    ClearUndo(studio);
    rng.seed(seed);
    log.clear();
    std::vector<std::vector<uint8_t>> states;
    std::vector<std::string> names;
    // An edit that leaves the depth unchanged recorded nothing and is not saved, so states holds
    // only the steps that undo will revisit.
    for (int i = 0; i < kUndoSteps; ++i) {
      std::vector<uint8_t> before = SongBytes(song);
      int depth = GetUndoHistory(studio).depth;
      size_t logged = log.size();
      RandomEdit();
      if (GetUndoHistory(studio).depth == depth) continue;
      states.push_back(std::move(before));
      names.push_back(log.substr(logged));
      // No edit may add more than one step.
      ASSERT_LE(GetUndoHistory(studio).depth, depth + 1) << seed << log;
    }
    // Undoing in reverse order must reproduce each saved state exactly; names.back() identifies
    // the edit whose undo diverged.
    while (!states.empty()) {
      Undo(studio);
      ASSERT_EQ(SongBytes(song), states.back())
          << "seed " << seed << ": undo of" << names.back() << " in" << log;
      states.pop_back();
      names.pop_back();
    }
    EXPECT_EQ(GetUndoHistory(studio).depth, 0);
    ClearUndo(studio);
    // Once the history is cleared, every block it allocated must have been released.
    EXPECT_EQ(studio.blocks.allocated, studio.blocks.released);
  }
}

}  // namespace
}  // namespace kv::test
