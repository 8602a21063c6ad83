// Writes the demo song: sixteen bars at 120 BPM of synthesised kick, snare and hat patterns, a
// bass loop and a two-bar pad, with a delay on the snare, a pumping volume envelope on the bass
// and reverb on the pad. The samples are written beside the song, which names them relative to
// its own folder. The master level is set by level detection so that no bar exceeds 16 bits.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "audio/sample_state.h"
#include "audio/wav_export.h"
#include "demo_samples.h"
#include "platform/user_seam.h"
#include "sequences/sequence_store.h"
#include "song/path_resolve.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace {

constexpr int kBars = 16;

uint32_t Steps(std::initializer_list<int> steps) {
  uint32_t row = 0;
  for (int s : steps) row |= 1u << (31 - s);
  return row;
}

kv::TrackRecord& Audio(kv::Studio& studio, int track, const char* file, uint8_t volume) {
  kv::TrackRecord& r = studio.song.track(track);
  r.type = kv::kTypeAudioFile;
  std::strcpy(r.fileName, file);
  r.active = 1;
  r.volume = volume;
  return r;
}

// A drum pattern of 1/16-bar steps whose hits ring for their whole length.
void Pattern(kv::Studio& studio, int track, const char* file, uint8_t volume,
             std::initializer_list<uint32_t> noteBars) {
  kv::TrackRecord& r = Audio(studio, track, file, volume);
  r.noteLength = 16;
  r.patternMode = 1;
  r.flags169 = 0;
  int n = 0;
  for (uint32_t row : noteBars) studio.song.noteBar(track, n++).rows[12] = row;
  kv::RecomputeSequenceLength(studio, track);
}

// A MIDI track playing 1/N-bar notes (pitch row 12 = middle C + pitch).
kv::TrackRecord& Midi(kv::Studio& studio, int track, int channel, int program, int noteLength,
                      int pitch) {
  kv::TrackRecord& r = studio.song.track(track);
  r.type = kv::kTypeMidi;
  r.active = 1;
  r.midiChannel = static_cast<uint8_t>(channel);
  r.effect = static_cast<uint8_t>(program);
  r.noteLength = static_cast<uint16_t>(noteLength);
  r.patternMode = 0;
  r.flags169 = 0;
  r.multiplier = 1;
  r.volume = 100;
  r.pitch = static_cast<int16_t>(pitch);
  return r;
}

kv::TrackRecord& Effect(kv::Studio& studio, int track, int code, uint8_t level) {
  kv::TrackRecord& r = studio.song.track(track);
  r.type = kv::kTypeEffects;
  r.active = 1;
  r.effect = static_cast<uint8_t>(code);
  r.volume = level;
  return r;
}

