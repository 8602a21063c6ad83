// The studio's entry point: the command line, the application, the studio and its window.
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/qt_user.h"
#include "song/config.h"
#include "song/studio.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvella"));
  QApplication::setQuitOnLastWindowClosed(false);

  // The command line is read as one string, as the instances that start others write it.
  QStringList words = QApplication::arguments();
  words.removeFirst();
  kv::ShellOptions options;
  options.args = kv::ParseCommandLine(words.join(' ').toStdString());
  // Recent songs and other instances need the whole path, not one relative to here.
  if (!options.args.path.empty())
    options.args.path =
        QFileInfo(QString::fromStdString(options.args.path)).absoluteFilePath().toStdString();

  kv::QtUser user;
  kv::Studio studio(user);
  kv::InstallConfig(studio);
  kv::MainWindow window(studio, &user, options);
  window.Hooks().openDocument = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  int code = 0;
  QObject::connect(&window, &kv::MainWindow::exited, &app, [&code](int c) {
    code = c;
    QApplication::exit(c);
  });
  window.Start();
  app.exec();
  return code;
}
