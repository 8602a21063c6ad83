#pragma once
// The desktop's side of the studio: a .desktop entry that opens songs with this program and the
// MIME types of song (.trk) and percussion set (.set) files, installed for the user under
// $XDG_DATA_HOME (~/.local/share), and the welcome message shown the first time they are.
#include <string>

#include "song/studio.h"

namespace kv {

inline constexpr const char* kWelcomeText =
    "Welcome to Korvella!\n\nSince this is the first time you have used Korvella, we suggest "
    "that you read through the 'Getting Started' section of the manual. This contains a guided "
    "introduction which will take about 15 minutes to complete, and will take you through the "
    "basic features of the program.";

struct ShellPaths {
  std::string desktopFile;  // <data>/applications/korvella.desktop
  std::string mimeFile;     // <data>/mime/packages/korvella.xml
  // Ask the desktop to read the new entry and types now (not at the next login).
  bool refreshDesktop = true;
};
// Under $XDG_DATA_HOME, else ~/.local/share.
ShellPaths DefaultShellPaths();

// True when the .desktop entry runs `program` and the MIME types are installed.
bool IsShellRegistered(const ShellPaths& paths, const std::string& program);
// Writes both files; false when either could not be written.
bool WriteShellRegistration(const ShellPaths& paths, const std::string& program);

// True when `program` was installed under a prefix that holds its .desktop entry and MIME
// types (<prefix>/bin/korvella beside <prefix>/share/applications/korvella.desktop).
bool IsInstalledProgram(const std::string& program);

// Run once at start-up by a normal instance: registers the file types when they are not in
// place for this program and then, unless [Program] ShowWelcomeWindow says "0", shows the
// welcome message when it says "1" or no song was ever opened. True when it registered. An
// installed program writes nothing (its entry came with it) but still welcomes the user once.
bool CheckShellRegistration(Studio& studio, const ShellPaths& paths, const std::string& program);

}  // namespace kv
