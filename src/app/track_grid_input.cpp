// The track grid's mouse and keyboard handling and its prompts: what each control and cell does
// with the left and right buttons, and the text shown for it after a rest.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "app/grid_actions.h"
#include "app/list_popup.h"
#include "app/track_grid.h"
#include "audio/effect_codes.h"
#include "edit/clipboard.h"
#include "edit/runs.h"
#include "edit/undo.h"
#include "sequences/range_ops.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

using namespace kv;

namespace {

// Formats with snprintf and passes the name twice, so a format may use %s once or twice and both
// get the same name. The result is cut to 255 characters.
std::string Fill(const char* format, const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, format, name.c_str(), name.c_str());
  return text;
}

// A pattern source has patternMode 1 and a note length from 2 to 32 inclusive. It decides the
// Sustain switch, the pattern strip in the sequence column and the right-click pattern editor.
bool IsPatternSource(const TrackRecord& r) {
  return r.patternMode == 1 && r.noteLength >= 2 && r.noteLength <= 32;
}

}  // namespace

// The first switch answers zones that need no track: the song controls and the bar cells. Every
// other zone falls through to the track checks, and an empty string means no prompt. LeftClick
// also reads this result for kSwitch, so the text chosen here decides whether that click does
// anything.
std::string TrackGrid::PromptFor(const GridHit& hit) const {
  const Song& song = studio_.song;
  switch (hit.zone) {
    case GridZone::kPlay:
      return IsSongPlaying() ? "Stop Song" : "Play Song";
    case GridZone::kPlayMode:
      return "Left Button:\tChange Play Mode\nRight Button:\tChange Play Position type";
    case GridZone::kGainControl:
      // The right-button line appears only while bars are selected, matching RightClick, which
      // asks for level detection only when firstSelectedBar is not negative.
      return song.firstSelectedBar >= 0
                 ? "Left Button:\tAutomatic Gain Control On/Off\nRight Button:\tDetect Level for "
                   "selected bars"
                 : "Automatic Gain Control On/Off";
    case GridZone::kFastRemix:
      return "Fast Remix On/Off";
    case GridZone::kMasterLevel:
      return "Adjust Audio level";
    case GridZone::kDetails:
      return showDetails_ ? "Hide Track Details" : "Show Track Details";
    case GridZone::kFrequency:
      return "Change Audio Frequency";
    case GridZone::kTempo:
    case GridZone::kTempoUp:
    case GridZone::kTempoDown:
      return "Change Song BPM";
    case GridZone::kBaseNote:
      return "Change Song Key";
    case GridZone::kKeyType:
      return "Change Key type";
    case GridZone::kSelectedTracksMode:
      return "Selected Tracks mode On/Off";
    case GridZone::kCell:
      return BarCellPrompt(studio_, names_, hit.track, hit.bar);
    default:
      break;
  }
  const int track = hit.track;
  // Heading and header zones carry track -1 and end here with an empty prompt.
  if (track < 0 || track >= kMaxTracks) return {};
  const TrackRecord& r = song.track(track);
  const bool used = IsTrackUsed(song, track);
  const bool audio = IsAudioFileTrack(song, track);
  const bool midi = IsMidiTrack(song, track);
  const bool effects = used && r.type == kTypeEffects;
  const bool cutoff = used && r.type == kTypeCutoff;
  const int owner = OwnerOf(song, track);
  const bool midiOwner = owner >= 0 && IsMidiTrack(song, owner);
  const std::string name = SequenceName(studio_, names_, track);
  // Only the low four bits of midiChannel are used, giving a channel index from 0 to 15.
  const std::string channel = ChannelName(names_, r.midiChannel & 15);
  switch (hit.zone) {
    case GridZone::kSelect:
      return song.trackSelected[track]
                 ? "Left Button:\tDeselect Track\nRight Button:\tCopy Selected Tracks"
                 : "Left Button:\tSelect Track\nRight Button:\tPaste Tracks";
    case GridZone::kKind:
      return used ? "Change Track type" : "Select Track type";
    case GridZone::kActive:
      // Section tracks have no on/off switch; LeftClick tests the same condition before toggling.
      return used && r.type != kTypeSection ? "Switch Track On/Off" : "";
    case GridZone::kName:
      if (!used) return "Select Track type";
      if (r.type == kTypeAudioFile) {
        if (!audio) return "Select Audio file";
        return r.isSet ? "Left Button:\tChange Audio file\nRight Button:\tEdit Percussion Set"
                       : "Left Button:\tChange Audio file\nRight Button:\tLoad Editor";
      }
      if (midi)
        return Fill("Left Button:\tChange Midi channel\nRight Button:\tEdit %s settings", channel);
      if (effects)
        return midiOwner ? "Left Button:\tChange Midi effect\nRight Button:\tEdit Midi effects"
                         : "Change Audio effect";
      if (cutoff)
        return "Left Button:\tChange Cutoff Type\nRight Button:\tChange Cutoff resolution";
      return {};
    case GridZone::kSound:
      return midi ? Fill("Left Button:\tChange %s sound\nRight Button:\tEdit %s sounds", channel)
                  : "";
    case GridZone::kTime:
      if (audio)
        return display_.barCutoff
                   ? "Left Button:\tChange Bar Cutoff\nRight Button:\tShow ms Delay/Cutoff"
                   : "Left Button:\tChange ms Delay/Cutoff\nRight Button:\tShow Bar Cutoff";
      if (midi) return "Change Delay Time";
      if (effects && (r.effect == effect::kDelay || r.effect == effect::kFlanger ||
                      r.effect == effect::kReverb || r.effect == effect::kGatedReverb))
        return "Change Delay Time";
      return {};
    case GridZone::kLength:
      if (audio || midi) return "Change Note Length and Play mode";
      if (effects && r.effect == effect::kDelay) return "Change Delay Repeat Count";
      if (effects && r.effect == effect::kShuffle) return "Change shuffle resolution";
      if (cutoff) return "Change Cutoff resolution";
      return {};
    case GridZone::kLevel:
      if (effects) return "Edit Effect mix level";
      if (audio || midi)
        return display_.attackRelease
                   ? "Left Button:\tEdit Note Attack\nRight Button:\tShow Level/Pan settings"
                   : "Left Button:\tEdit Volume\nRight Button:\tShow Attack/Release settings";
      return {};
    case GridZone::kPan:
      if (audio || midi)
        return display_.attackRelease
                   ? "Left Button:\tEdit Note Release\nRight Button:\tShow Level/Pan settings"
                   : "Left Button:\tEdit Pan\nRight Button:\tShow Attack/Release settings";
      return {};
    case GridZone::kPitch:
      if (audio || midi) return "Left Button:\tChange Pitch\nRight Button:\t+/- 1 octave";
      if (effects && r.effect == effect::kDelay)
        return "Left Button:\tChange Delay Pitch Shift\nRight Button:\t+/- 1 octave";
      if (effects && r.effect == effect::kModulator)
        return "Left Button:\tChange Modulator Pitch\nRight Button:\t+/- 1 octave";
      return {};
    case GridZone::kTrackBpm:
      return audio ? "Left Button:\tChange Track bpm\nRight Button:\tAuto Bpm On/Off" : "";
    case GridZone::kInfo:
      if (!audio) return {};
      // The prompt names what a click switches the column to.
      return infoMode_ == 0   ? "Display File info"
             : infoMode_ == 1 ? "Display Track CPU usage"
                              : "Display File length in bars";
    // A non-empty prompt here is what lets LeftClick toggle the switch. Cross Delay is offered for
    // the delay, flanger, both reverb and reverse effects, and Sustain only for pattern sources.
    case GridZone::kSwitch:
      if (effects && (r.effect == effect::kDelay || r.effect == effect::kFlanger ||
                      r.effect == effect::kReverb || r.effect == effect::kGatedReverb ||
                      r.effect == effect::kReverse))
        return "Cross Delay On/Off";
      if ((audio || midi) && IsPatternSource(r)) return "Sustain On/Off";
      return {};
    case GridZone::kThreeFour:
      return IsRunTrack(song, track) ? "Switch 3/4 Mode On/Off" : "";
    case GridZone::kSequence: {
      const bool has = HasSequence(song, track);
      if (cutoff)
        return Fill("Left Button:\tSwitch %s On/Off\nRight Button:\t", name) +
               Fill(has ? "Edit %s Sequence" : "Create %s Sequence", name);
      if ((audio || midi) && IsPatternSource(r))
        return Fill("Left Button:\tSwitch %s Note On/Off\nRight Button:\t", name) +
               Fill(has ? "Edit %s Pattern Sequence" : "Create %s Pattern Sequence", name);
      // An audio track with a note length of 32 or less, including lengths below 2, gets a note
      // sequence. LeftClick opens the notes view under the same test.
      if (midi || (audio && r.noteLength <= 32))
        return Fill(has ? "Edit %s Note Sequence" : "Create %s Note Sequence", name);
      if (effects)
        return Fill("Left Button:\tEdit %s Bar Levels\nRight Button:\t", name) +
               Fill(has ? "Edit %s Envelope" : "Create %s Envelope", name);
      return {};
    }
    default:
      return {};
  }
}

