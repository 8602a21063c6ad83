// The MIDI setup dialogs and the percussion set editor, opened from the grid's items and the
// Utilities menu and driven like a user would: the channel settings applied at once, the list
// editors writing their files in their line formats (read back by the list reader), the
// reserved controllers refused, and a set with only its lowest row saved, loaded and pointed
// at. A screenshot of each dialog is written to the build folder (or $KORVELLA_SHOTS_DIR).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/command_ids.h"
#include "app/midi_setup/channel_settings_dialog.h"
#include "app/midi_setup/list_editor_dialog.h"
#include "app/midi_setup/percussion_set_dialog.h"
#include "app/track_grid.h"
#include "app_fixture.h"
#include "edit/undo.h"
#include "midi/list_editing.h"
#include "midi/midi_lists.h"
#include "shot_path.h"
#include "song/set_file.h"
#include "song/song_model.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A mono 16-bit WAV of a few frames.
void WriteWav(const std::string& path) {
  const auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string data(64, '\x10');
  const std::string fmt = le(1, 2) + le(1, 2) + le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2);
  const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(64, 4) + data;
  std::ofstream(path, std::ios::binary)
      << "RIFF" << le(static_cast<uint32_t>(body.size()), 4) << body;
}

// The studio with the shipped lists copied into its own data folder, a MIDI track 0 on channel
// 3 and an effects track 1 under it.
struct SetupFixture : AppFixture {
  SetupFixture() {
    dataDir = Path("data");
    fs::create_directories(dataDir);
    const std::string shipped = FindDataDir();
    for (const char* name : {"gm.kvs", "gmdrums.kvs", "gmdrums.kvd", "gm.kvc"})
      fs::copy_file(fs::path(shipped) / name, fs::path(dataDir) / name);
    MidiState& midi = MidiOf(studio);
    midi.dataDir = dataDir;
    midi.lists.clear();
    LoadChannelSettings(studio);
    SetBarCount(studio, 4, 1);
    ChangeTrackKind(studio, 0, kTypeMidi);
    studio.song.track(0).midiChannel = 2;
    ChangeTrackKind(studio, 1, kTypeEffects);
    ClearUndo(studio);
    window->show();
  }
  template <class Dialog>
  Dialog* Open() {
    return window->findChild<Dialog*>(QString(), Qt::FindDirectChildrenOnly);
  }
  void Shot(QWidget* w, const char* name) {
    QApplication::processEvents();
    w->grab().save(ShotPath(KORVELLA_SHOTS, name));
  }
  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // A double click as the desktop delivers it: press and release, then the second press.
  static void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  static void Choose(QComboBox* combo, const QString& text) {
    const int at = combo->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    combo->setCurrentIndex(at);
  }
  std::string ConfigKey(const char* key) {
    return ConfigReadString(ConfigOf(studio), "MIDI", key, "", 40);
  }
  std::string dataDir;
};

// Every line of a list file: "n=name\r\n" or "n=name,extra\r\n" in rising order.
void CheckLineFormat(const std::string& text) {
  int last = -1;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    QVERIFY2(end != std::string::npos, "every line ends with CR LF");
    const std::string line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    QVERIFY2(eq != std::string::npos && eq > 0, line.c_str());
    const int n = std::stoi(line.substr(0, eq));
    QVERIFY2(n > last && n <= 127, line.c_str());
    QCOMPARE(std::to_string(n), line.substr(0, eq));
    last = n;
    at = end + 2;
  }
}

}  // namespace

class MidiSetupTest : public QObject {
  Q_OBJECT

 private slots:
  void ChannelSettingsApplyAtOnce() {
    SetupFixture f;
    emit f.window->Grid()->editChannelSettingsRequested(0);
    auto* d = f.Open<ChannelSettingsDialog>();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QString("Midi Channel 3 Settings"));
    QCOMPARE(d->soundFiles()->currentText(), QString("gm.kvs"));
    QCOMPARE(d->effectsFiles()->currentText(), QString("gm.kvc"));
    QCOMPARE(d->soundFiles()->count(), 3);  // gm.kvs, gmdrums.kvs, None
    f.Shot(d, "midi-channel-settings.png");

