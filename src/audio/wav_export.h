#pragma once
// Offline uses of the bar renderer: writing the selected bars to a WAV file exactly as playback
// would play them, and finding the master level at which none of them exceeds 16 bits.
#include <string>

#include "audio/mixer_state.h"
#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgActiveFile = "Cannot be saved to active file";
inline constexpr const char* kMsgFileBuffer = "Error creating file buffer";
inline constexpr const char* kMsgLoadingBuffer = "Error loading file buffer.";
inline constexpr const char* kMsgCreatingFile = "Error creating file";
inline constexpr const char* kMsgWritingFile = "Error writing to file";
inline constexpr const char* kMsgExportTooLarge =
    "The export would be larger than a WAV file can hold (4 GB)";
inline constexpr const char* kMsgWholeBars = "Save as whole number of bars ?";
inline constexpr const char* kLevelDetectTitle = "Level Detect";
// Silent frames at the end of the last bar above which the user is asked whether to keep them.
constexpr int kSilentTailFrames = 3000;

// True when `path` is the sample file of an active audio track: it must not be written over.
bool IsActiveSampleFile(Studio& studio, const std::string& path);

// Renders `bar` into playback slot `slot` from scratch with every sample it needs loaded.
// Normal mode converts to 16 bits as playback does (without adjusting the master level) and
// returns 1; level mode stores the plain low 16 bits and returns the bar's limit (255 when
// silent, else master level x 32767 / peak, at most 255). -1 when the render failed. `midi`
// adds the MIDI tracks' sound to the mix first.
int RenderBarOffline(Studio& studio, int slot, int bar, bool levelMode,
                     OfflineMidi* midi = nullptr);

// Writes the selected bars (song.firstSelectedBar..lastSelectedBar) to `path` as a 16-bit PCM
// WAV file, mono when every used track is a mono sample with pan 0. 1 on success. With
// `includeMidi` the MIDI tracks play through the built-in synth into the mix (in stereo).
int ExportWav(Studio& studio, const std::string& path, bool includeMidi = false);

// Lowers the master level so that no selected bar exceeds 16 bits (with `includeMidi`, the
// bars with their MIDI tracks' sound). 1 when done.
int LevelDetect(Studio& studio, bool includeMidi = false);

}  // namespace kv