// ---- Mouse ----------------------------------------------------------------------------------

void TrackGrid::mousePressEvent(QMouseEvent* event) {
  // Any open value edit, prompt and popup are closed before the click is resolved, and focus is
  // taken so that keyPressEvent gets the keys that follow. Buttons other than left and right only
  // do this housekeeping.
  const QPoint pos = event->position().toPoint();
  EndValueEdit();
  HidePrompt();
  if (popup_->isOpen()) popup_->Close();
  setFocus();
  GridHit hit = HitTest(pos);
  hover_ = hit;
  hoverPos_ = pos;
  if (event->button() == Qt::LeftButton)
    LeftClick(hit, event->modifiers(), pos);
  else if (event->button() == Qt::RightButton)
    RightClick(hit, pos);
}

void TrackGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click acts as a click of its own: toggling a run twice takes it back.
  mousePressEvent(event);
}

void TrackGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  GridHit hit = HitTest(pos);
  if (event->buttons() & Qt::LeftButton) {
    // A bar drag runs only while ClickBarHeader has set dragBarAnchor_. Moving over cells extends
    // the selection as the header does.
    if (dragBarAnchor_ >= 0 && (hit.zone == GridZone::kBarHeader || hit.zone == GridZone::kCell) &&
        hit.bar >= 0) {
      SelectBars(dragBarAnchor_, hit.bar);
    } else if (levelDragTrack_ >= 0 && hit.zone == GridZone::kCell && hit.bar >= 0) {
      // Dragging across an effects track's cells draws its levels.
      QRect cell = CellRect(levelDragTrack_, hit.bar);
      // The offset is clamped into the row. With rowHeight_ 20, a pointer 30 px below the cell top
      // counts as 19.
      int y = std::clamp(pos.y() - cell.top(), 0, rowHeight_ - 1);
      int level = LevelFromHeight(y, rowHeight_);
      // A bar that already holds this level is not written again, so levelDragChanged_ becomes
      // true only after a write that reports success.
      if (CellAt(studio_.song, levelDragTrack_, hit.bar) != kLevelCellBase + level &&
          WriteEffectLevel(studio_, levelDragTrack_, hit.bar, level)) {
        levelDragChanged_ = true;
        RedrawBars(levelDragTrack_, hit.bar, hit.bar);
      }
    } else if (hit.zone == GridZone::kMasterLevel) {
      // The slider is inset 8 px on each side. In a 128 px control the bar is 112 px wide, so a
      // point 56 px right of its left edge gives 56*255/112 = 127.
      QRect r = hit.rect.adjusted(8, 0, -8, 0);
      SetMasterVolume(studio_, (pos.x() - r.left()) * 255 / std::max(1, r.width()));
      update(hit.rect);
    }
  }
  // Hover is updated on every move, with or without a button held.
  SetHover(hit, pos);
}

