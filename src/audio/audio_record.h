#pragma once
// Recording the chosen input into a new WAV file while the selected bars play: the input is
// opened with the outputs and started at the same instant, and records bar by bar into two
// one-bar buffers that alternate; the playback tick appends each finished bar to the file.
// However recording ends (the end of the bars, a stop, a write error, a full disk) the file is
// left a valid WAV file holding what was recorded.
#include <string>

#include "audio/mixer_state.h"
#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgAllocatingRecordBuffers = "Error Allocating Record Buffers";
inline constexpr const char* kMsgPreparingRecordHeader = "Error Preparing Record Header";

// The recording frequency of setting 0..3 ("RecordFileFrequency"): 0 the song's playback rate,
// then 44100, 22050, 11025 Hz.
int RecordingRate(int setting, int songRate);

// Records into `path` while `range` plays: refuses the sample file of an active track, creates
// the file at the recording frequency and starts playback. 1 when recording started.
int RecordSampleFile(Studio& studio, const std::string& path, const PlayRange& range);
bool IsRecording(Studio& studio);

// Called by playback: opens the input and queues the first bars' buffers once the outputs are
// open (0 = playback must not start), collects finished bars from the tick, and finishes the
// file when playback stops.
int StartRecordingInput(Studio& studio);
void CollectRecordBuffer(Studio& studio);
// `waitForInput`: playback reached the end of the bars, so the last bar is waited for (briefly).
void FinishRecording(Studio& studio, bool waitForInput = false);

}  // namespace kv
