// The note window's mouse and keys, turned into the engine's edits and the view's state.
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/note_window/effects_toolbox.h"
#include "app/note_window/note_window.h"
#include "edit/note_edits.h"
#include "edit/undo.h"
#include "sequences/envelope_resolution.h"
#include "sequences/sequence_store.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

namespace {

// Returns -1, 0 or 1 by subtracting two comparisons. For example, Sign(-5) gives 0 - 1 = -1.
// DataDrag uses it to walk from the last drawn step toward the new one.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

// Handles a right-button press on the caption or frame before QWidget sees it. Returning true
// stops the default handling, so the press never reaches the frame.
bool NoteWindow::event(QEvent* event) {
  // A right click on the caption switches between envelope and levels, or closes the notes
  // (a sample note window keeps showing its notes).
  if (event->type() == QEvent::NonClientAreaMouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // In the notes view a main note window closes. A sample note window ignores the press and
    // stays open.
    if (state_.view == kViewNotes) {
      if (!IsSampleWindow()) close();
    } else {
      SetView(state_.view == kViewEnvelope ? kViewBarLevels : kViewEnvelope);
    }
    return true;
  }
  return QWidget::event(event);
}

// Only the left and right buttons are handled. Regions are tested in a fixed order (header, ruler,
// strip, margins, pitch labels, data), and the first region that holds the point takes the press.
// Taking focus first lets arrow and page keys reach keyPressEvent afterwards.
void NoteWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const bool right = event->button() == Qt::RightButton;
  if (event->button() != Qt::LeftButton && !right) return;
  const NoteGeometry g = Geometry();
  setFocus();

  if (g.HeaderRect().contains(pos)) {
    if (right) return;
    // Every control rect is tested. ClickControl itself ignores a control that does not belong to
    // the current view.
    for (NoteControl c :
         {NoteControl::kPlayMode, NoteControl::kScale, NoteControl::kUse96ths,
          NoteControl::kUseToolbox, NoteControl::kPlaySelected, NoteControl::kAdjustPitch})
      if (g.ControlRect(c).contains(pos)) ClickControl(c);
    return;
  }
  if (g.RulerRect().contains(pos)) {
    if (!right) RulerPress(g, pos);
    return;
  }
  if (g.StripRect().contains(pos)) {
    // The sample note windows offer no selection.
    if (right || IsSampleWindow()) return;
    // A negative step means the x lies outside the visible steps.
    const int step = g.StepAt(pos.x());
    if (step < 0) return;
    // anchor_ keeps the pressed step, and mouseMoveEvent spans the selection from it to the
    // pointer.
    drag_ = Drag::kStrip;
    anchor_ = step;
    state_.selection = SequenceSelection{step, step};
    SelectionChanged();
    update();
    return;
  }
  // The margins take presses only where paintEvent draws the value band: toolbox shown, and
  // envelope or bar-levels view.
  const bool toolboxShown = toolbox_->isVisible() && state_.view != kViewNotes;
  if (toolboxShown && g.LeftMargin().contains(pos)) {
    MarginPress(true, pos, right);
    return;
  }
  if (toolboxShown && g.RightMargin().contains(pos)) {
    MarginPress(false, pos, right);
    return;
  }
  // The label column exists only when ShowsPitchLabels holds, that is, for a source track in the
  // notes view of a main window.
  if (state_.view == kViewNotes && g.LabelRect().contains(pos) && ShowsPitchLabels()) {
    if (right) return;
    const int row = g.RowAt(pos.y());
    if (row < 0) return;
    drag_ = Drag::kLabels;
    anchor_ = row;
    SequenceSelection& s = state_.selection;
    // With no selection yet, a label press first selects every step. With totalSteps 64, that is
    // steps 0..63, so the rows picked next cover the whole sequence.
    if (s.empty()) s = SequenceSelection{0, state_.totalSteps - 1};
    s.firstRow = s.lastRow = row;
    SelectionChanged();
    update();
    return;
  }
  // In the envelope and bar-levels views, a press at a valid step counts as data anywhere from
  // dataTop down to the header's top, even outside DataRect.
  if (g.DataRect().contains(pos) || (state_.view != kViewNotes && g.StepAt(pos.x()) >= 0 &&
                                     pos.y() >= g.dataTop && pos.y() < g.HeaderRect().top()))
    DataPress(pos, right);
}

