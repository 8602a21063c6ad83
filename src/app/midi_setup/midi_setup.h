#pragma once
// Opening the MIDI setup dialogs and the percussion set editor from the studio: the track
// grid's right-button items, the Utilities menu's "&New Percussion set", and what follows when
// they close (names redrawn, a track pointed at its saved set).
#include <string>

#include "song/studio.h"

class QWidget;

namespace kv {

class ChannelSettingsDialog;
class ListEditorDialog;
class MainWindow;
class PercussionSetDialog;

// Connects the grid's items and the menu hook of `window` to the dialogs below.
void ConnectMidiSetup(MainWindow& window, Studio& studio);

// Each opens its dialog over `parent` (window-modal, deleted when closed) and returns it; null
// when the data folder cannot be entered ("Error locating Install directory!").
ChannelSettingsDialog* OpenChannelSettings(Studio& studio, int channel, QWidget* parent);
// kind kSoundList or kEffectsList: the channel's sound or effects file.
ListEditorDialog* OpenListEditor(Studio& studio, int kind, int channel, QWidget* parent);
// track -1: a new set.
PercussionSetDialog* OpenPercussionSetEditor(Studio& studio, int track, QWidget* parent);

// Points an audio-file track at a saved set (one undo step when its file changes), then its
// samples are read again and it is remixed.
void PointTrackAtSet(Studio& studio, int track, const std::string& path);

}  // namespace kv
