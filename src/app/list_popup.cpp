/*
 * Builds the titles of the list popup and runs the popup itself: a framed title label above a
 * list. Open sets the kind and track, fills the rows through SetRows, sizes the frame to its
 * content, keeps it inside the parent and gives the list focus. Clicking or activating a row emits
 * chosen with that row's stored value and the kind and track of the last Open; the popup stays
 * open, so closing it is left to Close or Escape, which emit closed.
 */
#include "app/list_popup.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/grid_theme.h"

// `track` counts from 0 and is shown counting from 1; kListTrackKind and any unlisted kind fall to
// the plain "Track n".
QString ListPopupTitle(int kind, int track) {
  const int n = track + 1;
  switch (kind) {
    case kListProgram:
      return QString("Track %1 Sound").arg(n);
    case kListMidiEffect:
    case kListAudioEffect:
      return QString("Track %1 Effect").arg(n);
    case kListCutoff:
      return QString("Track %1 Cutoff").arg(n);
    case kListPlayMode:
      return QString("Track %1 Play Mode").arg(n);
    case kListMidiChannel:
      return QString("Track %1 Midi").arg(n);
    case kListDelay:
      return QString("Track %1 Delay").arg(n);
    case kListOutputDevices:
      return QStringLiteral("Audio Output Devices");
    default:
      return QString("Track %1").arg(n);
  }
}

// Starts hidden; either a click or an activation of a row ends in OnItem.
ListPopup::ListPopup(QWidget* parent) : QFrame(parent) {
  setObjectName("KVLISTPOPUP");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setStyleSheet(grid_theme::kPopupStyle);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  title_ = new QLabel(this);
  title_->setObjectName("title");
  list_ = new QListWidget(this);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(title_);
  layout->addWidget(list_);
  connect(list_, &QListWidget::itemClicked, this, &ListPopup::OnItem);
  connect(list_, &QListWidget::itemActivated, this, &ListPopup::OnItem);
  hide();
}

void ListPopup::Open(int kind, int track, const std::vector<kv::ListRow>& rows, QPoint at) {
  kind_ = kind;
  track_ = track;
  title_->setText(ListPopupTitle(kind, track));
  SetRows(rows);
  // An empty list has no row 0 to measure, so the height falls back to 18 pixels.
  const int rowHeight = std::max(list_->sizeHintForRow(0), 18);
  // Between 1 and 16 rows are shown; longer lists scroll. Example: 20 rows of 18 pixels show 16, a
  // list area of 288 pixels.
  const int visible = std::clamp(static_cast<int>(rows.size()), 1, 16);
  int width = std::max(title_->sizeHint().width(), list_->sizeHintForColumn(0)) + 28;
  // The width stays between 170 and 360 pixels whatever the longest row is.
  width = std::clamp(width, 170, 360);
  const int height = title_->sizeHint().height() + visible * rowHeight + 6;
  resize(width, height);
  QWidget* p = parentWidget();
  // Keeps the popup inside the parent; when the popup is wider than the parent it is pinned at 0.
  // Example: parent 300 wide, popup 200, asked x 250, placed at 100.
  int x = std::clamp(at.x(), 0, std::max(0, p->width() - width));
  int y = std::clamp(at.y(), 0, std::max(0, p->height() - height));
  move(x, y);
  show();
  raise();
  list_->setFocus();
}

// Each row's value rides in Qt::UserRole for OnItem to report; marked rows are shown bold in the
// accent colour, and the first marked row becomes current. With no marked row no row is made
// current.
void ListPopup::SetRows(const std::vector<kv::ListRow>& rows) {
  list_->clear();
  int current = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Tabs separate the columns of a row ("1/8 bar\tPattern").
    QString text = QString::fromStdString(rows[i].text).replace('\t', QStringLiteral("   "));
    auto* item = new QListWidgetItem(text, list_);
    item->setData(Qt::UserRole, rows[i].value);
    if (rows[i].marked) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
      item->setForeground(grid_theme::Accent());
      if (current < 0) current = static_cast<int>(i);
    }
  }
  if (current >= 0) list_->setCurrentRow(current);
}

// Emits closed only on the change from shown to hidden, so a second Close is silent.
void ListPopup::Close() {
  if (!isVisible()) return;
  hide();
  emit closed();
}

QString ListPopup::title() const {
  return title_->text();
}

void ListPopup::ChooseRow(int row) {
  // A row out of range gives no item and nothing is emitted.
  if (QListWidgetItem* item = list_->item(row)) OnItem(item);
}

void ListPopup::OnItem(QListWidgetItem* item) {
  if (!item) return;
  emit chosen(kind_, track_, item->data(Qt::UserRole).toInt());
}

// Escape closes the popup; every other key takes the frame's usual handling.
void ListPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  QFrame::keyPressEvent(event);
}
