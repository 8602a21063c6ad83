/*
 * Builds a non-modal tool dialog with a shape list, a cycle list and six command buttons, each of
 * which runs one command on the note window; only Pattern passes the chosen shape and cycle. The
 * chosen shape, the cycle entry and the dialog's place go to the session configuration, and the
 * cycle entry is stored in one of three slots chosen by the view and the track's 96ths setting.
 * ShowFor sets that track and view, so it comes before any remembering, and UpdateButtons follows
 * the note window's selection. A title-bar close does not close the dialog; it clears the note
 * window's toolbox flag.
 */
#include "app/note_window/effects_toolbox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/note_window/note_window.h"
#include "sequences/range_ops.h"
#include "sequences/waveform.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

namespace kv {

EffectsToolbox::EffectsToolbox(Studio& studio, NoteWindow* window)
    : QDialog(window, Qt::Tool), studio_(studio), window_(window) {
  setObjectName(QStringLiteral("IDD_WAVEFORM"));
  setWindowTitle(QStringLiteral("Effects Toolbox"));
  setModal(false);
  auto* layout = new QGridLayout(this);
  shape_ = new QComboBox(this);
  shape_->setObjectName(QStringLiteral("1005"));
  for (const std::string& name : WaveShapeNames()) shape_->addItem(QString::fromStdString(name));
  cycle_ = new QComboBox(this);
  cycle_->setObjectName(QStringLiteral("1006"));
  layout->addWidget(shape_, 0, 0, 1, 2);
  layout->addWidget(cycle_, 1, 0, 1, 2);
  struct Def {
    Button id;
    const char* text;
    int row, column;
  };
  // Each button sits under the two lists at its grid row and column; only Pattern is the default,
  // so Enter runs it, and auto-default is off so focus moving between buttons does not change
  // that.
  for (const Def& d :
       {Def{kPattern, "Pattern", 2, 0}, Def{kLine, "Line", 2, 1}, Def{kNotes, "Notes", 3, 0},
        Def{kFlip, "Flip", 3, 1}, Def{kClear, "Clear", 4, 0}, Def{kMirror, "Mirror", 4, 1}}) {
    auto* b = new QPushButton(QString::fromLatin1(d.text), this);
    b->setAutoDefault(false);
    b->setDefault(d.id == kPattern);
    layout->addWidget(b, d.row, d.column);
    // Indexed by button id, which runs 1 to 6, so the array has seven slots and slot 0 stays null.
    buttons_[d.id] = b;
    // Copied out so the lambda captures the id by value rather than the loop's element.
    const Button id = d.id;
    connect(b, &QPushButton::clicked, this, [this, id] { Run(id); });
  }
  connect(shape_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The random shape uses no cycle, so the cycle list is disabled for it; an index of -1 is
    // stored as 0.
    cycle_->setEnabled(index != kWaveRandom);
    ConfigOf(studio_).session.effectsPattern.wavetype = std::max(index, 0);
  });
  connect(cycle_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Ignores -1 (an emptied list) and changes made while hidden, so the slot keeps what the user
    // last picked.
    if (index >= 0 && isVisible()) RememberedCycle() = index;
  });
}

QPushButton* EffectsToolbox::button(Button id) const {
  return buttons_[id];
}

// The slot: bar levels use length2, a 96ths track uses length3, anything else length1; returned by
// reference so callers both read and write it.
int& EffectsToolbox::RememberedCycle() {
  EffectsPatternSettings& s = ConfigOf(studio_).session.effectsPattern;
  if (view_ == kViewBarLevels) return s.length2;
  if (track_ >= 0 && studio_.song.track(track_).use96ths) return s.length3;
  return s.length1;
}