// Maps the x to one of the overview ruler's bars; a negative bar means no bar was hit.
void NoteWindow::RulerPress(const NoteGeometry& g, QPoint pos) {
  const int bar = g.RulerBarAt(pos.x());
  if (bar < 0) return;
  // The upper half selects whole bars, the lower half (all of it in a sample note window)
  // scrolls to the bar.
  if (!g.InRulerUpperHalf(pos.y()) || IsSampleWindow()) {
    // SetScroll clamps, so a bar past the end scrolls to the last full screen.
    SetScroll(bar * state_.stepsShown);
    return;
  }
  drag_ = Drag::kRuler;
  anchor_ = bar;
  // Clipped to the sequence end. With stepsShown 16 and bar 3, the selection is steps 48..63, but
  // with totalSteps 56 it is 48..55.
  const int last = std::min(bar * state_.stepsShown + state_.stepsShown, state_.totalSteps) - 1;
  // wholeBars marks the selection as bar-aligned; the ruler drag in mouseMoveEvent keeps it that
  // way.
  state_.selection = SequenceSelection{bar * state_.stepsShown, last, -1, -1, true};
  SelectionChanged();
  update();
}

// A right click toggles a default point (envelope) or a bar's Off mark (bar levels), and does
// nothing in the notes view. A left press opens a mouse-edit bracket that mouseReleaseEvent or
// closeEvent closes. editPending holds the track, and grabMouse keeps the moves and the release
// coming to this window.
void NoteWindow::DataPress(QPoint pos, bool right) {
  const NoteGeometry g = Geometry();
  const int step = g.StepAt(pos.x());
  if (step < 0 || state_.track < 0) return;
  const int track = state_.track;
  if (right) {
    if (state_.view == kViewEnvelope && ToggleDefaultPoint(studio_, track, step)) Edited();
    if (state_.view == kViewBarLevels && ToggleBarOff(studio_, track, step)) Edited();
    return;
  }
  BeginMouseEdit(studio_, track, state_.view);
  state_.editPending = track;
  changed_ = false;
  grabMouse();
  if (state_.view == kViewNotes) {
    const int row = g.RowAt(pos.y());
    if (row < 0) return;
    // In the notes view a press toggles one cell. drag_ stays kNone, so moving the mouse adds
    // nothing.
    const NoteToggle t = ToggleNote(studio_, track, step, row);
    changed_ = true;
    // A MIDI track hears the toggled note at once, on or off as the toggle left it.
    if (IsMidiTrack(studio_.song, track)) CallHook(hooks_.previewNote, track, row, t.on);
    // An audio track's pitched samples change only with a row's first or last note.
    Edited(t.rerender && IsAudioFileTrack(studio_.song, track));
    return;
  }
  // lastStep_ and lastY_ give DataDrag its starting point for filling skipped steps.
  drag_ = Drag::kData;
  lastStep_ = step;
  lastY_ = pos.y();
  DrawValueAt(step, g.ValueAt(pos.y()));
}

// Writes one value at a step. Each change calls Edited() without a rerender; mouseReleaseEvent
// requests the one rerender for the whole drag.
void NoteWindow::DrawValueAt(int step, int value) {
  const int track = state_.track;
  bool changed = false;
  if (state_.view == kViewEnvelope) {
    changed = WriteEnvelopeStep(studio_, track, step, value);
    const int owner = OwnerOf(studio_.song, track);
    // A non-negative envelope value whose owner is a MIDI track is also sent live as a controller.
    // A negative owner means there is none.
    if (changed && value >= 0 && owner >= 0 && IsMidiTrack(studio_.song, owner))
      CallHook(hooks_.sendController, track, value);
  } else {
    changed = WriteBarLevel(studio_, track, step, value);
  }
  if (changed) {
    changed_ = true;
    Edited();
  }
}

void NoteWindow::DataDrag(QPoint pos) {
  const NoteGeometry g = Geometry();
  // Clamping x keeps a drag past either edge writing the first or last visible step.
  const int clampedX = std::clamp(pos.x(), g.left, g.left + g.DataWidth() - 1);
  const int step = g.StepAt(clampedX);
  if (step < 0) return;
  if (std::abs(step - lastStep_) > 1) {
    // A fast drag leaves no gap: the steps between get the y on the line between the points.
    const int dir = Sign(step - lastStep_);
    for (int s = lastStep_ + dir; s != step; s += dir) {
      // Linear interpolation with integer division. For example, lastStep_ 4 at y 100 and step 7
      // at y 160 give step 5 y 120 and step 6 y 140, then step 7 is drawn at 160.
      const int y = lastY_ + (pos.y() - lastY_) * (s - lastStep_) / (step - lastStep_);
      DrawValueAt(s, g.ValueAt(y));
    }
  }
  DrawValueAt(step, g.ValueAt(pos.y()));
  lastStep_ = step;
  lastY_ = pos.y();
}

