// The shell's parts on their own: command lines, instance messages, dialog kinds, recent lists,
// the desktop registration and the message box mapping.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/file_dialogs.h"
#include "app/instance_link.h"
#include "app/qt_clipboard.h"
#include "app/qt_user.h"
#include "app/shell_registration.h"
#include "app_fixture.h"
#include "platform/scripted_user.h"
#include "song/config.h"
#include "song/studio.h"

using namespace kv;

namespace {

// Returns the whole file as one string. If the file cannot be opened, nothing is inserted, so the
// result is empty and the find() checks that follow fail rather than crash.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Each private slot is one Qt Test function, run by QTEST_MAIN in declaration order. A slot ending
// in _data fills a table of rows, and the slot of the same name without _data runs once for each
// row.
class ShellPartsTest : public QObject {
  Q_OBJECT

 private slots:
  void CommandLineForms_data();
  void CommandLineForms();
  void InstanceMessagesRoundTrip();
  void MalformedInstanceMessagesAreRefused_data();
  void MalformedInstanceMessagesAreRefused();
  void LinkDeliversBetweenTwoInstances();
  void DialogKindsHaveTheirTitlesFiltersAndFolders();
  void ChosenFolderIsRememberedPerKind();
  void RecentSongsMoveToTheTop();
  void RecentSongMenuTextDropsTheExtension();
  void RecentFoldersKeepEightNewestFirst();
  void RegistrationIsWrittenOnceWithTheWelcome();
  void RegistrationForAnotherProgramIsRewrittenQuietlyOnceSongsWereOpened();
  void InstalledProgramWritesNoUserRegistration();
  void MessageBoxMapping();
  void ClipboardKeepsTracksUnderPrivateType();
};

// Rows for the start command line. A leading '*' (loop editor) or '-' (preview) counts as a mode
// only when the line ends in a space and eight hex digits, which become the parent id; upper-case
// digits are accepted, and the path itself may hold spaces. With no such suffix, or with a non-hex
// digit such as the Z, the whole line, mode sign included, is the path.
void ShellPartsTest::CommandLineForms_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("loopEditor");
  QTest::addColumn<bool>("preview");
  QTest::addColumn<uint>("parent");
  QTest::newRow("empty") << ""
                         << "" << false << false << 0u;
  QTest::newRow("song") << "/songs/a b.trk"
                        << "/songs/a b.trk" << false << false << 0u;
  QTest::newRow("loop editor") << "*/songs/loop.tkl 0001A2B4"
                               << "/songs/loop.tkl" << true << false << 0x0001A2B4u;
  QTest::newRow("preview") << "-/my songs/song.trk 7f00ab12"
                           << "/my songs/song.trk" << false << true << 0x7f00ab12u;
  QTest::newRow("no suffix is a path") << "-song.trk"
                                       << "-song.trk" << false << false << 0u;
  QTest::newRow("bad digit is a path") << "*loop.tkl 0001A2BZ"
                                       << "*loop.tkl 0001A2BZ" << false << false << 0u;
}

void ShellPartsTest::CommandLineForms() {
  QFETCH(QString, line);
  QFETCH(QString, path);
  QFETCH(bool, loopEditor);
  QFETCH(bool, preview);
  QFETCH(uint, parent);
  const StartArgs args = ParseCommandLine(line.toStdString());
  QCOMPARE(QString::fromStdString(args.path), path);
  QCOMPARE(args.isLoopEditor, loopEditor);
  QCOMPARE(args.isPreview, preview);
  QCOMPARE(args.parentId, parent);
  // This check runs on every row but does not depend on it. InstanceSuffix pads the id to eight
  // lower-case hex digits, so 0x1a2b4 gives 0001a2b4, the same form the rows parse.
  QCOMPARE(QString::fromStdString(InstanceSuffix(0x1a2b4)), QStringLiteral("0001a2b4"));
}

// Each kind from 0 to 4 is encoded and then decoded. The encoded line ends in a newline, which is
// removed before decoding, and the decoded message must match the original in every field.
void ShellPartsTest::InstanceMessagesRoundTrip() {
  for (int kind = 0; kind <= 4; ++kind) {
    // The all-ones id checks that a full 32-bit value survives the eight-digit hex field.
    InstanceMessage m{static_cast<InstanceMessageKind>(kind), 0x0badf00d, 0xffffffff, 40006};
    std::string line = EncodeInstanceMessage(m);
    QVERIFY(line.back() == '\n');
    line.pop_back();
    const auto back = DecodeInstanceMessage(line);
    QVERIFY(back.has_value());
    QVERIFY(*back == m);
  }
}

