// Note recording in the studio: keypad 0 in the note window's notes view starts and stops a
// recording run, the window's keys and the MIDI keyboard's notes go to the recording engine,
// the played notes sound (on the MIDI output, or an audio-file track's prepared sounds through
// the live stream or the looping bars), a looping run plays the selected bars, and the note
// window's title and the caption follow the run.
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "app/audio_engine.h"
#include "app/main_window.h"
#include "app/note_window/note_window.h"
#include "app/recording_keys.h"
#include "app/track_grid.h"
#include "audio/live_stream.h"
#include "audio/note_sounds.h"
#include "edit/undo.h"
#include "midi/midi_output.h"
#include "midi/midi_state.h"
#include "sequences/sequence_store.h"
#include "song/config.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Qt's key codes as note recording's: printable keys are their upper-case character already.
int RecordKeyOf(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kRecKeyEnter;
    case Qt::Key_Backspace:
      return kRecKeyBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return kRecKeyTab;
    case Qt::Key_Left:
      return kRecKeyLeft;
    case Qt::Key_Up:
      return kRecKeyUp;
    case Qt::Key_Right:
      return kRecKeyRight;
    case Qt::Key_Down:
      return kRecKeyDown;
    default:
      return key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde ? key : kRecKeyOther;
  }
}

int DefaultVelocity(Studio& studio, int track) {
  if (!IsMidiTrack(studio.song, track)) return 127;
  return std::clamp<int>(
      MidiOf(studio).channels[studio.song.track(track).midiChannel & 15].defaultVelocity, 1, 127);
}

}  // namespace

void MainWindow::ConnectNoteRecording() {
  NoteRecordHooks& h = noteRecord_.hooks;
  h.nowMs = [this] { return DevicesOf(studio_).system->clock().NowMicros() / 1000; };
  h.sound = [this](int track, int row, int velocity) {
    if (!IsAudioFileTrack(studio_.song, track)) {
      SendNoteNow(studio_, track, row, velocity);
    } else if (LiveVoices* voices = NoteVoices(studio_)) {
      if (velocity > 0)
        voices->Start(row, velocity);
      else
        voices->Stop(row);
    }
  };
  h.noteDurationMs = [this](int track, int row) {
    return IsAudioFileTrack(studio_.song, track) ? PreparedNoteMs(studio_, row) : 0;
  };
  h.defaultVelocity = [this](int track) { return DefaultVelocity(studio_, track); };
  h.firstVisibleStep = [this] {
    return noteWindow_->state().track == noteRecord_.recordTrack ? noteWindow_->state().scrollPos
                                                                 : 0;
  };
  h.scrollTo = [this](int step) {
    if (noteWindow_->state().track == noteRecord_.recordTrack) noteWindow_->ScrollTo(step);
  };
  h.stateChanged = [this] {
    noteWindow_->SetRecordingSuffix(RecordingSuffix(noteRecord_, noteWindow_->state().track));
    UpdateCaption();
    ShowCountIn();
  };
  h.trackChanged = [this](int track) {
    if (track < 0) return;
    InvalidateTrack(studio_, track);
    grid_->RedrawTrack(track);
    if (noteWindow_->isVisible()) noteWindow_->Refresh();
  };
  h.everyTrackChanged = [this] {
    for (int t = 0; t < kMaxTracks; ++t)
      if (IsAudioFileTrack(studio_.song, t)) InvalidateTrack(studio_, t);
    grid_->update();
    if (noteWindow_->isVisible()) noteWindow_->Refresh();
  };
  h.selectedBar = [this] { return studio_.song.firstSelectedBar; };
  recordingKeys_ = new RecordingKeys(this, [this](int key, bool keypad, bool down) {
    return NoteRecordingKey(key, keypad, down);
  });
  studio_.hooks.liveNoteBars = [this](int track) { return LiveNoteBars(noteRecord_, track); };
  GetEditHooks(studio_).stopNoteRecording = [this] { StopNoteRecordingRun(); };

  MidiState& midi = MidiOf(studio_);
  midi.noteInput = [this](int row, bool pressed, int velocity) {
    const Options& o = ConfigOf(studio_).options;
    if (!(o.keyboard && o.velocity)) velocity = DefaultVelocity(studio_, noteRecord_.recordTrack);
    RecordNote(studio_, noteRecord_, row, pressed, velocity);
  };

  NoteWindowHooks& n = noteWindow_->hooks();
  n.recordKey = [this](int key, bool keypad, bool down) {
    return NoteRecordingKey(key, keypad, down);
  };
  // Notes switched on in the window sound until they are switched off.
  n.previewNote = [this](int track, int row, bool on) {
    SendNoteNow(studio_, track, row, on ? DefaultVelocity(studio_, track) : 0);
  };
  n.sendController = [this](int track, int value) {
    const Song& song = studio_.song;
    const int owner = OwnerOf(song, track);
    if (owner >= 0 && IsMidiTrack(song, owner))
      SendTrackController(studio_, owner, song.track(track).effect, value);
  };
  connect(noteWindow_, &NoteWindow::closed, this, [this] {
    if (!noteRecord_.committing) {
      StopNoteRecordingRun();
      ReleaseNoteOutput(studio_);  // the notes switched on in the window have been heard
      return;
    }
    // A Note Length or Note Velocity track inserted for the take moved the tracks below and
    // closed the editors: the recorded track is shown again once the take is written.
    const int track = noteRecord_.recordTrack;
    QTimer::singleShot(0, this, [this, track] {
      if (noteRecord_.recording && noteRecord_.recordTrack == track) {
        noteWindow_->Open(track, 0);
        noteWindow_->SetRecordingSuffix(RecordingSuffix(noteRecord_, track));
      }
    });
  });
}

