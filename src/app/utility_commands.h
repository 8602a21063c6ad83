#pragma once
// The Utilities menu's song-wide commands in the studio: Copy Song Files and the four rewrites
// of many tracks, connected to the main window's command hooks.
namespace kv {

class MainWindow;
struct Studio;

void InstallUtilityCommands(MainWindow& window, Studio& studio);

}  // namespace kv
