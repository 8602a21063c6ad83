/*
 * Turns the newest undo step into the name the Edit menu shows. Structural steps are named from a
 * fixed table indexed by their kind. One-track steps are built as "Track N " plus a word, chosen
 * by the kind and by what the track is now, plus an optional suffix, and sometimes " change".
 * Song-settings steps drop the track number. Example: a kind 4 step on track 2 gives "Level", no
 * suffix, and not plain, so the name is "Track 3 Level change".
 */
#include <cstdio>

#include "edit/undo.h"
#include "song/song_model.h"

namespace kv {

namespace {

// Indexed by UndoKind, 0 to 13, so a name's position must match its enum value.
const char* const kStructureNames[] = {
    "Track Paste",     "Bar Paste",         "Track Insert", "Bar Insert",   "Bar Cut",
    "Track Cut",       "Track Clear",       "Bar Clear",    "Set Convert",  "Note Recording",
    "Autofill Insert", "Effect Level Tidy", "Random Pan",   "Track Levels",
};

// The word of a one-track step, chosen by its kind and the track's kind now.
std::string TrackWord(const Song& song, int kind, int track) {
  bool audio = IsAudioFileTrack(song, track);
  bool midi = IsMidiTrack(song, track);
  // Checked here because song.track() is indexed directly, so -1 must not reach it.
  bool effects = track >= 0 && track < kMaxTracks && song.track(track).type == kTypeEffects;
  switch (kind) {
    case 0:
      return "Bar";
    case 1:
    case 127:
    case 128:
    case 129:
    case 130:
      return "Pattern";
    case 2:
    case 15:
      return "Length";
    case 3:
    case 16:
    case 49:
      return "Pan";
    case 4:
    case 17:
    case 48:
      return "Level";
    case 5:
    case 37:
      return audio ? "file" : "channel";
    case 7:
    case 20:
      return "Song BPM";
    case 8:
    case 21:
      return "Song Frequency";
    case 9:
      return "Audio level";
    case 13:
    case 18:
      return midi ? "instrument" : "effect";
    case 14:
    case 19:
      return "BPM";
    case 23:
    case 24:
      return "Pitch";
    case 25:
    case 26:
    case 27:
      return "Key";
    case 39:
    case 40:
      return "Delay";
    case 46:
      return effects ? "Delay Crossover" : "Sustain";
    case 102:
    case 105:
    case 106:
    case 109:
    case 112:
    case 115:
    case 118:
      return "Note";
    case 103:
    case 107:
    case 110:
    case 113:
    case 116:
    case 119:
    case 121:
    case 123:
    case 125:
    case 131:
      return "Envelope";
    case 104:
    case 108:
    case 111:
    case 114:
    case 117:
    case 120:
    case 122:
    case 124:
    case 126:
      return "Effect level";
    case 132:
      return "Attack";
    case 133:
      return "Release";
    case 134:
      return "Cutoff type";
    // Kinds not listed give an empty word, which leaves only the suffix in the name.
    default:
      return "";
  }
}

const char* Suffix(int kind) {
  switch (kind) {
    case 105:
      return " Record +";
    case 106:
    case 107:
    case 108:
    case 130:
      return " Insert";
    case 109:
    case 110:
    case 111:
    case 128:
      return " Clear";
    case 112:
    case 113:
    case 114:
    case 127:
      return " Paste";
    case 115:
    case 116:
    case 117:
    case 129:
      return " Cut";
    case 118:
      return " Transpose";
    case 119:
    case 120:
      return " Flip";
    case 121:
    case 122:
      return " Mirror";
    case 123:
    case 124:
      return " Pattern";
    case 125:
    case 126:
      return " Line";
    case 131:
      return " Resolution";
    default:
      return "";
  }
}

// The text is cut to fit 160 bytes by snprintf.
std::string Format(const char* format, int number, const std::string& word) {
  char text[160];
  std::snprintf(text, sizeof text, format, number, word.c_str());
  return text;
}

}  // namespace

std::string UndoName(const Studio& studio) {
  const UndoHistory* h = studio.undo.get();
  if (!h || h->depth == 0) return "";
  // The newest step sits just before head. Adding kUndoSteps keeps the index non-negative when
  // head is 0, so head 0 reads slot 15.
  const UndoStep& step = h->steps[(h->head + kUndoSteps - 1) % kUndoSteps];
  int kind = step.kind;
  if (step.restoreClass != kUndoTrackSnapshot) {
    // Kinds past the table give an empty name.
    return kind < static_cast<int>(std::size(kStructureNames)) ? kStructureNames[kind] : "";
  }
  int track = step.first;
  // Kind 36 takes no word and no " change": "Track 3 Type".
  if (kind == 36) return Format("Track %d Type%s", track + 1, "");
  if (kind == kUndoKindLevelDetect) return "Level Detect";
  // The song settings have no track, so no track kind.
  std::string word = TrackWord(studio.song, kind, track == kSongSettingsTrack ? -1 : track);
  word += Suffix(kind);
  if (track == kSongSettingsTrack) return word + " change";
  // These kinds already name an action, such as kind 112 on track 0 giving "Track 1 Note Paste",
  // so " change" is left off. Kind 104 and below, and the listed exceptions, keep it.
  bool plain = kind > 104 && kind != 123 && kind != 124 && kind != 131 && kind != 132 &&
               kind != 133 && kind != 134;
  return Format(plain ? "Track %d %s" : "Track %d %s change", track + 1, word);
}

MenuItem UndoMenuItem(const Studio& studio) {
  std::string name = UndoName(studio);
  // Whether the item is enabled follows only the depth, not whether a name was found.
  bool any = studio.undo && studio.undo->depth > 0;
  return {any ? "&Undo " + name + "\tCtrl+Z" : "&Undo\tCtrl+Z", any};
}

}  // namespace kv