// Ends tempo repeat and bar dragging. A level drag commits one undo step for the whole drag, and
// only if some write changed a cell. Otherwise PrepareTrackUndo is called with track -1 in place
// of a commit.
void TrackGrid::mouseReleaseEvent(QMouseEvent*) {
  repeatZone_ = GridZone::kNone;
  dragBarAnchor_ = -1;
  if (levelDragTrack_ >= 0) {
    int track = levelDragTrack_;
    levelDragTrack_ = -1;
    if (levelDragChanged_) {
      CommitTrackUndo(studio_, track);
      TrackEdited(studio_, track, false);
      Edited(track);
    } else {
      PrepareTrackUndo(studio_, -1, 0);
    }
    levelDragChanged_ = false;
  }
}

// r is null when the hit has no valid track, as for the song controls and the bar header. The
// track cases test IsTrackUsed or r before using it.
void TrackGrid::LeftClick(const GridHit& hit, Qt::KeyboardModifiers mods, QPoint pos) {
  Song& song = studio_.song;
  Config& config = ConfigOf(studio_);
  const int track = hit.track;
  const TrackRecord* r = track >= 0 && track < kMaxTracks ? &song.track(track) : nullptr;
  switch (hit.zone) {
    case GridZone::kPlay:
      if (IsSongPlaying())
        emit stopRequested();
      else
        emit playRequested();
      return;
    case GridZone::kPlayMode:
      // Play mode cycles through 0, 1 and 2.
      SetPlayMode((playMode_ + 1) % 3);
      return;
    case GridZone::kGainControl:
      SetFlag(config, Flag::kGainControl, !config.options.gainControl);
      update(hit.rect);
      return;
    case GridZone::kFastRemix:
      SetFlag(config, Flag::kBufferedRemix, !config.options.bufferedRemix);
      // Slots are converted differently now: every sample track renders again.
      for (int t = 0; t < kMaxTracks; ++t)
        if (IsAudioFileTrack(song, t)) InvalidateTrackAudio(studio_, t);
      update(hit.rect);
      return;
    case GridZone::kMasterLevel: {
      QRect bar = hit.rect.adjusted(8, 0, -8, 0);
      // Same mapping as the drag in mouseMoveEvent. A click also reports a song-wide edit with
      // Edited(-1), as the other song controls do.
      SetMasterVolume(studio_, (pos.x() - bar.left()) * 255 / std::max(1, bar.width()));
      Edited(-1);
      return;
    }
    case GridZone::kDetails:
      SetShowDetails(!showDetails_);
      return;
    case GridZone::kFrequency:
      StepFrequency(studio_, 1);
      Edited(-1);
      return;
    case GridZone::kTempo:
      BeginValueEdit(kFieldTempo, -1);
      return;
    case GridZone::kTempoUp:
    case GridZone::kTempoDown:
      StepTempo(studio_, hit.zone == GridZone::kTempoUp ? 1 : -1);
      Edited(-1);
      // Held down, the button repeats (Housekeeping).
      repeatZone_ = hit.zone;
      // The repeat count restarts with each press. repeatZone_ is cleared on release and on focus
      // loss.
      repeatTicks_ = 0;
      return;
    case GridZone::kBaseNote:
      StepBaseNote(studio_, 1);
      Edited(-1);
      return;
    case GridZone::kKeyType:
      StepKeyType(studio_);
      Edited(-1);
      return;
    case GridZone::kSelectedTracksMode:
      SetSelectedTracksMode(!song.selectedTracksMode);
      return;
    case GridZone::kBarHeader:
      ClickBarHeader(hit.bar, mods);
      return;
    case GridZone::kSelect:
      ClickSelect(track, mods);
      return;
    case GridZone::kKind:
      OpenListPopup(kListTrackKind, track);
      return;
    case GridZone::kActive:
      if (IsTrackUsed(song, track) && r->type != kTypeSection) {
        ToggleTrackActive(studio_, track);
        Edited(track);
      }
      return;
    case GridZone::kName:
      if (!IsTrackUsed(song, track)) {
        OpenListPopup(kListTrackKind, track);
      } else if (r->type == kTypeAudioFile) {
        if (ChooseTrackKind(studio_, track, kTypeAudioFile)) Edited(track);
      } else if (r->type == kTypeMidi) {
        OpenListPopup(kListMidiChannel, track);
      } else if (r->type == kTypeEffects) {
        int owner = OwnerOf(song, track);
        OpenListPopup(owner >= 0 && IsMidiTrack(song, owner) ? kListMidiEffect : kListAudioEffect,
                      track);
      } else if (r->type == kTypeCutoff) {
        OpenListPopup(kListCutoff, track);
      }
      return;
    case GridZone::kSound:
      if (IsMidiTrack(song, track)) OpenListPopup(kListProgram, track);
      return;
    case GridZone::kTime:
      // A delay effect whose flags169 bit 0 is clear picks its time from a list. Every other track
      // types the value, and a right click on a delay always opens the list.
      if (r && r->type == kTypeEffects && r->effect == effect::kDelay && !(r->flags169 & 1))
        OpenListPopup(kListDelay, track);
      else
        BeginValueEdit(kFieldTime, track);
      return;
    case GridZone::kLength:
      if (IsSourceTrack(song, track)) {
        OpenListPopup(kListPlayMode, track);
      } else if (r->type == kTypeEffects && r->effect == effect::kDelay) {
        StepRepeatCount(studio_, track, 1);
        Edited(track);
      } else if (r->type == kTypeEffects && r->effect == effect::kShuffle) {
        StepShuffleResolution(studio_, track);
        Edited(track);
      } else if (r->type == kTypeCutoff) {
        StepCutoffResolution(studio_, track);
        Edited(track);
      }
      return;
    case GridZone::kLevel:
      BeginValueEdit(kFieldLevel, track);
      return;
    case GridZone::kPan:
      BeginValueEdit(kFieldPan, track);
      return;
    case GridZone::kPitch:
      BeginValueEdit(kFieldPitch, track);
      return;
    case GridZone::kTrackBpm:
      BeginValueEdit(kFieldTrackBpm, track);
      return;
    case GridZone::kInfo:
      if (IsAudioFileTrack(song, track)) {
        infoMode_ = (infoMode_ + 1) % 3;
        update();
      }
      return;
    case GridZone::kSwitch:
      // The toggle runs exactly where PromptFor offers Cross Delay or Sustain, so the two stay in
      // step.
      if (!PromptFor(hit).empty()) {
        ToggleSwitch(studio_, track);
        Edited(track);
      }
      return;
    case GridZone::kThreeFour:
      if (IsRunTrack(song, track)) {
        ToggleThreeFour(studio_, track);
        Edited(track);
      }
      return;
    case GridZone::kSequence:
      if (!IsTrackUsed(song, track)) return;
      // hit.step is not negative only when HitTest found the pointer over a pattern step. Effects
      // tracks open the envelope from the right half of the column and the bar levels from the
      // left half.
      if (hit.step >= 0) {
        TogglePatternStep(studio_, track, hit.step);
        Edited(track);
      } else if (r->type == kTypeEffects) {
        emit editSequenceRequested(track, hit.secondHalf ? kViewEnvelope : kViewBarLevels);
      } else if (IsMidiTrack(song, track) ||
                 (IsAudioFileTrack(song, track) && r->noteLength <= 32)) {
        emit editSequenceRequested(track, kViewNotes);
      }
      return;
    case GridZone::kCell:
      ClickCell(hit, pos, false);
      return;
    default:
      return;
  }
}