bool MainWindow::NoteRecordingKey(int key, bool keypad, bool down) {
  if (key == Qt::Key_Escape) return false;  // closes the window, which ends the run
  if (keypad && key == Qt::Key_0) {
    const NoteWindowState& s = noteWindow_->state();
    if (!noteRecord_.recording && (s.view != kViewNotes || !IsSourceTrack(studio_.song, s.track)))
      return false;
    if (down) ToggleNoteRecording();
    return true;
  }
  if (!noteRecord_.recording) return false;
  return RecordKey(studio_, noteRecord_, RecordKeyOf(key), keypad, down);
}

void MainWindow::ToggleNoteRecording() {
  if (noteRecord_.recording) {
    StopNoteRecordingRun();
    return;
  }
  const Song& song = studio_.song;
  const int track = noteWindow_->state().track;
  if (!IsSourceTrack(song, track)) return;
  const bool playing = IsPlaying(studio_);
  // The loop: the selected bars, or else the bar being played.
  int first = song.firstSelectedBar, last = song.lastSelectedBar;
  if (playing && first < 0)
    first = last = std::clamp(MixerOf(studio_).display.bar, 0, UsedBarCount(song) - 1);
  StopSongPlayback();
  StopSamplePreview(studio_);
  if (!PrepareNoteSounds(studio_, track)) return;  // told why; the run does not start
  BeginRecordingRun(studio_, noteRecord_, track, playing, first, std::max(first, last));
  MidiOf(studio_).noteRecording = true;
  if (ConfigOf(studio_).options.keyboard) OpenNoteInput(studio_);
  recordingKeys_->Start();
  if (noteRecord_.looping) {
    grid_->SelectBars(first, std::max(first, last));
    PlayRange range;
    range.first = range.start = first;
    range.last = std::max(first, last);
    range.loop = true;
    startingPlayback_ = true;
    StartPlayback(studio_, range);
    startingPlayback_ = false;
    wasPlaying_ = IsPlaying(studio_);
    grid_->SetPlaying(wasPlaying_);
    if (!wasPlaying_) {
      StopNoteRecordingRun(false);
      return;
    }
    LoopStarted(noteRecord_, noteRecord_.hooks.nowMs());
  } else if (NoteVoices(studio_)) {
    // Nothing plays: the prepared sounds go through the live stream.
    OpenLiveStream(studio_, NoteVoices(studio_), nullptr);
  } else if (IsMidiTrack(song, track)) {
    OpenNoteOutput(studio_);  // ready before the first note (the synth takes a while to load)
  }
  noteWindow_->SetRecordingSuffix(RecordingSuffix(noteRecord_, track));
  UpdateCaption();
  RefreshMenus();
}

void MainWindow::StopNoteRecordingRun(bool restartPlayback) {
  if (!noteRecord_.recording) return;
  const bool looped = EndRecordingRun(studio_, noteRecord_);
  recordingKeys_->Stop();
  MidiOf(studio_).noteRecording = false;
  CloseNoteInput(studio_);
  ReleaseNoteSounds(studio_);
  ReleaseNoteOutput(studio_);
  noteWindow_->SetRecordingSuffix({});
  if (looped) {
    StopSongPlayback();
    if (restartPlayback) StartSongPlayback();
  }
  grid_->update();
  UpdateCaption();
  ShowCountIn();
  RefreshMenus();
}

void MainWindow::ShowCountIn() {
  const CountIn c = CountInProgress(noteRecord_);
  if (c.quarters == 0) {
    if (countInBar_) statusBar()->hide();
    return;
  }
  if (!countInBar_) {
    countInLabel_ = new QLabel(statusBar());
    countInBar_ = new QProgressBar(statusBar());
    countInBar_->setTextVisible(false);
    countInBar_->setMaximumWidth(200);
    statusBar()->addWidget(countInLabel_);
    statusBar()->addWidget(countInBar_);
  }
  countInLabel_->setText(QString::fromStdString(CountInText(c.barsLeft)));
  countInBar_->setRange(0, c.quarters);
  countInBar_->setValue(c.quartersDone);
  statusBar()->show();
}

}  // namespace kv
