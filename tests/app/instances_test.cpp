// Instances talking over their local sockets: a real preview instance started by the main
// window, and the message rules checked against a stand-in child.
#include <QSignalSpy>
#include <QtTest>

#include "app/command_ids.h"
#include "app_fixture.h"

using namespace kv;

namespace {

InstanceMessage Message(InstanceMessageKind kind, uint32_t sender, uint32_t origin,
                        int command = 0) {
  InstanceMessage m;
  m.kind = kind;
  m.sender = sender;
  m.origin = origin;
  m.command = command;
  return m;
}

}  // namespace

class InstancesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void PreviewInstancePlaysAndExitsWhenAsked();
  void PreviewInstanceStopsWhenTheStarterPlays();
  void MessagesFromAChild();
  void ChildAsksItsStarterToStop();

 private:
  QTemporaryDir dir_;
};

void InstancesTest::initTestCase() {
  // The started instances keep their settings here, not in the user's configuration.
  qputenv("KORVELLA_CONFIG", dir_.filePath("child.ini").toUtf8());
  qputenv("XDG_DATA_HOME", dir_.filePath("share").toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

void InstancesTest::PreviewInstancePlaysAndExitsWhenAsked() {
  AppFixture f;
  MainWindow& w = *f.window;
  w.LaunchPreview(KORVELLA_DEMO_SONG);
  QTRY_VERIFY_WITH_TIMEOUT(w.Shell().childId != 0, 20000);
  const uint32_t child = w.Shell().childId;
  QVERIFY(child != w.Link().id());
  // Closing the song dialog (an empty path) asks the preview to exit; it says so when it goes.
  w.LaunchPreview({});
  QTRY_COMPARE_WITH_TIMEOUT(w.Shell().childId, 0u, 20000);
  // Its socket is gone with it.
  QTRY_VERIFY_WITH_TIMEOUT(!w.Link().Send(child, Message(InstanceMessageKind::kChildEnded,
                                                         w.Link().id(), w.Link().id())),
                           10000);
}

void InstancesTest::PreviewInstanceStopsWhenTheStarterPlays() {
  AppFixture f;
  MainWindow& w = *f.window;
  f.script.ChooseFile(KORVELLA_DEMO_SONG);
  w.RunCommand(cmd::kOpen);
  w.LaunchPreview(KORVELLA_DEMO_SONG);
  QTRY_VERIFY_WITH_TIMEOUT(w.Shell().childId != 0, 20000);
  // Only one instance plays: the preview stops, and a stopped preview exits.
  QCOMPARE(w.StartSongPlayback(), 1);
  QTRY_COMPARE_WITH_TIMEOUT(w.Shell().childId, 0u, 20000);
  QVERIFY(IsPlaying(f.studio));
  w.StopSongPlayback();
}

void InstancesTest::MessagesFromAChild() {
  AppFixture f;
  MainWindow& w = *f.window;
  InstanceLink child;
  QVERIFY(child.Listen(0x7e100001));
  QSignalSpy toChild(&child, &InstanceLink::received);
  const uint32_t parent = w.Link().id();

  f.script.ChooseFile(KORVELLA_DEMO_SONG);
  w.RunCommand(cmd::kOpen);
  QVERIFY(child.Send(parent, Message(InstanceMessageKind::kChildStarted, child.id(), child.id())));
  QTRY_COMPARE(w.Shell().childId, child.id());

  // Playing here tells the child to stop, naming this instance as where it started.
  QCOMPARE(w.StartSongPlayback(), 1);
  QTRY_COMPARE(toChild.count(), 1);
  const auto stop = toChild.takeFirst().first().value<InstanceMessage>();
  QVERIFY(stop.kind == InstanceMessageKind::kStopPlaying);
  QCOMPARE(stop.origin, parent);

  // The request coming back round does not stop the instance it started from.
  QVERIFY(child.Send(parent, Message(InstanceMessageKind::kStopPlaying, child.id(), parent)));
  QTest::qWait(200);
  QVERIFY(IsPlaying(f.studio));
  // A child's own request does, and is not sent back to it.
  QVERIFY(child.Send(parent, Message(InstanceMessageKind::kStopPlaying, child.id(), child.id())));
  QTRY_VERIFY(!IsPlaying(f.studio));
  QTest::qWait(100);
  QCOMPARE(toChild.count(), 0);

  // Only the starter may ask for a command; an instance that is not the child is not heard.
  QVERIFY(child.Send(parent,
                     Message(InstanceMessageKind::kCommand, child.id(), child.id(), cmd::kExit)));
  QVERIFY(child.Send(parent, Message(InstanceMessageKind::kChildEnded, 0x7e1000ff, 0x7e1000ff)));
  QTest::qWait(200);
  QVERIFY(!w.Shell().exited);
  QCOMPARE(w.Shell().childId, child.id());

  // New asks the child to exit; the child's goodbye clears it.
  w.RunCommand(cmd::kNew);
  QTRY_COMPARE(toChild.count(), 1);
  const auto exit = toChild.takeFirst().first().value<InstanceMessage>();
  QVERIFY(exit.kind == InstanceMessageKind::kCommand);
  QCOMPARE(exit.command, cmd::kExit);
  QVERIFY(child.Send(parent, Message(InstanceMessageKind::kChildEnded, child.id(), child.id())));
  QTRY_COMPARE(w.Shell().childId, 0u);
}

void InstancesTest::ChildAsksItsStarterToStop() {
  // A loop editor instance: playing tells its starter to stop; exiting says goodbye.
  InstanceLink starter;
  QVERIFY(starter.Listen(0x7e200001));
  QSignalSpy toStarter(&starter, &InstanceLink::received);
  StartArgs args;
  args.isLoopEditor = true;
  args.path = KORVELLA_DEMO_SONG;
  args.parentId = starter.id();
  AppFixture f(args);
  MainWindow& w = *f.window;
  w.Start();
  QTRY_COMPARE(toStarter.count(), 1);
  QVERIFY(toStarter.takeFirst().first().value<InstanceMessage>().kind ==
          InstanceMessageKind::kChildStarted);
  QCOMPARE(w.StartSongPlayback(), 1);
  QTRY_COMPARE(toStarter.count(), 1);
  QVERIFY(toStarter.takeFirst().first().value<InstanceMessage>().kind ==
          InstanceMessageKind::kStopPlaying);
  // The starter's Exit request ends it (no save question in a loop editor).
  QSignalSpy exited(&w, &MainWindow::exited);
  QVERIFY(starter.Send(w.Link().id(), Message(InstanceMessageKind::kCommand, starter.id(),
                                              starter.id(), cmd::kExit)));
  QTRY_COMPARE(exited.count(), 1);
  QTRY_COMPARE(toStarter.count(), 1);
  QVERIFY(toStarter.takeFirst().first().value<InstanceMessage>().kind ==
          InstanceMessageKind::kChildEnded);
}

QTEST_MAIN(InstancesTest)
#include "instances_test.moc"