void Cells(kv::Song& song, int track, int from, int to, uint16_t value) {
  for (int b = from; b <= to; ++b) song.cell(b, track) = value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo OUT.trk\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string folder = kv::FolderOf(path).empty() ? "." : kv::FolderOf(path);
  if (!kv::demo::WriteDemoSamples(folder)) {
    std::fprintf(stderr, "make_demo: cannot write the samples into %s\n", folder.c_str());
    return 1;
  }
  kv::SilentUser user;
  kv::Studio studio{user};
  kv::Song& song = studio.song;
  kv::NewSong(studio, 1);
  song.settings.tempo = 1200;
  song.settings.frequency = 3;
  song.settings.masterVolume = 255;
  kv::SetBarCount(studio, kBars, 0);

  // 0 kick: four on the floor, a pushed fourth beat every eighth bar.
  Pattern(studio, 0, "kick.wav", 72, {Steps({0, 8, 16, 24}), Steps({0, 8, 16, 22, 24})});
  Cells(song, 0, 0, kBars - 1, 1);
  song.cell(7, 0) = song.cell(15, 0) = 2;
  // 1 snare on two and four, with a fill; 2 its echo.
  Pattern(studio, 1, "snare.wav", 60, {Steps({8, 24}), Steps({8, 20, 24, 28, 30})});
  Cells(song, 1, 2, kBars - 1, 1);
  song.cell(7, 1) = song.cell(15, 1) = 2;
  kv::TrackRecord& echo = Effect(studio, 2, 125, 50);
  echo.delay = 8;            // an eighth of a bar
  echo.flags169 = 0;         // the time is 1/N bar
  echo.noteLength = 32 + 2;  // two repeats
  echo.crossDelay = 1;
  song.cell(2, 2) = 129 + 50;
  // 3 hat: eighths, then sixteenths in the second half.
  Pattern(studio, 3, "hat.wav", 64,
          {Steps({0, 4, 8, 12, 16, 20, 24, 28}),
           Steps({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30})});
  studio.song.track(3).pan = 24;
  Cells(song, 3, 4, kBars - 1, 1);
  Cells(song, 3, 12, kBars - 1, 2);
  // 4 bass loop from bar 4, 5 its volume pumping with the beat.
  kv::TrackRecord& bass = Audio(studio, 4, "bass.wav", 64);
  bass.noteLength = 33;
  Cells(song, 4, 4, kBars - 1, 1);
  kv::TrackRecord& pump = Effect(studio, 5, 7, 127);
  pump.envelopeScale = 0;
  int8_t* row = song.envelopeRow(5, 0);
  for (int beat = 0; beat < 4; ++beat) {
    row[beat * 8 + 0] = 34;
    row[beat * 8 + 2] = 52;
    row[beat * 8 + 4] = 64;
    row[beat * 8 + 6] = 72;
  }
  kv::RecomputeSequenceLength(studio, 5);
  song.cell(4, 5) = 129 + 127;
  // 6 pad chords over two bars each, 7 its reverb.
  kv::TrackRecord& pad = Audio(studio, 6, "pad.wav", 70);
  pad.noteLength = 34;
  for (int b = 0; b < kBars; ++b) song.cell(b, 6) = static_cast<uint16_t>(1 + b % 2);
  kv::TrackRecord& reverb = Effect(studio, 7, 16, 96);
  reverb.delay = 140;
  reverb.flags169 = 1;
  song.cell(0, 7) = 129 + 96;
  // 8 MIDI bass (Finger Bass, an octave down) in eighths from bar 4, 9 its brightness opening
  // over the bars.
  Midi(studio, 8, 0, 33, 8, -12);
  kv::NoteBar& line = song.noteBar(8, 0);
  line.rows[12] = Steps({0, 12, 16});  // C
  line.rows[15] = Steps({4, 28});      // E flat
  line.rows[19] = Steps({8, 20});      // G
  line.rows[22] = Steps({24});         // B flat
  kv::RecomputeSequenceLength(studio, 8);
  Cells(song, 8, 4, kBars - 1, 1);
  Effect(studio, 9, 74, 40);
  for (int b = 4; b < kBars; ++b) song.cell(b, 9) = static_cast<uint16_t>(129 + 40 + (b - 4) * 6);
  // 10 MIDI drums on channel 10 (Standard Kit): kick 36 on row 12, snare 38, closed hat 42.
  Midi(studio, 10, 9, 0, 16, -24);
  kv::NoteBar& kit = song.noteBar(10, 0);
  kit.rows[12] = Steps({0, 8, 16, 24});
  kit.rows[14] = Steps({8, 24});
  kit.rows[18] = Steps({0, 4, 8, 12, 16, 20, 24, 28});
  kv::RecomputeSequenceLength(studio, 10);
  Cells(song, 10, 8, kBars - 1, 1);

  song.path = path;
  song.title = kv::FileNamePart(path);
  if (!kv::WriteSong(studio, 0)) return 1;
  // Loaded again with its samples measured, the song gets the master level at which no bar
  // exceeds 16 bits.
  kv::InstallSampleHooks(studio);
  if (kv::LoadSong(studio, path) != 1) return 1;
  song.firstSelectedBar = 0;
  song.lastSelectedBar = kBars - 1;
  if (!kv::LevelDetect(studio)) return 1;
  std::printf("demo song: master level %d\n", song.settings.masterVolume);
  return kv::WriteSong(studio, 0) ? 0 : 1;
}