void TrackGrid::RightClick(const GridHit& hit, QPoint pos) {
  Song& song = studio_.song;
  Config& config = ConfigOf(studio_);
  const int track = hit.track;
  const TrackRecord* r = track >= 0 && track < kMaxTracks ? &song.track(track) : nullptr;
  switch (hit.zone) {
    case GridZone::kGainControl:
      if (song.firstSelectedBar >= 0) emit levelDetectRequested();
      return;
    case GridZone::kPlayMode:
      // The play position type is kept in the config and cycles through 0, 1 and 2.
      SetChoice(config, Choice::kPlayPos, (config.options.playPos + 1) % 3);
      update(hit.rect);
      return;
    case GridZone::kFrequency:
      StepFrequency(studio_, -1);
      Edited(-1);
      return;
    case GridZone::kBaseNote:
      StepBaseNote(studio_, -1);
      Edited(-1);
      return;
    case GridZone::kBarHeader:
      SelectBars(-1, -1);
      return;
    case GridZone::kSelect:
      // On a selected track the selection is copied. Otherwise the selection is replaced by this
      // one track before pasting. selectionChanged is emitted in both cases.
      if (song.trackSelected[track]) {
        CopySelection(studio_, 1);
      } else {
        // Tracks are pasted at the first selected track: this one.
        song.trackSelected.fill(0);
        song.trackSelected[track] = 1;
        PasteClipboard(studio_, 1, 0, 0);
        Edited(-1);
      }
      emit selectionChanged();
      return;
    case GridZone::kName:
      if (!IsTrackUsed(song, track)) return;
      if (IsAudioFileTrack(song, track)) {
        if (r->isSet)
          emit editPercussionSetRequested(track);
        else
          emit loadEditorRequested(track);
      } else if (r->type == kTypeMidi) {
        emit editChannelSettingsRequested(track);
      } else if (r->type == kTypeEffects) {
        int owner = OwnerOf(song, track);
        if (owner >= 0 && IsMidiTrack(song, owner)) emit editEffectListRequested(track);
      } else if (r->type == kTypeCutoff) {
        StepCutoffResolution(studio_, track);
        Edited(track);
      }
      return;
    case GridZone::kSound:
      if (IsMidiTrack(song, track)) emit editSoundListRequested(track);
      return;
    case GridZone::kTime:
      if (IsAudioFileTrack(song, track)) {
        display_.barCutoff = !display_.barCutoff;
        update();
      } else if (r && r->type == kTypeEffects && r->effect == effect::kDelay) {
        OpenListPopup(kListDelay, track);
      }
      return;
    case GridZone::kLength:
      if (r && r->type == kTypeEffects && r->effect == effect::kDelay) {
        StepRepeatCount(studio_, track, -1);
        Edited(track);
      }
      return;
    case GridZone::kLevel:
    case GridZone::kPan:
      if (IsSourceTrack(song, track)) {
        display_.attackRelease = !display_.attackRelease;
        update();
      }
      return;
    case GridZone::kPitch:
      // HitTest sets secondHalf for the pitch column from the lower half of the row, so the upper
      // half raises by an octave and the lower half lowers.
      ShiftOctave(studio_, track, hit.secondHalf ? -1 : 1);
      Edited(track);
      return;
    case GridZone::kTrackBpm:
      if (IsAudioFileTrack(song, track)) {
        ToggleAutoBpm(studio_, track);
        Edited(track);
      }
      return;
    case GridZone::kSequence:
      if (!IsTrackUsed(song, track)) return;
      // On an effects track the right button always opens the envelope, whichever half was hit.
      if (r->type == kTypeEffects)
        emit editSequenceRequested(track, kViewEnvelope);
      else if (r->type == kTypeCutoff)
        emit editSequenceRequested(track, kViewNotes);
      else if (IsSourceTrack(song, track) && IsPatternSource(*r))
        emit editPatternRequested(track);
      return;
    case GridZone::kCell:
      ClickCell(hit, pos, true);
      return;
    default:
      return;
  }
}

