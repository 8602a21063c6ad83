// korvella-cli eval SONG TRACK BAR: what playback asks of one track in one bar, as JSON.
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "sequences/sequence_eval.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv::cli {

namespace {

constexpr int kPatternRow = 12;

// Accepts only a whole decimal number of 1 or more. The %c catches trailing text, so "3x" makes
// sscanf return 2 and is refused, and "0" or "-2" fail the range test.
bool ParsePositive(const std::string& text, int& value) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%d%c", &value, &tail) == 1 && value >= 1;
}

// The body holds noteBar and notes. noteBar is the note bar NotesForBar picks for this bar, or
// null for kNone. notes lists each set step as a row and step pair; the lambda puts a comma before
// every entry but the first.
std::string SourceJson(const Studio& studio, int track, int bar) {
  const Song& song = studio.song;
  const TrackRecord& r = song.track(track);
  int n = NotesForBar(song, track, bar);
  std::string out = "\"kind\":\"source\",\"noteBar\":";
  out += n == kNone ? "null" : std::to_string(n);
  out += ",\"notes\":[";
  bool first = true;
  auto note = [&](int row, int step) {
    out += first ? "" : ",";
    out += "{\"row\":" + std::to_string(row) + ",\"step\":" + std::to_string(step) + "}";
    first = false;
  };
  if (r.noteLength >= 33) {
    // Single note / single play: one long note from the start of a run.
    if (CellAt(song, track, bar) == 1) note(kPatternRow, 0);
  } else if (n != kNone) {
    // Each row is a bit field read from the top: step s is bit 31 - s, so step 0 is bit 31 and
    // step 3 is bit 28.
    const NoteBar& notes = PlayedNoteBar(studio, track, n);
    const int steps = StepsPerBar(song, track);
    for (int row = 0; row < kPitchRows; ++row) {
      // In pattern mode 1 only row kPatternRow is reported, even if other rows have bits set.
      if (r.patternMode == 1 && row != kPatternRow) continue;
      for (int s = 0; s < steps; ++s)
        if ((notes.rows[row] >> (31 - s)) & 1u) note(row, s);
    }
  }
  return out + "]";
}

// level is null when EffectLevelAt gives kNone. values always has 96 entries, one per tick from 0
// to 95, with null where EnvelopeValueAt gives kNone.
std::string EffectsJson(const Studio& studio, int track, int bar) {
  int level = EffectLevelAt(studio.song, track, bar);
  std::string out = "\"kind\":\"effects\",\"level\":";
  out += level == kNone ? "null" : std::to_string(level);
  out += ",\"values\":[";
  for (int tick = 0; tick < 96; ++tick) {
    int v = EnvelopeValueAt(studio, track, bar, tick);
    if (tick) out += ",";
    out += v == kNone ? "null" : std::to_string(v);
  }
  return out + "]";
}

// Lists, in rising order, only the ticks from 0 to 95 where CutoffHitAt reports a hit. An empty
// array means this bar has no cut-off.
std::string CutoffJson(const Studio& studio, int track, int bar) {
  std::string out = "\"kind\":\"cutoff\",\"hits\":[";
  bool first = true;
  for (int tick = 0; tick < 96; ++tick)
    if (CutoffHitAt(studio.song, track, bar, tick)) {
      out += (first ? "" : ",") + std::to_string(tick);
      first = false;
    }
  return out + "]";
}

int Run(const Args& args) {
  int track = 0, bar = 0;
  // Anything but exactly three arguments, or a TRACK or BAR below 1, prints the usage and exits
  // with 1.
  if (args.size() != 3 || !ParsePositive(args[1], track) || !ParsePositive(args[2], bar)) {
    std::fprintf(stderr, "usage: korvella-cli eval SONG TRACK BAR (TRACK and BAR from 1)\n");
    return 1;
  }
  CliStudio cli;
  Studio& studio = cli.studio;
  studio.measureSamplesOnLoad = false;
  if (!LoadCommandSong(studio, args[0])) {
    std::fprintf(stderr, "korvella-cli: could not load %s\n", args[0].c_str());
    return 1;
  }
  const Song& song = studio.song;
  // Only upper bounds are checked here, because ParsePositive already refused values below 1. BAR
  // may equal barCount, which is the last bar.
  if (track > kMaxTracks || bar > song.barCount()) {
    std::fprintf(stderr,
                 "korvella-cli: track %d or bar %d is outside the song (%d tracks, %d bars)\n",
                 track, bar, kMaxTracks, song.barCount());
    return 1;
  }
  // The command counts from 1 and the song model from 0, so track 1 bar 4 becomes t 0, b 3. The
  // JSON still prints the numbers as given.
  const int t = track - 1, b = bar - 1;
  std::string body;
  // The source test comes first, so a source track always gets the notes form. A track that is
  // none of the three kinds gets kind none.
  if (IsSourceTrack(song, t))
    body = SourceJson(studio, t, b);
  else if (song.track(t).type == kTypeEffects)
    body = EffectsJson(studio, t, b);
  else if (song.track(t).type == kTypeCutoff)
    body = CutoffJson(studio, t, b);
  else
    body = "\"kind\":\"none\"";
  std::printf("{\"track\":%d,\"bar\":%d,%s}\n", track, bar, body.c_str());
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Shows what playback asks of one track in one bar (notes, levels, envelope, cut-offs).\n"
    "  SONG   the song\n"
    "  TRACK  the track number, from 1\n"
    "  BAR    the bar number, from 1";

extern const Command kCommand_eval;
const Command kCommand_eval = {"eval", "SONG TRACK BAR", Run, kHelp};

}  // namespace kv::cli
