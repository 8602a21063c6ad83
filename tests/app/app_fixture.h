#pragma once
// A studio with a scripted user, its own configuration file and desktop folders in a temporary
// folder, no sound hardware, and its main window.
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/audio_engine.h"
#include "app/main_window.h"
#include "app/qt_user.h"
#include "platform/scripted_user.h"
#include "song/config.h"
#include "song/song_model.h"
#include "song/studio.h"

// The clipboard stash of this test program: shared by its windows, apart from the user's own and
// from the test programs running beside it.
inline std::string TestClipboardStash() {
  static QTemporaryDir stash;  // removed when the program ends
  return stash.path().toStdString();
}

struct AppFixture {
  // `ini`: the configuration file's text before the studio reads it.
  explicit AppFixture(kv::StartArgs args = {}, const std::string& ini = {}) {
    if (!ini.empty()) std::ofstream(Path("korvella.ini")) << ini;
    kv::InstallConfig(studio, Path("korvella.ini"));
    kv::mm::DeviceSystemOptions devices;
    devices.hardware = false;
    devices.capturePath = Path("capture.wav");
    kv::InstallDeviceSystem(studio, devices);
    kv::ShellOptions options;
    options.args = args;
    // Ids above any process id (below 2^22), one per window made in this test program, and
    // apart from those of the test programs running beside it.
    static uint32_t next = 0x40000000 + (static_cast<uint32_t>(getpid()) << 8);
    options.instanceId = ++next;
    options.program = KORVELLA_APP;
    options.clipboardStash = TestClipboardStash();
    options.shellPaths = kv::ShellPaths{Path("share/applications/korvella.desktop"),
                                        Path("share/mime/packages/korvella.xml"), false};
    window = std::make_unique<kv::MainWindow>(studio, &user, options);
    window->Hooks().openDocument = [this](const std::string& path) { opened = path; };
  }

  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

  // An active audio-file track with whole-bar pattern notes on a sample that is not on disk
  // (the editors need its note bars, not its sound).
  kv::TrackRecord& MakeNoteTrack(int track) {
    kv::TrackRecord& r = studio.song.track(track);
    std::strcpy(r.fileName, "/samples/loop.wav");
    r.type = kv::kTypeAudioFile;
    r.active = 1;
    r.noteLength = 1;
    r.multiplier = 1;
    r.patternMode = 0;
    return r;
  }

  QTemporaryDir dir;
  kv::ScriptedUser script;
  kv::QtUser user{&script};
  kv::Studio studio{user};
  std::unique_ptr<kv::MainWindow> window;
  std::string opened;
};