// A right click on the left margin resets the whole band to its defaults, then widens the end
// values to 0..127. On the right margin it resets only the end values to 0..127.
void NoteWindow::MarginPress(bool leftMargin, QPoint pos, bool right) {
  ValueBand& b = state_.band;
  if (right) {
    if (leftMargin) b = ValueBand{};
    b.lowEnd = 0;
    b.highEnd = 127;
    update();
    return;
  }
  const NoteGeometry g = Geometry();
  const int v = g.MarginValueAt(pos.y());
  const int low = leftMargin ? b.lowStart : b.lowEnd;
  const int high = leftMargin ? b.highStart : b.highEnd;
  // The nearer edge moves, or the high edge when v lies above it. With low 20 and high 100, v 70
  // picks high (30 < 50) and v 40 picks low (60 > 20). A tie picks low unless v is above high.
  bandHigh_ = std::abs(v - high) < std::abs(v - low) || (v > high);
  drag_ = leftMargin ? Drag::kLeftMargin : Drag::kRightMargin;
  // Applied at once, so the press alone already moves the chosen edge.
  MarginDrag(pos);
}

void NoteWindow::MarginDrag(QPoint pos) {
  ValueBand& b = state_.band;
  const int v = Geometry().MarginValueAt(pos.y());
  const bool left = drag_ == Drag::kLeftMargin;
  // low and high are references into either the start pair or the end pair of the band.
  int& low = left ? b.lowStart : b.lowEnd;
  int& high = left ? b.highStart : b.highEnd;
  // The two values never cross.
  if (bandHigh_)
    high = std::max(v, low);
  else
    low = std::min(v, high);
  // A left-margin drag copies the start values to the end values. Only a right-margin drag leaves
  // the end values different from the start values.
  if (left) {
    b.lowEnd = b.lowStart;
    b.highEnd = b.highStart;
  }
  update();
}

// With mouse tracking off, moves arrive only while a button is held or the mouse is grabbed. The
// three selection cases break out of the switch to refresh the edit state; the others return.
void NoteWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const NoteGeometry g = Geometry();
  SequenceSelection& s = state_.selection;
  switch (drag_) {
    case Drag::kData:
      DataDrag(pos);
      return;
    case Drag::kStrip: {
      const int x = std::clamp(pos.x(), g.left, g.left + g.DataWidth() - 1);
      const int step = g.StepAt(x);
      if (step < 0) return;
      s.first = std::min(anchor_, step);
      s.last = std::max(anchor_, step);
      s.wholeBars = false;
      break;
    }
    case Drag::kRuler: {
      const int x = std::clamp(pos.x(), g.left, g.left + g.DataWidth() - 1);
      const int bar = g.RulerBarAt(x);
      if (bar < 0) return;
      // For example, anchor bar 2 dragged back to bar 0 with stepsShown 16 selects steps 0..47,
      // clipped to totalSteps - 1.
      const int a = std::min(anchor_, bar), b = std::max(anchor_, bar);
      s.first = a * state_.stepsShown;
      s.last = std::min((b + 1) * state_.stepsShown, state_.totalSteps) - 1;
      s.wholeBars = true;
      break;
    }
    case Drag::kLabels: {
      const int y = std::clamp(pos.y(), g.dataTop, g.dataTop + g.dataHeight - 1);
      const int row = g.RowAt(y);
      s.firstRow = std::min(anchor_, row);
      s.lastRow = std::max(anchor_, row);
      break;
    }
    case Drag::kLeftMargin:
    case Drag::kRightMargin:
      MarginDrag(pos);
      return;
    default:
      return;
  }
  SelectionChanged();
  update();
}

// Only the left button ends a drag; a right press never starts one. drag_ is read into `was`
// before it is cleared so that a data drag can still be told apart below.
void NoteWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (QWidget::mouseGrabber() == this) releaseMouse();
  const Drag was = drag_;
  drag_ = Drag::kNone;
  if (state_.editPending >= 0) {
    const int track = state_.editPending;
    state_.editPending = -1;
    // Closes the bracket opened by BeginMouseEdit in DataPress, passing whether anything changed.
    EndMouseEdit(studio_, track, changed_);
    // firstSelectedBar can be negative, so it is clamped to bar 0 before the envelope is checked.
    // The track is reported only when EnsureEnvelopeHeard returns true.
    if (changed_ && state_.view == kViewEnvelope &&
        EnsureEnvelopeHeard(studio_, track, std::max(0, studio_.song.firstSelectedBar)))
      CallHook(hooks_.trackChanged, track);
    // The deferred rerender for a drag: DrawValueAt called Edited() without one on each step.
    if (changed_ && was == Drag::kData) Edited(true);
    changed_ = false;
    CallHook(hooks_.editMenuChanged);
  }
}

