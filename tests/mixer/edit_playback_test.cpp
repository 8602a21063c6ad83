// Edits made while a song plays, over the real renderer: each edit and its undo is heard from
// the first bar not yet sent to the device exactly as a fresh render of the edited song, and the
// bars already sent stay as they were. The fresh render renders every hit of the bar before
// again; playback adds what the bar before kept of them, which no edit may leave out of date.
#include <cstring>
#include <functional>

#include "audio/effect_codes.h"
#include "audio/hit_tails.h"
#include "audio/wav_export.h"
#include "edit/clipboard.h"
#include "edit/undo.h"
#include "mixer_fixture.h"
#include "sequences/sequence_store.h"

namespace kv::test {
namespace {

constexpr int kBars = 12;

struct EditCase {
  const char* name;
  bool changesSound;  // moving tracks alone does not
  std::function<void(Studio&, ScriptedUser&)> edit;
};
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

void SelectTrack(Studio& studio, int track) {
  studio.song.trackSelected.fill(0);
  studio.song.trackSelected[track] = 1;
  studio.song.firstSelectedBar = studio.song.lastSelectedBar = -1;
}

const EditCase kEdits[] = {
    {"InsertTrack", false,
     [](Studio& studio, ScriptedUser&) {
       SelectTrack(studio, 1);
       ASSERT_EQ(InsertEmpty(studio), 1);
     }},
    {"PasteTrack", true,
     [](Studio& studio, ScriptedUser&) {
       SelectTrack(studio, 2);
       ASSERT_EQ(CopySelection(studio, 1), 1);
       SelectTrack(studio, 0);
       ASSERT_EQ(PasteClipboard(studio, 1, 0, 0), 1);
     }},
    {"RemoveTrack", true,
     [](Studio& studio, ScriptedUser&) {
       SelectTrack(studio, 0);
       ASSERT_EQ(CutSelection(studio, 0), 1);
     }},
    {"ClearTrack", true,
     [](Studio& studio, ScriptedUser& user) {
       SelectTrack(studio, 3);
       user.Answer(kAnswerYes);  // "Remove Track ?"
       ASSERT_EQ(ClearSelection(studio), 1);
     }},
    {"ClearEffectsBars", true,
     [](Studio& studio, ScriptedUser& user) {
       SelectTrack(studio, 1);
       user.Answer(kAnswerNo);   // "Remove Track ?"
       user.Answer(kAnswerYes);  // "Clear Bars ?"
       user.Answer(kAnswerNo);   // "Clear Notes/Effects data ?"
       ASSERT_EQ(ClearSelection(studio), 1);
     }},
    {"ClearEffectsTrack", true,
     [](Studio& studio, ScriptedUser& user) {
       SelectTrack(studio, 1);
       user.Answer(kAnswerYes);
       ASSERT_EQ(ClearSelection(studio), 1);
     }},
};

class EditPlaybackTest : public MixerTest, public ::testing::WithParamInterface<EditCase> {
 protected:
  EditPlaybackTest() {
    WriteWav(Path("a.wav"), 1, 11025, 6000, 1200);
    WriteWav(Path("b.wav"), 1, 11025, 4000, -700);
    WriteWav(Path("c.wav"), 2, 11025, 3000, 450);
    // Track 0 a.wav under a Volume effects track, then b.wav and c.wav.
    Audio(0, "a.wav", 110, 20);
    TrackRecord& e = studio.song.track(1);
    e.type = kTypeEffects;
    e.active = 1;
    e.effect = effect::kVolume;
    e.volume = 127;
    for (int b = 0; b < kBars; ++b)
      studio.song.cell(b, 1) = static_cast<uint16_t>(kLevelCellBase + 40 + b * 5);
    Audio(2, "b.wav", 90, -40);
    Audio(3, "c.wav", 70, 10);
    // c.wav's echoes ring on into the next bar, through a Compressor.
    Effect(4, effect::kDelay, 100, 3).noteLength = 32 + 3;
    Effect(5, effect::kCompressor, 90);
    EditHooks& hooks = GetEditHooks(studio);
    hooks.invalidateTrack = [this](int t) { InvalidateTrack(studio, t); };
    hooks.trackReplaced = [this](int t) { InvalidateReplacedTrack(studio, t); };
    hooks.reloadTrackSample = [this](int t) {
      ReleaseTrackSample(studio, t);
      MeasureTrackSample(studio, t);
    };
  }
  ~EditPlaybackTest() override { StopPlayback(studio); }

