/*
 * Builds the menu bar from tables of Entry values. AddMenu turns each entry into a separator, a
 * one-level submenu or an item via AddItem, and records every action in a map by command number.
 * The submenus a caller needs later are handed back through a map keyed by the text pointer.
 * Device submenus begin with a greyed placeholder and are rebuilt by FillDeviceMenu, which removes
 * the old actions from the map before adding checkable ones. A proxy style with a bar separator
 * sets the last menu apart.
 */
#include "app/menu_bar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <string>
#include <vector>

#include "app/command_ids.h"

namespace kv {

namespace {

// One entry of a menu: an item (id > 0), a separator (no text) or a submenu (sub not empty).
struct Entry {
  // AddMenu tests this pointer first, so an entry without text is a separator even if it has an id
  // or a submenu.
  const char* text = nullptr;
  // Headers and separators keep 0. An item stores its id as the action's data, from which the
  // command is read back.
  int id = 0;
  bool greyed = false;
  // Only one level is built: the entries of a submenu become plain items, and any submenu nested
  // inside them is ignored.
  std::vector<Entry> sub = {};
};

const Entry kSeparator{};

// "Automatic (One per Core)", then the counts.
std::vector<Entry> RenderThreadItems() {
  // The static vector keeps the strings alive for the whole program, so the c_str() pointers
  // placed in the entries never dangle. Choice 0 is shown as the automatic setting.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (int n : cmd::kRenderThreadChoices)
      t.push_back(n == 0 ? "Automatic (One per Core)" : std::to_string(n));
    return t;
  }();
  std::vector<Entry> items;
  // texts is indexed by i, so kRenderThreadItems must not exceed the number of
  // kRenderThreadChoices.
  for (int i = 0; i < cmd::kRenderThreadItems; ++i)
    items.push_back({texts[i].c_str(), cmd::kRenderThreadsFirst + i});
  return items;
}

QAction* AddItem(QMenu* menu, const Entry& e, std::map<int, QAction*>& actions) {
  QAction* action = menu->addAction(QString::fromUtf8(e.text));
  action->setData(e.id);
  action->setEnabled(!e.greyed);
  // emplace keeps an existing entry, so when two actions share an id the first one stays in the
  // map.
  actions.emplace(e.id, action);
  return action;
}

QMenu* AddMenu(QMenuBar* bar, const char* title, const std::vector<Entry>& entries,
               std::map<int, QAction*>& actions, std::map<const char*, QMenu*>* subs = nullptr) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(title));
  for (const Entry& e : entries) {
    if (!e.text) {
      menu->addSeparator();
    } else if (!e.sub.empty()) {
      QMenu* sub = menu->addMenu(QString::fromUtf8(e.text));
      for (const Entry& s : e.sub) AddItem(sub, s, actions);
      // Only entries with a submenu are recorded, and only when the caller asked for them.
      if (subs) (*subs)[e.text] = sub;
    } else {
      AddItem(menu, e, actions);
    }
  }
  return menu;
}

// Lays the menus after a separator of the bar out at its right edge, where "&Help" belongs.
class RightMenusStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // With this hint on, the separator added to the bar before Help takes effect. Every other hint
    // is left to the wrapped style.
    if (hint == SH_DrawMenuBarSeparator) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

