/*
 * Implements the studio's user seam with Qt widgets: message boxes, Qt's own file dialog with
 * recent-folder sidebar and previews, and a window-modal progress dialog. When a script seam is
 * given, messages, progress and the bare file choice go to it, while the studio's preparation and
 * remembering of file dialogs still run. Attach must supply the studio before the Qt file dialog
 * can run: without a studio, ShowFileDialog only asks the script, or returns false. The free
 * functions translate between the seam's button, icon and answer codes and QMessageBox's values.
 */
#include "app/qt_user.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "song/config.h"
#include "song/studio.h"

namespace kv {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// "Audio files (*.wav,*.set)" with "*.wav;*.set" becomes "Audio files (*.wav *.set)": Qt reads
// the patterns from the parentheses.
QStringList NameFilters(const std::string& filter) {
  QStringList filters;
  for (const auto& [description, patterns] : SplitFilter(filter)) {
    QString name = Q(description);
    // Any pattern text already in parentheses in the description is dropped and rebuilt from the
    // patterns part.
    const int paren = name.indexOf('(');
    if (paren >= 0) name = name.left(paren);
    name = name.trimmed();
    QString list = Q(patterns);
    list.replace(';', ' ');
    filters << QStringLiteral("%1 (%2)").arg(name, list);
  }
  return filters;
}

}  // namespace

// A value outside the switch falls back to a plain OK button.
int QtButtonsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return QMessageBox::Ok;
    case Buttons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