    // A longer description is cut to 14 characters; a velocity above 127 becomes 127.
    SetupFixture::Type(d->description(), "Strings and more");
    SetupFixture::Type(d->velocity(), "200");
    SetupFixture::Choose(d->effectsFiles(), "None");
    const MidiChannelSettings& ch = MidiOf(f.studio).channels[2];
    QCOMPARE(ch.effectsFile, int8_t{-1});
    QCOMPARE(std::string(ch.name), std::string("Strings and mo"));
    QCOMPARE(int{ch.defaultVelocity}, 127);
    QCOMPARE(f.ConfigKey("control3"), std::string("None"));
    QCOMPARE(f.ConfigKey("velocity3"), std::string("127"));
    QCOMPARE(int{ch.defaultControllers[7]}, 255);     // no effects file, no defaults
    QCOMPARE(d->velocity()->text(), QString("127"));  // refilled from the settings

    SetupFixture::Choose(d->soundFiles(), "gmdrums.kvs");
    QCOMPARE(ListFileName(f.studio, ch.soundFile), std::string("gmdrums.kvs"));
    QCOMPARE(f.ConfigKey("sound3"), std::string("gmdrums.kvs"));
    QCOMPARE(f.window->Grid()->names().channelName(2), std::string("Strings and mo"));