// Apart from the empty line and the trailing space, each row has the 28 characters of a valid line
// such as KV 1 0badf00d 0badf00d 00000, so only the content is wrong. The faults are a kind above
// 4, upper-case hex, a seven-digit id balanced by a six-digit last field, a sign, or unrelated
// text.
void ShellPartsTest::MalformedInstanceMessagesAreRefused_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("empty") << "";
  QTest::newRow("kind 5") << "KV 5 0badf00d 0badf00d 00000";
  QTest::newRow("upper hex") << "KV 1 0BADF00D 0badf00d 00000";
  QTest::newRow("short id") << "KV 1 badf00d 0badf00d 000000";
  QTest::newRow("sign") << "KV 4 0badf00d 0badf00d -0001";
  QTest::newRow("trailing") << "KV 1 0badf00d 0badf00d 00000 ";
  QTest::newRow("other") << "GET / HTTP/1.0 xxxxxxxxxxxxx";
}

void ShellPartsTest::MalformedInstanceMessagesAreRefused() {
  QFETCH(QString, line);
  QVERIFY(!DecodeInstanceMessage(line.toStdString()).has_value());
}

// Two links listen under their own ids in the same process. The child sends a child-started
// message to the parent's id, and the spy records the parent's received signal.
void ShellPartsTest::LinkDeliversBetweenTwoInstances() {
  InstanceLink parent, child;
  QVERIFY(parent.Listen(0x7e000001));
  QVERIFY(child.Listen(0x7e000002));
  QSignalSpy got(&parent, &InstanceLink::received);
  InstanceMessage m{InstanceMessageKind::kChildStarted, child.id(), child.id(), 0};
  QVERIFY(child.Send(parent.id(), m));
  // wait() returns false if the signal arrived before it started waiting, so a single emission
  // already recorded also passes here; the next line then requires exactly one.
  QVERIFY(got.wait(5000) || got.count() == 1);
  QCOMPARE(got.count(), 1);
  // The first emission's first argument is a QVariant holding the delivered message, which must
  // equal the one sent.
  QVERIFY(got.first().first().value<InstanceMessage>() == m);
  // Nobody listens under a closed id.
  parent.Close();
  // 0x7e000001 is the id the parent listened under, so once the parent has closed, Send reports
  // failure.
  QVERIFY(!child.Send(0x7e000001, m));
}