// Menus appear left to right in call order. The style must be set and the separator added before
// Help is built, so that only Help falls after it. Paste and Insert start greyed.
MainMenus BuildMainMenus(QMenuBar* bar) {
  using namespace cmd;
  MainMenus m;
  auto& a = m.actions;
  std::map<const char*, QMenu*> subs;

  m.file = AddMenu(bar, "&File",
                   {{"&New\tCtrl+N", kNew},
                    {"&Open...\tCtrl+O", kOpen},
                    {"&Save\tCtrl+S", kSave},
                    {"Save &As...", kSaveAs},
                    kSeparator,
                    {"Copy to &WAV File\tCtrl+W", kCopyToWav},
                    {"&Record Sample File", kRecordSample},
                    kSeparator,
                    {"E&xit", kExit},
                    kSeparator},
                   a);
  m.edit = AddMenu(bar, "&Edit",
                   {{"Undo\tCtrl+Z", kUndo},
                    kSeparator,
                    {"Cut\tCtrl+X", kCut},
                    {"Copy\tCtrl+C", kCopy},
                    {"Paste\tCtrl+V", kPaste, true},
                    {"Insert\tCtrl+I", kInsert, true},
                    {"Clear\tCtrl+K", kClear}},
                   a);
  // The same pointers serve both in the table and in the lookup that follows, which the
  // pointer-keyed map requires.
  const char* midiOut = "Midi &Output Device...";
  const char* midiIn = "Midi &Input Device...";
  m.midi = AddMenu(bar, "&Midi",
                   {{midiOut, 0, false, {{"None Available", kMidiOutFirst, true}}},
                    {"Transmit &Clock", kTransmitClock},
                    {"MTC...",
                     0,
                     false,
                     {{"None", kMtcFirst},
                      {"24 Frame", kMtcFirst + 1},
                      {"25 Frame", kMtcFirst + 2},
                      {"30 Frame non-drop", kMtcFirst + 3}}},
                    kSeparator,
                    {midiIn, 0, false, {{"None Available", kMidiInFirst, true}}},
                    {"&Use Midi Keyboard", kUseMidiKeyboard},
                    {"&Record Note Velocities", kRecordVelocities},
                    {"&Record Controllers", kRecordControllers}},
                   a, &subs);
  // operator[] on the map would yield null for a pointer that was never recorded.
  m.midiOut = subs[midiOut];
  m.midiIn = subs[midiIn];
  const char* audioOut = "Audio &Output Device...";
  const char* audioIn = "Audio &Input Device...";
  // Each frequency submenu uses consecutive ids from its first command, Default being +0 and 11025
  // Hz being +3.
  m.audio = AddMenu(bar, "&Audio",
                    {{"&Preview Samples", kPreviewSamples},
                     kSeparator,
                     {audioOut, 0, false, {{"None Available", kAudioOutFirst, true}}},
                     kSeparator,
                     {audioIn, 0, false, {{"None Available", kAudioInFirst, true}}},
                     {"&Audio Recording Frequency...",
                      0,
                      false,
                      {{"Default", kAudioRecFreqFirst},
                       {"44100 Hz", kAudioRecFreqFirst + 1},
                       {"22050 Hz", kAudioRecFreqFirst + 2},
                       {"11025 Hz", kAudioRecFreqFirst + 3}}},
                     {"&8 Bit Playback when Recording", kEightBitPlayback},
                     kSeparator,
                     {"Include MIDI in WAV Export", kIncludeMidiInExport},
                     {"Render &Threads...", 0, false, RenderThreadItems()},
                     kSeparator,
                     {"&Note Recording Frequency...",
                      0,
                      false,
                      {{"Default", kNoteRecFreqFirst},
                       {"44100 Hz", kNoteRecFreqFirst + 1},
                       {"22050 Hz", kNoteRecFreqFirst + 2},
                       {"11025 Hz", kNoteRecFreqFirst + 3}}},
                     {"Always use &DirectX for Note Recording", kDirectXRecording},
                     kSeparator,
                     {"Select &Wave Editor...", kSelectWaveEditor},
                     {"Use &Loop Editor", kUseLoopEditor}},
                    a, &subs);
  m.audioOut = subs[audioOut];
  m.audioIn = subs[audioIn];
  m.settings = AddMenu(bar, "&Settings",
                       {{"Show Track &Details\tCtrl+D", kShowTrackDetails},
                        {"Enable &AutoSequence mode", kAutoSequence},
                        {"&Play Position...",
                         0,
                         false,
                         {{"Bar : Beat", kPlayPosFirst},
                          {"Minutes : Seconds", kPlayPosFirst + 1},
                          {"None", kPlayPosFirst + 2}}},
                        {"Autosize &Pattern Windows", kAutosizePatterns},
                        {"&Cue on Song Start", kCueSong},
                        kSeparator,
                        {"Disable &Midi", kDisableMidi},
                        kSeparator,
                        {"Save &Default Settings", kSaveDefaultSettings}},
                       a);
  m.utilities = AddMenu(bar, "&Utilities",
                        {{"&Copy Song Files", kCopySongFiles},
                         {"&New Percussion set", kNewPercussionSet},
                         {"Convert &Set to multiple tracks", kConvertSet},
                         {"Tidy &Effect levels\tCtrl+E", kTidyEffectLevels},
                         {"Reduce &Track levels\tCtrl+T", kReduceTrackLevels},
                         {"&Randomise Pan Settings\tCtrl+R", kRandomisePan},
                         kSeparator,
                         {"&Volume Settings", kVolumeSettings},
                         {"&Pan Settings", kPanSettings},
                         kSeparator,
                         {"&Import MIDI File", kImportMidi},
                         {"Copy to &MIDI File\tCtrl+M", kCopyToMidi},
                         kSeparator,
                         {"&Level Detect", kLevelDetect}},
                        a);
  // The bar keeps a weak reference to its style: the style may go with the bar's children.
  auto* style = new RightMenusStyle;
  // Parenting the style to the bar deletes it together with the bar.
  style->setParent(bar);
  bar->setStyle(style);
  // This separator comes after all menus but Help, which is what the style hint acts on.
  bar->addSeparator();
  m.help = AddMenu(bar, "&Help",
                   {{"View &Readme File", kViewReadme},
                    kSeparator,
                    {"Show &Prompts", kShowPrompts},
                    {"&About Korvella...", kAbout}},
                   a);
  return m;
}

// Each old action's command number is erased from the map before the action is removed, so the map
// holds no action on its way out. deleteLater instead of delete keeps the action alive until
// control returns to the event loop, since this runs from the menu's own aboutToShow.
void FillDeviceMenu(QMenu* menu, int first, const QStringList& names, int checked,
                    std::map<int, QAction*>& actions) {
  for (QAction* old : menu->actions()) {
    actions.erase(old->data().toInt());
    menu->removeAction(old);
    old->deleteLater();
  }
  // An empty list leaves one greyed placeholder under id `first`, as BuildMainMenus does.
  if (names.isEmpty()) {
    QAction* none = menu->addAction(QStringLiteral("None Available"));
    none->setData(first);
    none->setEnabled(false);
    actions[first] = none;
    return;
  }
  // Names past kDevicesPerMenu are dropped. With first = 500, three names and checked = 501, the
  // items get ids 500 to 502 and the second is checked. A checked value of -1 checks none.
  for (int i = 0; i < names.size() && i < cmd::kDevicesPerMenu; ++i) {
    QAction* item = menu->addAction(names[i]);
    item->setData(first + i);
    item->setCheckable(true);
    item->setChecked(first + i == checked);
    actions[first + i] = item;
  }
}

}  // namespace kv
