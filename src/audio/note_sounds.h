#pragma once
// The sounds heard while note-recording an audio-file track: its note at each of the 25 pitch
// rows, rendered once when the recording run starts (as the track's hits sound, with the
// track's own gains and without its effects), and played by the live voices when a key goes
// down: through the live stream while nothing plays, into the bars sent while playing.
#include "audio/live_voices.h"
#include "song/studio.h"

namespace kv {

inline constexpr const char* kMsgNotesBuffer =
    "There was an error creating the notes buffer.\r\nTry using a shorter note length or "
    "reducing the recording frequency.";

// Renders the prepared sounds of `track` (nothing for a track that is not an audio-file
// track). 1 done; 0 when they do not fit (MixerState::preparedFrameLimit) or memory is short,
// after showing "There was an error creating the notes buffer..." (title: the program title).
int PrepareNoteSounds(Studio& studio, int track);
// Lets the prepared sounds go (closing a live stream that plays them).
void ReleaseNoteSounds(Studio& studio);
// The voices of the prepared sounds, or null.
LiveVoices* NoteVoices(Studio& studio);
// The length of the row's prepared sound in milliseconds (0: none).
int PreparedNoteMs(Studio& studio, int row);

}  // namespace kv