// Cases that break mark the song modified and rerender at the end. Cases that return have already
// done their own updates or changed nothing.
void NoteWindow::ClickControl(NoteControl control) {
  Song& song = studio_.song;
  const int track = state_.track;
  if (track < 0) return;
  TrackRecord& r = song.track(track);
  switch (control) {
    case NoteControl::kPlayMode:
      if (state_.view != kViewEnvelope) return;
      // Undo is prepared and committed before the record changes, which keeps the value from
      // before the change.
      PrepareTrackUndo(studio_, track, kUndoSequenceEdit + 1);
      CommitTrackUndo(studio_, track);
      // Cycles 0..3, matching the four entries of kEnvelopeModes.
      r.envelopeMode = static_cast<uint8_t>((r.envelopeMode + 1) % 4);
      break;
    case NoteControl::kScale:
      if (state_.view != kViewEnvelope) return;
      PrepareTrackUndo(studio_, track, kUndoSequenceEdit + 1);
      CommitTrackUndo(studio_, track);
      // Cycles 0..2, matching the three kEnvelopeScales; the animation then shows the new scaling.
      r.envelopeScale = static_cast<uint8_t>((r.envelopeScale + 1) % 3);
      AnimateScale();
      break;
    case NoteControl::kUse96ths:
      if (state_.view != kViewEnvelope) return;
      // A false return means the resolution did not change, so nothing else happens. Retarget
      // recomputes the step counts for the new resolution.
      if (!SetEnvelopeResolution(studio_, track, r.use96ths == 0)) return;
      Retarget(track, state_.view);
      // Re-shows the toolbox only when it is already visible.
      toolbox_->isVisible() ? ShowToolbox(true) : void();
      break;
    case NoteControl::kUseToolbox:
      if (state_.view == kViewNotes) return;
      // Flips the flag kept in the session for this view and shows or hides the toolbox with it.
      SetToolboxFlag(!ToolboxFlag());
      return;
    case NoteControl::kPlaySelected: {
      if (state_.view != kViewBarLevels) return;
      state_.playSelected = !state_.playSelected;
      const SequenceSelection& s = state_.selection;
      if (state_.playSelected && !s.empty()) {
        // The song grows when the selection reaches its end.
        if (s.last >= song.barCount() - 1 && !SetBarCount(studio_, s.last + 2, 1)) {
          update();
          return;
        }
        CallHook(hooks_.selectGridBars, s.first, s.last);
        CallHook(hooks_.startPlayback);
      }
      update();
      return;
    }
    case NoteControl::kAdjustPitch:
      // Only for a set audio file track in the notes view; noteWindowFlag flips between 0 and 1.
      if (state_.view != kViewNotes || !IsAudioFileTrack(song, track) || !r.isSet) return;
      PrepareTrackUndo(studio_, track, kUndoSequenceEdit);
      CommitTrackUndo(studio_, track);
      r.noteWindowFlag = r.noteWindowFlag ? 0 : 1;
      Edited(true);
      return;
  }
  song.modified = true;
  Edited(true);
}

void NoteWindow::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat presses are accepted and dropped, so neither recording nor scrolling repeats.
  if (event->isAutoRepeat()) {
    event->accept();
    return;
  }
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  // The record hook sees each key first (its last argument is true for a press) and may consume
  // it.
  if (CallHook(hooks_.recordKey, false, key, mods.testFlag(Qt::KeypadModifier), true)) {
    event->accept();
    return;
  }
  if (key == Qt::Key_Escape) {
    close();
    return;
  }
  // Keys the window uses itself before the main window sees them.
  switch (key) {
    case Qt::Key_Left:
      SetScroll(state_.scrollPos - 1);
      return;
    case Qt::Key_Right:
      SetScroll(state_.scrollPos + 1);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Up and Down transpose only with a selection in the notes view; otherwise they go on to the
      // main window.
      if (state_.view == kViewNotes && !state_.selection.empty()) {
        TransposeCommand(key == Qt::Key_Up);
        return;
      }
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // When no next sequenced track exists, the page key is forwarded instead.
      if (!IsSampleWindow() && MoveToTrack(key == Qt::Key_PageDown ? 1 : -1)) return;
      break;
    default:
      break;
  }
  // Keys the window leaves unused go to the main window, then to QWidget.
  if (CallHook(hooks_.forwardKey, false, key, mods)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The counterpart of keyPressEvent's record hook, with false as its last argument for a release.
// Auto-repeat releases skip the hook.
void NoteWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat() && CallHook(hooks_.recordKey, false, event->key(),
                                         event->modifiers().testFlag(Qt::KeypadModifier), false)) {
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

}  // namespace kv
