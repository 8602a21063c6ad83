#pragma once
// The Utilities menu's song-wide commands in the studio: Copy Song Files, the four rewrites of
// many tracks and MIDI file import and export, connected to the main window's command hooks.
namespace kv {

class MainWindow;
struct Studio;

void InstallUtilityCommands(MainWindow& window, Studio& studio);

}  // namespace kv
