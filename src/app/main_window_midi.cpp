// The main window's MIDI side: the Midi menu's device lists (the sequencer ports of other
// programs, listed again whenever a list opens), the choice of a device, the names the grid
// shows from the channels' lists, immediate sends of a MIDI track's program, volume and pan
// edits while playing, and MIDI input handed to the user-interface thread.
#include <QMenu>

#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/track_grid.h"
#include "edit/edit_hooks.h"
#include "midi/midi_devices.h"
#include "midi/midi_lists.h"
#include "midi/midi_output.h"
#include "song/song_model.h"

namespace kv {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Sends what changed of a MIDI track at once (nothing while the output is closed).
void SendTrackMidi(Studio& studio, int track) {
  if (!IsMidiOutputOpen(studio) || !IsMidiTrack(studio.song, track)) return;
  const TrackRecord& r = studio.song.track(track);
  MidiChannelSettings& ch = MidiOf(studio).channels[r.midiChannel & 15];
  SendProgramChange(studio, track, r.effect);
  const int volume = std::min<int>(r.volume, 127);
  const int pan = r.pan / 2 + 64;
  if (ch.lastController[7] != volume) SendTrackController(studio, track, 7, volume);
  if (ch.lastController[10] != pan) SendTrackController(studio, track, 10, pan);
}

}  // namespace

void MainWindow::InstallMidiHooks() {
  InstallMidi(studio_);
  MidiState& midi = MidiOf(studio_);
  midi.postInput = [this](uint32_t message) {
    QMetaObject::invokeMethod(
        this, [this, message] { HandleMidiInput(studio_, message); }, Qt::QueuedConnection);
  };
  GetEditHooks(studio_).sendTrackMidi = [this](int track) { SendTrackMidi(studio_, track); };

  GridNames& names = grid_->names();
  names.channelName = [this](int channel) { return kv::ChannelName(studio_, channel); };
  // A channel without a sound file still offers every program by number.
  names.soundName = [this](int channel, int program) {
    const MidiChannelSettings& ch = MidiOf(studio_).channels[channel & 15];
    if (ch.soundFile < 0) return "Sound " + std::to_string(program);
    return ProgramName(studio_, channel, program);
  };
  names.controllerName = [this](int channel, int controller) {
    return kv::ControllerName(studio_, channel, controller);
  };
  names.controllers = [this](int channel) {
    std::vector<std::pair<int, std::string>> list;
    for (int n = 0; n < 128; ++n) {
      if (n > 120 && n < 127) continue;  // note effects are no controllers
      std::string name = kv::ControllerName(studio_, channel, n);
      if (!name.empty()) list.emplace_back(n, std::move(name));
    }
    return list;
  };

  for (QMenu* menu : {menus_.midiOut, menus_.midiIn})
    connect(menu, &QMenu::aboutToShow, this, [this] { FillMidiDeviceMenus(true); });
}

void MainWindow::FillMidiDeviceMenus(bool rescan) {
  if (rescan) RescanMidiDevices(studio_);
  const int currentOut = ResolveMidiOutput(studio_);
  const int currentIn = ResolveMidiInput(studio_);
  const auto fill = [&](QMenu* menu, int first, const std::vector<MidiMenuEntry>& entries,
                        int current, std::vector<int>& devices) {
    QStringList names;
    int checked = -1;
    devices.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      names << Q(entries[i].name);
      devices.push_back(entries[i].device);
      if (entries[i].device == current) checked = first + static_cast<int>(i);
    }
    FillDeviceMenu(menu, first, names, checked, menus_.actions);
  };
  fill(menus_.midiOut, cmd::kMidiOutFirst, MidiOutputMenu(studio_), currentOut, midiOutDevices_);
  fill(menus_.midiIn, cmd::kMidiInFirst, MidiInputMenu(studio_), currentIn, midiInDevices_);
  WireActions();
}

void MainWindow::ChooseMidiDevice(bool output, int position) {
  const std::vector<int>& devices = output ? midiOutDevices_ : midiInDevices_;
  if (position < 0 || position >= static_cast<int>(devices.size())) return;
  if (output)
    SelectMidiOutput(studio_, devices[position]);
  else
    SelectMidiInput(studio_, devices[position]);
  FillMidiDeviceMenus(false);
}

}  // namespace kv