// done is non-zero when an edit took place, and only then is Edited called. Run tracks toggle
// markers or runs, audio channel tracks step a cell on the left button only, and effects tracks
// write levels. Unused tracks and negative bars are ignored.
void TrackGrid::ClickCell(const GridHit& hit, QPoint pos, bool right) {
  Song& song = studio_.song;
  const int track = hit.track;
  const int bar = hit.bar;
  if (!IsTrackUsed(song, track) || bar < 0) return;
  const TrackRecord& r = song.track(track);
  int done = 0;
  if (IsRunTrack(song, track)) {
    if (right) {
      done = ToggleRunMarker(studio_, track, bar);
    } else {
      bool inSelection =
          song.firstSelectedBar >= 0 && bar >= song.firstSelectedBar && bar <= song.lastSelectedBar;
      // A run fills to the end of the bar selection when the clicked bar lies inside it, else to
      // the last bar. With bars 4 to 7 selected, a click on bar 5 fills to 7, and a click on bar
      // 10 fills to barCount()-1.
      int fillLast = inSelection ? song.lastSelectedBar : song.barCount() - 1;
      done = ToggleRunAt(studio_, track, bar, autoSequence_, fillLast);
    }
  } else if (r.type == kTypeAudioChannel) {
    if (!right) done = StepAudioChannelCell(studio_, track, bar);
  } else if (r.type == kTypeEffects) {
    // Undo is prepared before either button writes. The right button commits at once below; the
    // left button leaves the commit to mouseReleaseEvent.
    PrepareTrackUndo(studio_, track, kUndoKindLevelCells);
    if (right) {
      // Right button: "Off" on an empty cell, else the cell is emptied.
      done = WriteEffectLevel(studio_, track, bar, CellAt(song, track, bar) == 0 ? -1 : -2);
    } else {
      QRect cell = CellRect(track, bar);
      // The level comes from the click's height within the cell, using the same LevelFromHeight as
      // the drag.
      int level = LevelFromHeight(pos.y() - cell.top(), rowHeight_);
      done = WriteEffectLevel(studio_, track, bar, level);
      // Starts the level drag that mouseMoveEvent continues. levelDragChanged_ starts from whether
      // this first write changed the cell.
      levelDragTrack_ = track;
      levelDragChanged_ = done != 0;
      if (done) RedrawBars(track, bar, bar);
      UpdateScrollBars();
      return;  // committed when the button is released
    }
    if (done) {
      CommitTrackUndo(studio_, track);
      TrackEdited(studio_, track, false);
    }
  }
  if (done) Edited(track);
}