// Each row gives a request kind, a track and a save flag, followed by the expected title, filter,
// default extension, save flag and folder key. The title follows the kind, while the returned save
// flag equals the requested one in every row, so kind 51 without save still reads Save Song File.
// Tracks appear one-based in titles, so track 2 is Track 3. Kinds 53 and 62 change their title
// with the track: 53 with track 0 reads Record, and 62 with no track reads New Percussion set.
void ShellPartsTest::DialogKindsHaveTheirTitlesFiltersAndFolders() {
  ScriptedUser user;
  Studio studio(user);
  struct Case {
    int kind;
    int track;
    bool save;
    const char* title;
    const char* filter;
    const char* ext;
    bool saves;
    std::optional<FolderKey> key;
  };
  // A filter is a series of description and pattern fields, each ended by '|'.
  const char* songs = "Song files (*.trk)|*.trk|Loop Editor files (*.tkl)|*.tkl|";
  const Case cases[] = {
      {50, -1, false, "Open Song File", songs, "trk", false, FolderKey::kTracks},
      {51, -1, true, "Save Song File", songs, "trk", true, FolderKey::kTracks},
      {51, -1, false, "Save Song File", songs, "trk", false, FolderKey::kTracks},
      {52, 2, false, "Track 3 audio file", "Audio files (*.wav,*.set)|*.wav;*.set|", "wav", false,
       FolderKey::kSamples},
      {53, -1, true, "Copy Bar to Sample File", "Sample files|*.wav|", "wav", true,
       FolderKey::kCopies},
      {53, 0, true, "Record Sample File", "Sample files|*.wav|", "wav", true, FolderKey::kCopies},
      {55, -1, true, "Save MIDI Data to File", "MIDI files (*.mid)|*.mid|", "mid", true,
       FolderKey::kMidi},
      {58, -1, false, "Import MIDI File", "MIDI files (*.mid)|*.mid|", "mid", false,
       FolderKey::kMidi},
      {61, -1, true, "Destination Song File", songs, "trk", true, FolderKey::kSongs},
      {62, -1, true, "New Percussion set", "Percussion sets|*.set|", "set", true,
       FolderKey::kPsets},
      {62, 4, true, "Track 5 Percussion set", "Percussion sets|*.set|", "set", true,
       FolderKey::kPsets},
      {65, 1, false, "Percussion set sample file", "Sample files|*.wav|", "wav", false,
       FolderKey::kSamples},
  };
  for (const Case& c : cases) {
    FileDialogRequest r;
    r.kind = c.kind;
    r.track = c.track;
    r.save = c.save;
    const FileDialogKind k = DescribeFileDialog(studio, r);
    QCOMPARE(QString::fromStdString(k.title), QString::fromUtf8(c.title));
    QCOMPARE(QString::fromStdString(k.filter), QString::fromUtf8(c.filter));
    QCOMPARE(QString::fromStdString(k.defaultExtension), QString::fromUtf8(c.ext));
    QCOMPARE(k.save, c.saves);
    QVERIFY(k.folderKey == c.key);
  }
  // The audio file title names the track's file in lower case; two bars make "Bars".
  std::snprintf(studio.song.track(2).fileName, 128, "%s", "/loops/Kick.WAV");
  FileDialogRequest audio;
  audio.kind = 52;
  audio.track = 2;
  QCOMPARE(DescribeFileDialog(studio, audio).title, std::string("Track 3 audio file - kick.wav"));
  studio.song.firstSelectedBar = 3;
  studio.song.lastSelectedBar = 4;
  FileDialogRequest copy;
  copy.kind = 53;
  QCOMPARE(DescribeFileDialog(studio, copy).title, std::string("Copy Bars to Sample File"));
  // The four '|'-ended fields of the song filter give two description-pattern pairs, and the
  // second pattern is *.tkl.
  const auto pairs = SplitFilter(songs);
  QCOMPARE(pairs.size(), size_t{2});
  QCOMPARE(QString::fromStdString(pairs[1].second), QStringLiteral("*.tkl"));
}

// The QtUser wraps the script and is the studio's user. The dialogs below are therefore answered
// by the script, while the chosen folder goes into the config installed in the temporary folder.
// Choosing a file stores its folder, meaning the path without the file name, under the folder key
// of the dialog's kind.
void ShellPartsTest::ChosenFolderIsRememberedPerKind() {
  QTemporaryDir dir;
  ScriptedUser script;
  QtUser user(&script);
  Studio studio(user);
  InstallConfig(studio, dir.filePath("k.ini").toStdString());
  user.Attach(&studio, nullptr);

  script.ChooseFile("/music/copies/out.wav");
  FileDialogRequest copy;
  copy.kind = kDialogSampleFile;
  std::string path;
  QVERIFY(studio.user.ShowFileDialog(copy, path));
  QCOMPARE(path, std::string("/music/copies/out.wav"));
  // The sample-file kind remembers /music/copies under kCopies, and also places it in slot 1 as
  // the newest recent folder.
  QCOMPARE(ReadFolder(ConfigOf(studio), FolderKey::kCopies), std::string("/music/copies"));
  QCOMPARE(ReadRecentFolder(ConfigOf(studio), 1), std::string("/music/copies"));

  // The next dialog of the kind starts there; a cancelled one changes nothing.
  script.ChooseFile("");
  // An empty scripted choice acts as a cancel, so ShowFileDialog returns false.
  QVERIFY(!studio.user.ShowFileDialog(copy, path));
  QCOMPARE(script.dialogs.size(), size_t{2});
  // No folder was stored before the first dialog, so its initial folder is empty.
  QCOMPARE(QString::fromStdString(script.dialogs[0].initialFolder), QString());
  QCOMPARE(QString::fromStdString(script.dialogs.back().initialFolder),
           QStringLiteral("/music/copies"));
  QCOMPARE(script.dialogs.back().kind, kDialogSampleFile);

  // Songs keep their own folder and do not enter the recent folders.
  script.ChooseFile("/music/songs/a.trk");
  FileDialogRequest open;
  open.kind = kDialogOpenSong;
  QVERIFY(studio.user.ShowFileDialog(open, path));
  QCOMPARE(ReadFolder(ConfigOf(studio), FolderKey::kTracks), std::string("/music/songs"));
  // Slot 2 is the one checked because slot 1 still holds /music/copies.
  QCOMPARE(ReadRecentFolder(ConfigOf(studio), 2), std::string());
}