  void Audio(int track, const char* file, uint8_t volume, int8_t pan) {
    Song& song = studio.song;
    if (song.barCount() < kBars) SetBarCount(studio, kBars, 0);
    TrackRecord& r = song.track(track);
    r.type = kTypeAudioFile;
    std::strcpy(r.fileName, file);
    r.active = 1;
    r.volume = volume;
    r.pan = pan;
    r.noteLength = 33;
    for (int b = 0; b < kBars; ++b) song.cell(b, track) = 1;
    ASSERT_EQ(MeasureTrackSample(studio, track), kWavOk);
  }

  // The whole song rendered from nothing, as export writes it, every hit of the bar before
  // rendered again.
  std::vector<int16_t> FreshRender() {
    FreeAllSlots(studio);
    CloseAllTrackFiles(studio);
    Song& song = studio.song;
    song.firstSelectedBar = 0;
    song.lastSelectedBar = kBars - 1;
    MixerOf(studio).tails.enabled = false;
    EXPECT_EQ(ExportWav(studio, Path("fresh.wav")), 1);
    MixerOf(studio).tails.enabled = true;
    song.firstSelectedBar = song.lastSelectedBar = -1;
    return Data(ReadAll(Path("fresh.wav")));
  }

  static std::vector<int16_t> Data(const std::string& wav) {
    std::vector<int16_t> v(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    if (!v.empty()) std::memcpy(v.data(), wav.data() + 44, v.size() * 2);
    return v;
  }

  // Ticks until `sent` bars went to the device.
  void PlayUntilSent(int sent) {
    for (int i = 0; i < 400 && IsPlaying(studio) && MixerOf(studio).sent < sent; ++i) Tick();
  }

  // Bar `bar` of a whole-song rendering (stereo).
  static std::vector<int16_t> Bar(const std::vector<int16_t>& data, int bar) {
    const size_t from = static_cast<size_t>(bar) * kSpb * 2;
    if (data.size() < from + kSpb * 2) return {};
    return {data.begin() + from, data.begin() + from + kSpb * 2};
  }
};

TEST_P(EditPlaybackTest, EditAndUndoAreHeardFromTheFirstUnsentBar) {
  const EditCase& c = GetParam();
  const std::vector<int16_t> original = FreshRender();
  c.edit(studio, user);
  const std::vector<int16_t> edited = FreshRender();
  ASSERT_EQ(edited != original, c.changesSound);
  Undo(studio);
  ASSERT_EQ(FreshRender(), original) << "undo restores the song";
  ClearUndo(studio);
  FreeAllSlots(studio);
  CloseAllTrackFiles(studio);

  ChooseOutputDevice(studio, mm::kWaveOutCapture);
  const int64_t uses = MixerOf(studio).tails.Uses();
  ASSERT_EQ(StartPlayback(studio, PlayRange{0, kBars - 1, 0, false}), 1);
  PlayUntilSent(3);
  c.edit(studio, user);
  const int editedFrom = MixerOf(studio).sent;
  PlayUntilSent(editedFrom + 3);
  Undo(studio);
  const int undoneFrom = MixerOf(studio).sent;
  for (int i = 0; i < 400 && IsPlaying(studio); ++i) Tick();
  ASSERT_FALSE(IsPlaying(studio));
  ASSERT_LT(undoneFrom, kBars);
  EXPECT_GT(MixerOf(studio).tails.Uses(), uses);

  const std::vector<int16_t> heard = Data(ReadAll(Path("capture.wav")));
  ASSERT_EQ(heard.size(), original.size());
  for (int b = 0; b < kBars; ++b) {
    const bool inEdit = b >= editedFrom && b < undoneFrom;
    EXPECT_TRUE(Bar(heard, b) == Bar(inEdit ? edited : original, b))
        << "bar " << b << (inEdit ? " (edited)" : " (original)") << ", edit from " << editedFrom
        << ", undo from " << undoneFrom;
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, EditPlaybackTest, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