void TrackGrid::ClickBarHeader(int bar, Qt::KeyboardModifiers mods) {
  const Song& song = studio_.song;
  if (bar < 0) return;
  if ((mods & Qt::ShiftModifier) && song.firstSelectedBar >= 0) {
    // Shift extends from the far end of the current selection. With bars 4 to 7 selected, shift on
    // bar 2 selects from 7 to 2, and shift on bar 9 selects from 4 to 9.
    int anchor = bar < song.firstSelectedBar ? song.lastSelectedBar : song.firstSelectedBar;
    SelectBars(anchor, bar);
    dragBarAnchor_ = anchor;
    return;
  }
  // Clicking the only selected bar again clears the selection and sets no drag anchor, so no drag
  // follows.
  if (song.firstSelectedBar == bar && song.lastSelectedBar == bar) {
    SelectBars(-1, -1);
    return;
  }
  SelectBars(bar, bar);
  // The anchor lets mouseMoveEvent extend the selection while the button stays down.
  dragBarAnchor_ = bar;
}

void TrackGrid::ClickSelect(int track, Qt::KeyboardModifiers mods) {
  Song& song = studio_.song;
  // Shift selects every track between the anchor and this track inclusive and deselects none. The
  // anchor moves only on a plain click. Shift before any plain click falls through to a plain
  // toggle.
  if ((mods & Qt::ShiftModifier) && trackAnchor_ >= 0) {
    int a = std::min(trackAnchor_, track);
    int b = std::max(trackAnchor_, track);
    for (int t = a; t <= b; ++t) song.trackSelected[t] = 1;
    update();
    emit selectionChanged();
    return;
  }
  trackAnchor_ = track;
  SelectTrack(track, !song.trackSelected[track]);
}