void ShellPartsTest::RecentSongsMoveToTheTop() {
  QTemporaryDir dir;
  ScriptedUser user;
  Studio studio(user);
  InstallConfig(studio, dir.filePath("k.ini").toStdString());
  const Config& config = ConfigOf(studio);
  // Pushing 8 down to 1 leaves 1 as the newest, so the list reads 1 to 8 and is full at eight
  // entries.
  for (int i = 8; i >= 1; --i) PushRecentSong(config, "/s/" + std::to_string(i) + ".trk");
  QCOMPARE(RecentSongs(config).size(), size_t{8});
  // Pushing an entry that is already listed moves it to the front without a duplicate. Entries 1
  // and 2 each shift down one place, and the rest keep their positions.
  PushRecentSong(config, "/s/3.trk");
  const std::vector<std::string> want = {"/s/3.trk", "/s/1.trk", "/s/2.trk", "/s/4.trk",
                                         "/s/5.trk", "/s/6.trk", "/s/7.trk", "/s/8.trk"};
  QVERIFY(RecentSongs(config) == want);
  // A new one pushes the oldest out.
  PushRecentSong(config, "/s/9.trk");
  QCOMPARE(RecentSongs(config).front(), std::string("/s/9.trk"));
  // Once 9 goes in front, 8 drops off the end and 7 becomes the last entry.
  QCOMPARE(RecentSongs(config).back(), std::string("/s/7.trk"));
}

// The menu text is an & accelerator with the number, a space, and the path with only its last
// extension removed. The dot in /My.Songs stays, a name with no extension is kept whole, and
// my.song.trk loses only .trk.
void ShellPartsTest::RecentSongMenuTextDropsTheExtension() {
  QCOMPARE(RecentSongMenuText(1, "/My.Songs/a.trk"), std::string("&1 /My.Songs/a"));
  QCOMPARE(RecentSongMenuText(8, "/My.Songs/noext"), std::string("&8 /My.Songs/noext"));
  QCOMPARE(RecentSongMenuText(2, "/s/my.song.trk"), std::string("&2 /s/my.song"));
}

void ShellPartsTest::RecentFoldersKeepEightNewestFirst() {
  QTemporaryDir dir;
  ScriptedUser user;
  Studio studio(user);
  InstallConfig(studio, dir.filePath("k.ini").toStdString());
  const Config& config = ConfigOf(studio);
  AddRecentFolder(studio, FolderKey::kPsets);  // no folder yet: nothing happens
  QVERIFY(RecentFolders(config).empty());
  // Nine folders are stored and added one after another under kCopies. The list keeps the eight
  // newest, /c/9 down to /c/2, and /c/1 falls off.
  for (int i = 1; i <= 9; ++i) {
    WriteFolder(config, FolderKey::kCopies, "/c/" + std::to_string(i));
    AddRecentFolder(studio, FolderKey::kCopies);
  }
  QCOMPARE(RecentFolders(config).size(), size_t{8});
  QCOMPARE(RecentFolders(config).front(), std::string("/c/9"));
  WriteFolder(config, FolderKey::kCopies, "/c/5");
  // Adding /c/5 again moves it to the front without a duplicate, and the others keep their order
  // behind it.
  AddRecentFolder(studio, FolderKey::kCopies);
  const std::vector<std::string> want = {"/c/5", "/c/9", "/c/8", "/c/7",
                                         "/c/6", "/c/4", "/c/3", "/c/2"};
  QVERIFY(RecentFolders(config) == want);
}