int QtIconOf(Icon icon) {
  switch (icon) {
    case Icon::None:
      return QMessageBox::NoIcon;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Stop:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

namespace {

// Each message box button and the answer it gives.
struct ButtonAnswer {
  int button;
  int answer;
};
// Read in both directions, so each button pairs with exactly one answer.
constexpr ButtonAnswer kButtonAnswers[] = {
    {QMessageBox::Ok, kAnswerOk},         {QMessageBox::Cancel, kAnswerCancel},
    {QMessageBox::Abort, kAnswerAbort},   {QMessageBox::Retry, kAnswerRetry},
    {QMessageBox::Ignore, kAnswerIgnore}, {QMessageBox::Yes, kAnswerYes},
    {QMessageBox::No, kAnswerNo},
};

}  // namespace

// A button missing from the table, such as NoButton, reads as Cancel.
int AnswerOfQtButton(int standardButton) {
  for (const ButtonAnswer& b : kButtonAnswers)
    if (b.button == standardButton) return b.answer;
  return kAnswerCancel;
}

int QtButtonOfAnswer(int answer) {
  for (const ButtonAnswer& b : kButtonAnswers)
    if (b.answer == answer) return b.button;
  return QMessageBox::NoButton;
}

QtUser::QtUser(UserSeam* script) : script_(script) {}

QtUser::~QtUser() = default;

void QtUser::Attach(Studio* studio, QWidget* window) {
  studio_ = studio;
  window_ = window;
}

// beforeMessage runs even when a script answers. A default answer with no matching button maps to
// NoButton.
int QtUser::DoShowMessage(const std::string& text, const std::string& title, Icon icon,
                          Buttons buttons, int defaultAnswer) {
  if (beforeMessage) beforeMessage();
  if (script_) return script_->ShowMessage(text, title, icon, buttons, defaultAnswer);
  QMessageBox box(static_cast<QMessageBox::Icon>(QtIconOf(icon)), Q(title), Q(text),
                  static_cast<QMessageBox::StandardButtons>(QtButtonsOf(buttons)), window_);
  box.setDefaultButton(static_cast<QMessageBox::StandardButton>(QtButtonOfAnswer(defaultAnswer)));
  const int pressed = box.exec();
  // Closing a box that has no Cancel button picks its escape button; a plain OK box says OK.
  if (buttons == Buttons::Ok) return kAnswerOk;
  return AnswerOfQtButton(pressed);
}

// The steps run in order: describe the kind, let the studio prepare the request, ask the script or
// the dialog, then run afterFileDialog even on cancel. The chosen file is remembered and returned
// only on success, and an empty choice counts as a cancel.
bool QtUser::ShowFileDialog(const FileDialogRequest& request, std::string& path) {
  if (!studio_) return script_ ? script_->ShowFileDialog(request, path) : false;
  const FileDialogKind kind = DescribeFileDialog(*studio_, request);
  FileDialogRequest prepared = request;
  PrepareFileDialog(*studio_, kind, prepared);
  std::string chosen;
  const bool ok =
      script_ ? script_->ShowFileDialog(prepared, chosen) : RunDialog(kind, prepared, chosen);
  if (afterFileDialog) afterFileDialog(prepared);
  if (!ok || chosen.empty()) return false;
  RememberChosenFile(*studio_, kind, chosen);
  path = chosen;
  return true;
}

bool QtUser::RunDialog(const FileDialogKind& kind, const FileDialogRequest& request,
                       std::string& path) {
  // An absolute initial file is used as it stands; a relative one joins the folder, so folder
  // "/music" and file "a.wav" start at "/music/a.wav". With no folder, the file path is used as
  // given.
  QString start = Q(request.initialFolder);
  if (!request.initialFile.empty()) {
    const QFileInfo file(Q(request.initialFile));
    if (file.isAbsolute() || start.isEmpty())
      start = file.filePath();
    else
      start = start + '/' + file.fileName();
  }
  QFileDialog dialog(window_, Q(kind.title), start);
  // Qt's own dialog: the one whose highlighted file can be previewed and which takes a Play
  // button, the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(kind.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(kind.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(NameFilters(kind.filter));
  if (!kind.defaultExtension.empty()) dialog.setDefaultSuffix(Q(kind.defaultExtension));

  // The home folder comes first, followed by the studio's recent folders.
  QList<QUrl> sidebar;
  sidebar << QUrl::fromLocalFile(QDir::homePath());
  for (const std::string& folder : RecentFolders(ConfigOf(*studio_)))
    sidebar << QUrl::fromLocalFile(Q(folder));
  dialog.setSidebarUrls(sidebar);

  if (kind.samplePreview && fileHighlighted) {
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                     [this, request](const QString& file) {
                       if (fileHighlighted) fileHighlighted(request, file.toStdString());
                     });
  }
  if (kind.songPreview && playSong) {
    // When the layout is not a QGridLayout, the button is created but never placed.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    auto* play = new QPushButton(QObject::tr("&Play"), &dialog);
    play->setAutoDefault(false);
    if (grid) grid->addWidget(play, grid->rowCount(), 0);
    QObject::connect(play, &QPushButton::clicked, &dialog, [this, &dialog] {
      const QStringList files = dialog.selectedFiles();
      // Play only acts on a selected existing file, never on a folder.
      if (!files.isEmpty() && QFileInfo(files.first()).isFile() && playSong)
        playSong(files.first().toStdString());
    });
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  path = files.first().toStdString();
  return true;
}

void QtUser::BeginProgress(const std::string& title) {
  if (script_) return script_->BeginProgress(title);
  // Already showing: a new step of the same work keeps the dialog and its Cancel.
  if (progress_) return progress_->setLabelText(Q(title));
  // The 0 to 100 range matches SetProgress's clamp; the dialog appears only when work lasts past
  // 300 ms.
  progress_ = std::make_unique<QProgressDialog>(Q(title), QObject::tr("Cancel"), 0, 100, window_);
  progress_->setWindowTitle(studio_ ? Q(studio_->appTitle) : QStringLiteral("Korvella"));
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(300);
  progress_->setValue(0);
}

void QtUser::SetProgress(int percent) {
  if (script_) return script_->SetProgress(percent);
  if (progress_) progress_->setValue(std::clamp(percent, 0, 100));
}

void QtUser::EndProgress() {
  if (script_) return script_->EndProgress();
  // Destroying the dialog means the next BeginProgress starts a fresh one with its cancel state
  // cleared.
  progress_.reset();
}

void QtUser::PumpMessages() {
  // Qt events are still processed when a script is attached, so the real windows keep repainting.
  if (script_) script_->PumpMessages();
  QCoreApplication::processEvents();
}

bool QtUser::CancelRequested() {
  if (script_) return script_->CancelRequested();
  // Without a dialog nothing can be cancelled.
  return progress_ && progress_->wasCanceled();
}

}  // namespace kv
