/*
 * Refills a file combo with the folder's files of one extension and the no-file item. It then
 * chooses the current name, matched ignoring case, or inserts that name on top when no item
 * matches it.
 */
#include "app/midi_setup/file_combo.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "midi/list_editing.h"

namespace kv {

void FillFileCombo(QComboBox* combo, const std::string& folder, const char* extension,
                   const std::string& current) {
  // Signals are blocked so the refill fires no selection-change handlers.
  const QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& name : ListFilesIn(folder, extension))
    combo->addItem(QString::fromStdString(name));
  combo->addItem(kNoListFile);
  const QString shown = QString::fromStdString(current);
  int at = combo->findText(shown, Qt::MatchFixedString);
  if (at < 0) {
    combo->insertItem(0, shown);
    at = 0;
  }
  combo->setCurrentIndex(at);
}

}  // namespace kv