void ShellPartsTest::RegistrationIsWrittenOnceWithTheWelcome() {
  QTemporaryDir dir;
  ScriptedUser user;
  Studio studio(user);
  InstallConfig(studio, dir.filePath("k.ini").toStdString());
  const ShellPaths paths{dir.filePath("apps/korvella.desktop").toStdString(),
                         dir.filePath("mime/packages/korvella.xml").toStdString(), false};
  // The program path holds a space and quotes, which the Exec line has to quote and escape.
  const std::string program = "/opt/kor \"vella\"/korvella";
  QVERIFY(!IsShellRegistered(paths, program));
  // The first check writes both files, returns true, shows the welcome once and stores 0 as the
  // show-welcome setting.
  QVERIFY(CheckShellRegistration(studio, paths, program));
  QCOMPARE(user.messages.size(), size_t{1});
  QCOMPARE(user.Last().title, std::string("Welcome"));
  QCOMPARE(user.Last().text, std::string(kWelcomeText));
  QVERIFY(user.Last().icon == Icon::Information);
  QCOMPARE(ReadShowWelcomeWindow(ConfigOf(studio)), std::string("0"));

  const std::string desktop = ReadAll(paths.desktopFile);
  // In the file, the path sits in double quotes and each inner quote becomes two backslashes
  // followed by a quote. %f passes one file to the program.
  QVERIFY(desktop.find("Exec=\"/opt/kor \\\\\"vella\\\\\"/korvella\" %f\n") != std::string::npos);
  QVERIFY(desktop.find("MimeType=application/x-korvella-song;application/x-korvella-percussion-"
                       "set;") != std::string::npos);
  const std::string mime = ReadAll(paths.mimeFile);
  QVERIFY(mime.find("<glob pattern=\"*.trk\"/>") != std::string::npos);
  QVERIFY(mime.find("<comment>Korvella Percussion Set</comment>") != std::string::npos);

  // In place for this program: nothing written, nothing shown.
  QVERIFY(IsShellRegistered(paths, program));
  QVERIFY(!CheckShellRegistration(studio, paths, program));
  QCOMPARE(user.messages.size(), size_t{1});
}

// A registration left by another program path, together with a recent song in slot 1, leads to a
// rewrite for the new path with no message shown.
void ShellPartsTest::RegistrationForAnotherProgramIsRewrittenQuietlyOnceSongsWereOpened() {
  QTemporaryDir dir;
  ScriptedUser user;
  Studio studio(user);
  InstallConfig(studio, dir.filePath("k.ini").toStdString());
  const ShellPaths paths{dir.filePath("a/korvella.desktop").toStdString(),
                         dir.filePath("m/korvella.xml").toStdString(), false};
  QVERIFY(WriteShellRegistration(paths, "/old/korvella"));
  WriteRecentSong(ConfigOf(studio), 1, "/s/a.trk");
  QVERIFY(CheckShellRegistration(studio, paths, "/new/korvella"));
  QVERIFY(IsShellRegistered(paths, "/new/korvella"));
  QVERIFY(user.messages.empty());
  // "1" asks for the welcome even so.
  WriteShowWelcomeWindow(ConfigOf(studio), "1");
  QVERIFY(CheckShellRegistration(studio, paths, "/third/korvella"));
  QCOMPARE(user.messages.size(), size_t{1});
}

void ShellPartsTest::InstalledProgramWritesNoUserRegistration() {
  QTemporaryDir dir;
  ScriptedUser user;
  Studio studio(user);
  InstallConfig(studio, dir.filePath("k.ini").toStdString());
  // <prefix>/bin/korvella with the entry and types its install put in <prefix>/share.
  const std::string prefix = dir.filePath("usr").toStdString();
  const ShellPaths installed{prefix + "/share/applications/korvella.desktop",
                             prefix + "/share/mime/packages/korvella.xml", false};
  // The install's entry names the program without a folder.
  QVERIFY(WriteShellRegistration(installed, "korvella"));
  const std::string program = prefix + "/bin/korvella";
  // The bin path next to that prefix's share files counts as installed, while a build-tree path in
  // the same temporary folder does not.
  QVERIFY(IsInstalledProgram(program));
  QVERIFY(!IsInstalledProgram(dir.filePath("build/src/app/korvella").toStdString()));

  const ShellPaths home{dir.filePath("home/applications/korvella.desktop").toStdString(),
                        dir.filePath("home/mime/packages/korvella.xml").toStdString(), false};
  // For the installed program, the check writes nothing into the user's folders and returns false.
  QVERIFY(!CheckShellRegistration(studio, home, program));
  QVERIFY(!QFileInfo::exists(QString::fromStdString(home.desktopFile)));
  QVERIFY(!QFileInfo::exists(QString::fromStdString(home.mimeFile)));
  // The first start still welcomes the user, once.
  QCOMPARE(user.messages.size(), size_t{1});
  QCOMPARE(user.Last().title, std::string("Welcome"));
  // A second check neither writes nor shows anything.
  QVERIFY(!CheckShellRegistration(studio, home, program));
  QCOMPARE(user.messages.size(), size_t{1});
}