void EffectsToolbox::ShowFor(int track, int view) {
  track_ = track;
  view_ = view;
  const EffectsPatternSettings& s = ConfigOf(studio_).session.effectsPattern;
  {
    // Signals are blocked while the list is refilled, so clearing it and setting the index do not
    // write into the remembered slot.
    const QSignalBlocker block(cycle_);
    cycle_->clear();
    for (const std::string& name : CycleNames(CycleListFor(studio_.song, track, view)))
      cycle_->addItem(QString::fromStdString(name));
    cycle_->setCurrentIndex(std::clamp(RememberedCycle(), 0, cycle_->count() - 1));
  }
  shape_->setCurrentIndex(std::clamp(s.wavetype, 0, kWaveShapes - 1));
  // Set here as well, since the index change signal does not fire when the shape index stays the
  // same.
  cycle_->setEnabled(shape_->currentIndex() != kWaveRandom);
  UpdateButtons();
  // Only the first showing places the dialog; later calls leave it where it is.
  if (!isVisible()) {
    adjustSize();
    const WindowPos& pos = ConfigOf(studio_).session.pattern;
    const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // With no remembered place it opens 8 px right of the note window's frame, then is pulled
    // inside the desktop; the max keeps clamp's bounds in order when the dialog is wider than the
    // desktop.
    QPoint at =
        pos.x < 0 ? window_->frameGeometry().topRight() + QPoint(8, 0) : QPoint(pos.x, pos.y);
    at.setX(std::clamp(at.x(), desk.left(), std::max(desk.left(), desk.right() - width())));
    at.setY(std::clamp(at.y(), desk.top(), std::max(desk.top(), desk.bottom() - height())));
    move(at);
    show();
  }
}

// Doing nothing when hidden keeps an earlier Remember from being overwritten.
void EffectsToolbox::Hide() {
  if (!isVisible()) return;
  Remember();
  hide();
}

void EffectsToolbox::Remember() {
  EffectsPatternSettings& s = ConfigOf(studio_).session.effectsPattern;
  s.wavetype = std::max(shape_->currentIndex(), 0);
  // An empty cycle list (-1) leaves the slot as it was.
  if (cycle_->currentIndex() >= 0) RememberedCycle() = cycle_->currentIndex();
  WindowPos& pos = ConfigOf(studio_).session.pattern;
  pos.x = x();
  pos.y = y();
}

void EffectsToolbox::UpdateButtons() {
  const Song& song = studio_.song;
  const NoteWindowState& st = window_->state();
  // Pattern, Flip and Clear need a selection on an effects track outside the notes view; Mirror
  // and Line need more than one selected step; Notes also needs the envelope view, no 96ths, and
  // an owning source track whose note length is below 33.
  const bool any = !st.selection.empty() && st.track >= 0 &&
                   song.track(st.track).type == kTypeEffects && st.view != kViewNotes;
  const bool several = any && st.selection.length() > 1;
  bool notes = false;
  if (any && st.view == kViewEnvelope && !song.track(st.track).use96ths) {
    const int owner = OwnerOf(song, st.track);
    notes = owner >= 0 && IsSourceTrack(song, owner) && song.track(owner).noteLength < 33;
  }
  buttons_[kPattern]->setEnabled(any);
  buttons_[kFlip]->setEnabled(any);
  buttons_[kClear]->setEnabled(any);
  buttons_[kMirror]->setEnabled(several);
  buttons_[kLine]->setEnabled(several);
  buttons_[kNotes]->setEnabled(notes);
}

void EffectsToolbox::Run(Button id) {
  switch (id) {
    case kPattern:
      // A cycle index of -1 is passed as 0.
      window_->FillCommand(shape_->currentIndex(), std::max(cycle_->currentIndex(), 0));
      break;
    case kLine:
      window_->LineCommand();
      break;
    case kNotes:
      window_->NotesCommand();
      break;
    case kFlip:
      window_->FlipCommand();
      break;
    case kClear:
      window_->ClearCommand();
      break;
    case kMirror:
      window_->MirrorCommand();
      break;
  }
}

// Saved only while visible, so the move made before the first show is not stored.
void EffectsToolbox::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (isVisible()) {
    WindowPos& pos = ConfigOf(studio_).session.pattern;
    pos.x = x();
    pos.y = y();
  }
}

void EffectsToolbox::closeEvent(QCloseEvent* event) {
  // Closing the dialog clears the view's "Use Toolbox".
  event->ignore();
  // The event is ignored, so Qt leaves the dialog open; what follows is up to the note window once
  // its flag is false.
  window_->SetToolboxFlag(false);
}

}  // namespace kv
