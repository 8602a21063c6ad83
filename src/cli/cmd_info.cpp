// korvella-cli info SONG: the loaded song as one JSON object.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/sample_state.h"
#include "cli/cli_common.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace kv::cli {

namespace {

// Stored names are 8-bit text from Windows; shown as Latin-1 so the JSON stays valid UTF-8.
std::string StoredText(const char* text, size_t capacity) {
  // Reading stops at the first NUL or at capacity, so a full field without a terminator stays
  // bounded. A byte from 0x80 up becomes the two-byte UTF-8 form of the same Latin-1 code point;
  // for example 0xE9 gives 0xC3 0xA9.
  std::string utf8;
  for (size_t i = 0; i < capacity && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return "\"" + JsonEscape(utf8) + "\"";
}

// Writes key and value pairs into a string it refers to but does not own, so it must not outlive
// out. Key puts a comma before every key but the first. The caller writes the braces.
struct JsonObject {
  std::string& out;
  bool first = true;
  void Key(const char* name) {
    out += first ? "" : ",";
    first = false;
    out += "\"";
    out += name;
    out += "\":";
  }
  void Raw(const char* name, const std::string& value) {
    Key(name);
    out += value;
  }
  void Num(const char* name, long long value) { Raw(name, std::to_string(value)); }
};

// Non-finite values become null, since JSON has no NaN or infinity. %.9g gives enough digits for a
// float to read back unchanged.
std::string FloatText(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// track is the zero-based index. The record fields come first, in turn. Then cells has one entry
// per bar of the song, noteBars has kNoteBarsPerTrack arrays of kPitchRows values, and envelope
// has kEnvelopeRows arrays of kEnvelopeRowSteps values.
void AppendTrack(const Song& song, int t, std::string& out) {
  const TrackRecord& r = song.track(t);
  out += "{";
  JsonObject o{out};
  o.Num("track", t);
  o.Raw("fileName", StoredText(r.fileName, sizeof r.fileName));
  o.Num("active", r.active);
  o.Num("lengthHundredths", r.lengthHundredths);
  o.Num("noteLength", r.noteLength);
  o.Num("legacyPattern", r.legacyPattern);
  o.Num("volume", r.volume);
  o.Num("pan", r.pan);
  o.Num("trackBpm", r.trackBpm);
  o.Num("delay", r.delay);
  o.Num("patternMode", r.patternMode);
  o.Num("pitch", r.pitch);
  o.Num("stereo", r.stereo);
  o.Num("sequenceLength", r.sequenceLength);
  o.Num("midiChannel", r.midiChannel);
  o.Num("type", r.type);
  o.Num("effect", r.effect);
  o.Num("threeFourMode", r.threeFourMode);
  o.Num("flags169", r.flags169);
  o.Num("multiplier", r.multiplier);
  o.Raw("rawLength", FloatText(r.rawLength));
  o.Num("envelopeMode", r.envelopeMode);
  o.Num("use96ths", r.use96ths);
  o.Num("envelopeScale", r.envelopeScale);
  o.Num("isSet", r.isSet);
  o.Num("noteWindowFlag", r.noteWindowFlag);
  o.Num("attack", r.attack);
  o.Num("release", r.release);
  o.Num("sampleRate", r.sampleRate);
  o.Num("bits", r.bits);
  o.Num("autoBpm", r.autoBpm);
  o.Num("audioOutput", r.audioOutput);
  o.Num("barCutoff", r.barCutoff);
  o.Num("crossDelay", r.crossDelay);
  o.Num("loopSelected", r.loopSelected);

  std::string list = "[";
  for (int b = 0; b < song.barCount(); ++b)
    list += (b ? "," : "") + std::to_string(song.cell(b, t));
  o.Raw("cells", list + "]");
  list = "[";
  for (int n = 0; n < kNoteBarsPerTrack; ++n) {
    list += n ? ",[" : "[";
    for (int row = 0; row < kPitchRows; ++row)
      list += (row ? "," : "") + std::to_string(song.noteBar(t, n).rows[row]);
    list += "]";
  }
  o.Raw("noteBars", list + "]");
  list = "[";
  for (int row = 0; row < kEnvelopeRows; ++row) {
    list += row ? ",[" : "[";
    for (int s = 0; s < kEnvelopeRowSteps; ++s)
      list += (s ? "," : "") + std::to_string(song.envelopeRow(t, row)[s]);
    list += "]";
  }
  o.Raw("envelope", list + "]");
  out += "}";
}

// Header and settings fields come first. barCount is taken from song.barCount(), not from the
// header. tracks holds only the tracks IsTrackUsed accepts, each starting on a new line, so an
// unused track leaves no gap or null.
std::string SongJson(const Song& song) {
  std::string out = "{";
  JsonObject o{out};
  const SongHeader& h = song.header;
  o.Num("headerSize", h.headerSize);
  o.Raw("magic", StoredText(h.magic, sizeof h.magic));
  o.Num("trackCount", h.trackCount);
  o.Num("barCount", song.barCount());
  o.Num("version", h.version);
  const SongSettings& s = song.settings;
  o.Num("tempo", s.tempo);
  o.Num("frequency", s.frequency);
  o.Num("masterVolume", s.masterVolume);
  o.Num("baseNote", s.baseNote);
  o.Num("keyType", s.keyType);
  o.Num("loopStartBar", s.loopStartBar);
  o.Num("loopEndBar", s.loopEndBar);
  o.Num("loopTracksOnly", s.loopTracksOnly);
  o.Key("tracks");
  out += "[";
  bool first = true;
  for (int t = 0; t < kMaxTracks; ++t) {
    if (!IsTrackUsed(song, t)) continue;
    out += first ? "\n" : ",\n";
    first = false;
    AppendTrack(song, t, out);
  }
  // Closes the tracks array and the outer object. The newline ends the printed output.
  out += "]}\n";
  return out;
}

int Run(const Args& options) {
  // The song is always printed as JSON; --json is taken for scripts that ask for it.
  Args args = options;
  TakeFlag(args, "--json");
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: korvella-cli info SONG [--json]\n");
    return 2;
  }
  CliStudio cli;
  // Samples are looked for (the missing ones are reported) but not measured.
  InstallSampleHooks(cli.studio);
  cli.studio.measureSamplesOnLoad = false;
  // A wrong argument count exits with 2, while a song that cannot be loaded exits with 1 and
  // prints nothing here.
  if (!LoadCommandSong(cli.studio, args[0])) return 1;
  std::fputs(SongJson(cli.studio.song).c_str(), stdout);
  return 0;
}

}  // namespace

constexpr const char* kHelp =
    "Prints the song as JSON: header, settings and every used track.\n"
    "  SONG    the song\n"
    "  --json  JSON output (the only form; accepted for scripts)";

extern const Command kCommand_info;
const Command kCommand_info = {"info", "SONG [--json]", Run, kHelp};

}  // namespace kv::cli