void TrackGrid::wheelEvent(QWheelEvent* event) {
  QPoint delta = event->angleDelta();
  const Song& song = studio_.song;
  // Steps are the larger axis's angle delta over 40, so a 120 notch gives 3. A delta too small to
  // reach a step, such as 15, still moves by one in its direction.
  int steps = (std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x()) / 40;
  if (steps == 0) steps = (delta.y() + delta.x()) > 0 ? 1 : -1;
  // Shift or a mostly horizontal delta scrolls bars, else tracks. A positive delta moves toward
  // earlier bars or tracks.
  if ((event->modifiers() & Qt::ShiftModifier) || std::abs(delta.x()) > std::abs(delta.y()))
    ScrollGrid(song.firstVisibleBar - steps, song.firstVisibleTrack);
  else
    ScrollGrid(song.firstVisibleBar, song.firstVisibleTrack - steps);
  event->accept();
}

void TrackGrid::keyPressEvent(QKeyEvent* event) {
  const Song& song = studio_.song;
  HidePrompt();
  switch (event->key()) {
    case Qt::Key_Left:
      ScrollGrid(song.firstVisibleBar - 1, song.firstVisibleTrack);
      break;
    case Qt::Key_Right:
      ScrollGrid(song.firstVisibleBar + 1, song.firstVisibleTrack);
      break;
    case Qt::Key_Up:
      ScrollGrid(song.firstVisibleBar, song.firstVisibleTrack - 1);
      break;
    case Qt::Key_Down:
      ScrollGrid(song.firstVisibleBar, song.firstVisibleTrack + 1);
      break;
    case Qt::Key_PageUp:
      ScrollGrid(song.firstVisibleBar, song.firstVisibleTrack - VisibleTracks());
      break;
    case Qt::Key_PageDown:
      ScrollGrid(song.firstVisibleBar, song.firstVisibleTrack + VisibleTracks());
      break;
    case Qt::Key_Home:
      ScrollGrid(0, song.firstVisibleTrack);
      break;
    case Qt::Key_End:
      // Puts the last VisibleBars() bars in view.
      ScrollGrid(song.barCount() - VisibleBars(), song.firstVisibleTrack);
      break;
    case Qt::Key_Escape:
      // Escape closes an open popup first; only without one does it clear the selection.
      if (popup_->isOpen())
        popup_->Close();
      else
        ClearSelection();
      break;
    default:
      // Unhandled keys go to the base class and are not accepted here.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TrackGrid::leaveEvent(QEvent*) {
  // Resetting hover_ leaves no zone marked as under the pointer.
  hover_ = GridHit{};
  HidePrompt();
}

void TrackGrid::focusOutEvent(QFocusEvent* event) {
  HidePrompt();
  // Tempo repeat stops because the button release may not arrive here once focus is gone.
  repeatZone_ = GridZone::kNone;
  QWidget::focusOutEvent(event);
}
