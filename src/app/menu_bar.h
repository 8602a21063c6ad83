#pragma once
// The main window's menu bar: every menu, item text (with its shortcut after a tab), command
// number and initial greying. Items are QActions whose data is the command number; the
// shortcut text is shown only, the keys themselves are decoded by the window.
#include <QString>
#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace kv {

struct MainMenus {
  QMenu* file = nullptr;
  QMenu* edit = nullptr;
  QMenu* midi = nullptr;
  QMenu* audio = nullptr;
  QMenu* settings = nullptr;
  QMenu* utilities = nullptr;
  QMenu* help = nullptr;
  QMenu* midiOut = nullptr;
  QMenu* midiIn = nullptr;
  QMenu* audioOut = nullptr;
  QMenu* audioIn = nullptr;
  std::map<int, QAction*> actions;  // by command number (the first item of a number)
};

// Builds the menus into `bar`; every item's triggered signal is left to the caller.
MainMenus BuildMainMenus(QMenuBar* bar);

// Replaces a device submenu's items with one per name (ids first, first+1, ...), or with one
// greyed "None Available" when there is none; the item of `checked` is checked.
void FillDeviceMenu(QMenu* menu, int first, const QStringList& names, int checked,
                    std::map<int, QAction*>& actions);

}  // namespace kv