    // Closing applies what was typed last.
    SetupFixture::Type(d->description(), "Pads");
    QTest::keyClick(d, Qt::Key_Escape);
    QTRY_VERIFY(!f.Open<ChannelSettingsDialog>());
    QCOMPARE(std::string(ch.name), std::string("Pads"));
    QCOMPARE(f.ConfigKey("name3"), std::string("Pads"));
    QVERIFY(f.script.messages.empty());
  }

  void AMissingDataFolderShowsNoDialog() {
    SetupFixture f;
    MidiOf(f.studio).dataDir = f.Path("nowhere");
    emit f.window->Grid()->editChannelSettingsRequested(0);
    emit f.window->Grid()->editSoundListRequested(0);
    QVERIFY(!f.Open<ChannelSettingsDialog>());
    QVERIFY(!f.Open<ListEditorDialog>());
    QCOMPARE(f.script.messages.size(), size_t{2});
    QCOMPARE(f.script.Last().text, std::string("Error locating Install directory!"));
  }

  void SoundListEditingWritesTheLineFormat() {
    SetupFixture f;
    emit f.window->Grid()->editSoundListRequested(0);
    auto* editor = f.Open<ListEditorDialog>();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QString("Midi 3 Sound File - gm.kvs"));
    QCOMPARE(editor->list()->topLevelItemCount(), 128);
    QCOMPARE(editor->list()->headerItem()->text(0), QString("Midi Program"));
    f.Shot(editor, "midi-sound-list.png");

    // A double click on row 5 opens its entry; a comma cannot reach the file.
    SetupFixture::DoubleClick(editor->list(), editor->list()->topLevelItem(5));
    ListEntryDialog* entry = editor->entryDialog();
    QTRY_VERIFY(entry->isVisible());
    QCOMPARE(entry->windowTitle(), QString("Sound 5 Settings"));
    SetupFixture::Type(entry->description(), "My, Piano");
    SetupFixture::Choose(entry->drumKit(), "gmdrums.kvd");
    f.Shot(entry, "midi-sound-entry.png");
    QTest::mouseClick(entry->nextButton(), Qt::LeftButton);
    QCOMPARE(entry->windowTitle(), QString("Sound 6 Settings"));
    SetupFixture::Type(entry->description(), "");  // clears entry 6

    // "Edit" on a new kit: the drum-kit editor, saved as a new file, becomes the entry's kit.
    SetupFixture::Choose(entry->drumKit(), "None");
    QTest::mouseClick(entry->editButton(), Qt::LeftButton);
    auto* kit = entry->findChild<ListEditorDialog*>();
    QVERIFY(kit && kit->isVisible());
    QCOMPARE(kit->windowTitle(), QString("Drum Kit - New File"));
    QCOMPARE(kit->list()->headerItem()->text(0), QString("Note Number"));
    kit->ChooseEntry(36);
    QCOMPARE(kit->entryDialog()->windowTitle(), QString("Note 36 Drum"));
    SetupFixture::Type(kit->entryDialog()->description(), "Kick");
    kit->entryDialog()->accept();
    f.script.ChooseFile(f.dataDir + "/kit.kvd");
    kit->reject();
    QCOMPARE(ReadText(f.dataDir + "/kit.kvd"), std::string("36=Kick\r\n"));
    QCOMPARE(entry->drumKit()->currentText(), QString("kit.kvd"));
    SetupFixture::Type(entry->description(), "Dance Kit");
    entry->accept();

    f.script.ChooseFile(f.dataDir + "/mine.kvs");
    editor->reject();
    QCOMPARE(f.script.dialogs.back().kind, kDialogMidiSounds);
    QCOMPARE(f.script.dialogs.back().initialFolder, f.dataDir);
    const std::string text = ReadText(f.dataDir + "/mine.kvs");
    CheckLineFormat(text);
    QVERIFY(text.starts_with("0=Acoustic Grand Piano\r\n"));
    QVERIFY(text.find("5=My Piano,gmdrums.kvd\r\n") != std::string::npos);
    QVERIFY(text.find("6=Dance Kit,kit.kvd\r\n") != std::string::npos);

    // The channel now uses the saved file, and our reader gives back what was written.
    const MidiChannelSettings& ch = MidiOf(f.studio).channels[2];
    QCOMPARE(ListFileName(f.studio, ch.soundFile), std::string("mine.kvs"));
    QCOMPARE(f.ConfigKey("sound3"), std::string("mine.kvs"));
    QCOMPARE(ProgramName(f.studio, 2, 5), std::string("My Piano"));
    MidiOf(f.studio).lists.clear();
    const int again = LoadListFile(f.studio, "mine.kvs", kSoundList);
    QVERIFY(again >= 0);
    const ListFile& read = *MidiOf(f.studio).lists[again];
    QCOMPARE(std::string(read.entries[6].name), std::string("Dance Kit"));
    QCOMPARE(ListFileName(f.studio, read.entries[6].kit), std::string("kit.kvd"));
    QCOMPARE(std::string(MidiOf(f.studio).lists[read.entries[6].kit]->entries[36].name),
             std::string("Kick"));
  }

  void EffectsListRefusesTheReservedControllers() {
    SetupFixture f;
    // Track 1 is an effects track of the MIDI track above it: its owner's effects file.
    emit f.window->Grid()->editEffectListRequested(1);
    auto* editor = f.Open<ListEditorDialog>();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QString("Midi 3 Effects File - gm.kvc"));
    QCOMPARE(editor->list()->headerItem()->text(2), QString("Default"));
    f.Shot(editor, "midi-effects-list.png");
    for (int n : {7, 10, 121, 124, 127}) {
      editor->ChooseEntry(n);
      QVERIFY(!editor->entryDialog()->isVisible());
      QCOMPARE(f.script.Last().text, std::string("This effect cannot be edited"));
      QCOMPARE(f.script.Last().title, std::string("Midi Settings"));
    }
    QCOMPARE(f.script.messages.size(), size_t{5});

    // Entry 6 with a default above 127; "Next" passes over 7 to 8.
    editor->ChooseEntry(6);
    ListEntryDialog* entry = editor->entryDialog();
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->windowTitle(), QString("Effect 6 Settings"));
    QVERIFY(!entry->editButton()->isVisible());
    SetupFixture::Type(entry->defaultValue(), "300");
    QTest::mouseClick(entry->nextButton(), Qt::LeftButton);
    QCOMPARE(entry->number(), 8);
    SetupFixture::Type(entry->description(), "Eight");
    entry->defaultValue()->clear();
    entry->accept();
    QCOMPARE(editor->list()->topLevelItem(6)->text(2), QString("127"));

    // Saved over the file in use: the channel's defaults follow at once.
    f.script.ChooseFile(f.dataDir + "/gm.kvc");
    editor->reject();
    const std::string text = ReadText(f.dataDir + "/gm.kvc");
    CheckLineFormat(text);
    QVERIFY(text.find("\r\n6=Data Entry,127\r\n") != std::string::npos);
    QVERIFY(text.find("\r\n8=Eight\r\n") != std::string::npos);
    QCOMPARE(ControllerDefault(f.studio, 2, 6), 127);
    MidiOf(f.studio).lists.clear();
    const int again = LoadListFile(f.studio, "gm.kvc", kEffectsList);
    QCOMPARE(int{MidiOf(f.studio).lists[again]->entries[6].defaultValue}, 127);
    QCOMPARE(int{MidiOf(f.studio).lists[again]->entries[8].defaultValue}, 255);
  }

  void AnUnchangedListIsNotSaved() {
    SetupFixture f;
    emit f.window->Grid()->editSoundListRequested(0);
    auto* editor = f.Open<ListEditorDialog>();
    editor->ChooseEntry(0);
    editor->entryDialog()->accept();  // stored as it was
    editor->reject();
    QVERIFY(f.script.dialogs.empty());
  }

  void ASetWithOnlyItsLowestRow() {
    SetupFixture f;
    const std::string kick = f.Path("kick.wav");
    WriteWav(kick);
    f.window->RunCommand(cmd::kNewPercussionSet);
    auto* d = f.Open<PercussionSetDialog>();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QString("New set"));
    QCOMPARE(d->list()->topLevelItemCount(), 25);

    // Row 0 is the bottom line of the list; a double click there asks for its sample.
    QTreeWidget* rows = d->list();
    QTreeWidgetItem* bottom = rows->topLevelItem(PercussionSetDialog::ListRowOf(0));
    f.script.ChooseFile(kick);
    SetupFixture::DoubleClick(rows, bottom);
    QCOMPARE(f.script.dialogs.size(), size_t{1});
    QCOMPARE(f.script.dialogs.back().kind, kDialogSetSample);
    QCOMPARE(bottom->text(1), QString::fromStdString(kick));
    f.script.ChooseFile(kick);
    d->ChooseSample(3);
    rows->setCurrentItem(rows->topLevelItem(PercussionSetDialog::ListRowOf(3)));
    QTest::mouseClick(d->clearButton(), Qt::LeftButton);
    QVERIFY(d->rows()[3].empty());
    f.Shot(d, "percussion-set.png");

    const std::string setPath = f.Path("one.set");
    f.script.ChooseFile(setPath);
    d->reject();
    QTRY_VERIFY(!f.Open<PercussionSetDialog>());
    QCOMPARE(f.script.dialogs.back().kind, kDialogPercussionSet);
    QCOMPARE(ReadText(setPath), kick + std::string(25, '\n'));
    PercussionSetRows read;
    QVERIFY(ReadPercussionSetFile(setPath, read));
    QCOMPARE(read[0], kick);
    for (int r = 1; r < kSetRows; ++r) QVERIFY(read[r].empty());

    // A track's set: read back with its sample checked, saved under a new name, the track
    // pointed at it in one undo step.
    Song& song = f.studio.song;
    ChangeTrackKind(f.studio, 2, kTypeAudioFile);
    QVERIFY(SetTrackFileName(f.studio, 2, setPath));
    song.track(2).type = kTypeAudioFile;
    song.track(2).isSet = 1;
    ClearUndo(f.studio);
    emit f.window->Grid()->editPercussionSetRequested(2);
    d = f.Open<PercussionSetDialog>();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Track 3 set"));
    QCOMPARE(d->rows()[0], kick);
    QVERIFY(f.script.messages.empty());  // the sample opened
    f.script.ChooseFile(kick);
    d->ChooseSample(24);
    const std::string two = f.Path("two.set");
    f.script.ChooseFile(two);
    d->reject();
    QCOMPARE(f.script.dialogs.back().track, 2);
    QCOMPARE(f.script.dialogs.back().initialFile, setPath);
    QCOMPARE(std::string(song.track(2).fileName), two);
    QVERIFY(song.modified);
    QVERIFY(ReadPercussionSetFile(two, read));
    QCOMPARE(read[24], kick);
    f.window->RunCommand(cmd::kUndo);
    QCOMPARE(std::string(song.track(2).fileName), setPath);
  }
};

QTEST_MAIN(MidiSetupTest)
#include "midi_setup_test.moc"