// These functions map button sets to OR'ed QMessageBox standard buttons, icons to QMessageBox
// icons, and a pressed Qt button back to the program's answer constants. All of them are compared
// as ints.
void ShellPartsTest::MessageBoxMapping() {
  QCOMPARE(QtButtonsOf(Buttons::YesNoCancel),
           int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
  QCOMPARE(QtButtonsOf(Buttons::AbortRetryIgnore),
           int(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore));
  QCOMPARE(QtIconOf(Icon::Stop), int(QMessageBox::Critical));
  QCOMPARE(QtIconOf(Icon::Question), int(QMessageBox::Question));
  QCOMPARE(AnswerOfQtButton(QMessageBox::Yes), int(kAnswerYes));
  QCOMPARE(AnswerOfQtButton(QMessageBox::No), int(kAnswerNo));
  QCOMPARE(AnswerOfQtButton(QMessageBox::Retry), int(kAnswerRetry));
  QCOMPARE(AnswerOfQtButton(QMessageBox::Ignore), int(kAnswerIgnore));
  QCOMPARE(AnswerOfQtButton(QMessageBox::Abort), int(kAnswerAbort));

  // Silenced (a preview instance) shows nothing; a scripted answer comes back otherwise.
  ScriptedUser script;
  QtUser user(&script);
  int before = 0;
  // beforeMessage runs before each message that is shown. It counts one for the scripted question
  // and none for the silenced one.
  user.beforeMessage = [&before] { ++before; };
  script.Answer(kAnswerNo);
  QCOMPARE(user.ShowMessage("Save?", "Warning", Icon::Question, Buttons::YesNoCancel),
           int(kAnswerNo));
  QCOMPARE(before, 1);
  user.SetSilenced(true);
  // When silenced, ShowMessage returns kAnswerSuppressed without asking the script, which still
  // holds only the first message.
  QCOMPARE(user.ShowMessage("x", "y"), int(kAnswerSuppressed));
  QCOMPARE(script.messages.size(), size_t{1});

  // A real box: Enter presses the default button asked for, or the first one of the set.
  struct Case {
    Buttons buttons;
    int defaultAnswer;
    int expected;
  };
  // Each case shows a real box and presses Return. A default of 0 for YesNo falls to the first
  // button of the set, and so does a default the set lacks, such as No for OkCancel.
  for (const Case c :
       {Case{Buttons::YesNo, kAnswerNo, kAnswerNo}, Case{Buttons::YesNo, 0, kAnswerYes},
        Case{Buttons::OkCancel, kAnswerNo, kAnswerOk},
        Case{Buttons::YesNoCancel, kAnswerCancel, kAnswerCancel}}) {
    QtUser real;
    // The zero-time timer fires once an event loop runs, which here is the box's own loop while
    // ShowMessage waits. QTRY_VERIFY polls until the active modal widget is a QMessageBox, and
    // only then is Return sent to it.
    QTimer::singleShot(0, [] {
      QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
      QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    });
    QCOMPARE(
        real.ShowMessage("Remove Track ?", "Korvella", Icon::Question, c.buttons, c.defaultAnswer),
        c.expected);
  }
}

// ClipboardMimeType lower-cases the format name, turns its space into a hyphen and places it under
// application/x-. The bytes, including zero and 255, come back unchanged from Get, and after
// Empty, Get reports nothing.
void ShellPartsTest::ClipboardKeepsTracksUnderPrivateType() {
  QCOMPARE(ClipboardMimeType("Korvella Channels"), std::string("application/x-korvella-channels"));
  QtSystemClipboard clipboard(TestClipboardStash());
  clipboard.Put("Korvella Channels", {1, 2, 3, 0, 255});
  std::vector<uint8_t> bytes;
  QVERIFY(clipboard.Get("Korvella Channels", bytes));
  QVERIFY((bytes == std::vector<uint8_t>{1, 2, 3, 0, 255}));
  QVERIFY(clipboard.Holds("Korvella Channels"));
  clipboard.Empty();
  QVERIFY(!clipboard.Get("Korvella Channels", bytes));
}

// QTEST_MAIN creates the QApplication that the real message boxes need. The moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ShellPartsTest)
#include "shell_parts_test.moc"
