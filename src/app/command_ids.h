#pragma once
// Menu command numbers. Menu items carry them as their data; shortcut keys, other instances
// and the grid ask for commands by them.
#include <iterator>

namespace kv::cmd {

constexpr int kNew = 40001;
constexpr int kOpen = 40002;
constexpr int kSave = 40003;
constexpr int kSaveAs = 40004;
constexpr int kSaveDefaultSettings = 40005;
constexpr int kExit = 40006;
constexpr int kCut = 40007;
constexpr int kCopy = 40008;
constexpr int kPaste = 40009;
constexpr int kClear = 40010;
constexpr int kCopyToWav = 40011;
constexpr int kViewReadme = 40012;
constexpr int kViewReadmeKey = 40013;  // F1; no menu item
constexpr int kCopyToMidi = 40014;
constexpr int kAbout = 40015;
constexpr int kTransmitClock = 40017;
constexpr int kCueSong = 40018;
constexpr int kInsert = 40021;
constexpr int kRecordSample = 40023;
constexpr int kImportMidi = 40024;
constexpr int kRecordControllers = 40025;
constexpr int kMidiInFirst = 40026;    // 40026..40041
constexpr int kMidiOutFirst = 40042;   // 40042..40057
constexpr int kAudioOutFirst = 40058;  // 40058..40073
constexpr int kAudioInFirst = 40074;   // 40074..40089
constexpr int kDevicesPerMenu = 16;
constexpr int kShowTrackDetails = 40092;
constexpr int kDisableMidi = 40094;
constexpr int kLevelDetect = 40095;
constexpr int kCopySongFiles = 40096;
constexpr int kRecordVelocities = 40099;
constexpr int kPreviewSamples = 40100;
constexpr int kNoteRecFreqFirst = 40101;  // 40101..40104
constexpr int kUseMidiKeyboard = 40106;
constexpr int kEightBitPlayback = 40110;
constexpr int kNewPercussionSet = 40111;
constexpr int kUndo = 40112;
constexpr int kTidyEffectLevels = 40113;
constexpr int kSelectWaveEditor = 40115;
constexpr int kShowPrompts = 40119;
constexpr int kAutoSequence = 40120;
constexpr int kPlayPosFirst = 40122;  // 40122..40124
constexpr int kAutosizePatterns = 40125;
constexpr int kUseLoopEditor = 40126;
constexpr int kAudioRecFreqFirst = 40127;  // 40127..40130
constexpr int kConvertSet = 40132;
constexpr int kMtcFirst = 40133;  // 40133..40136
constexpr int kDirectXRecording = 40137;
constexpr int kRandomisePan = 40138;
constexpr int kReduceTrackLevels = 40139;
constexpr int kVolumeSettings = 40140;  // the mixer windows
constexpr int kPanSettings = 40141;
constexpr int kIncludeMidiInExport = 40142;  // exports play the MIDI tracks through the synth
constexpr int kRenderThreadsFirst = 40143;   // 40143..40151: the counts of kRenderThreadChoices

// The render thread counts offered in the Audio menu, in its order (0: one per core).
constexpr int kRenderThreadChoices[] = {0, 1, 2, 3, 4, 6, 8, 12, 16};
constexpr int kRenderThreadItems = static_cast<int>(std::size(kRenderThreadChoices));

constexpr int kRecentSongFirst = 103;  // 103..110: MRU1..MRU8
constexpr int kRecentSongs = 8;

}  // namespace kv::cmd
