/*
 * Checks the main window's rule table: which controls are enabled or checked for the selection,
 * measuring, searching and logging flags that TMainState holds. It also covers the menu shortcuts
 * and the commands behind the controls, the sidebar's groups and caption lookup, the status bar
 * texts, and the notices for commands this version does not contain. The expected locks come once
 * from the shared sets in main_test_sets.h.
 */
#include "app/main_state.h"

#include <gtest/gtest.h>

#include <set>

#include "main_test_sets.h"
#include "platform/translation.h"

namespace {

using C = TMainControl;

}  // namespace

TEST(MainStateTest, MeasurementOperationLocksExactlyTheLinkCommands) {
  TMainState state;
  // With a row selected the selection rule drops out, so any control disabled here is disabled by
  // measuring alone.
  state.SetRowSelected(true);
  for (const bool measuring : {false, true}) {
    state.SetMeasuring(measuring);
    for (int i = 0; i < kMainControlCount; ++i) {
      const auto control = static_cast<C>(i);
      const bool locked = measuring && kLockedWhileMeasuring.count(control) > 0;
      EXPECT_EQ(state.Enabled(control), !locked) << "control " << i << " measuring " << measuring;
    }
  }
}

TEST(MainStateTest, RowCommandsNeedASelection) {
  TMainState state;
  // A fresh state has no row selected and is not measuring, so exactly the row commands are off.
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<C>(i);
    EXPECT_EQ(state.Enabled(control), kNeedSelection.count(control) == 0) << "control " << i;
  }
}

TEST(MainStateTest, SearchLeavesOnlyHelpTheListAndItsOwnButton) {
  TMainState state;
  state.SetRowSelected(true);
  state.SetSearching(true);
  // Searching outweighs the selection. Even DeviceView and ButtonSearch, which measuring locks,
  // stay usable, and every control outside these six is off until the search ends.
  const std::set<C> open = {C::MenuHelp, C::MenuAbout,  C::ToolProtocols,
                            C::ToolHelp, C::DeviceView, C::ButtonSearch};
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<C>(i);
    EXPECT_EQ(state.Enabled(control), open.count(control) == 1) << "control " << i;
  }
  state.SetSearching(false);
  EXPECT_TRUE(state.Enabled(C::MenuSetup));
  EXPECT_TRUE(state.Enabled(C::PopupParametrise));
}

TEST(MainStateTest, CheckMarksFollowTheMode) {
  TMainState state;
  // A fresh state counts as stopped, so Stop carries the mark in the menu and toolbar, and Start
  // takes it once measuring begins.
  EXPECT_TRUE(state.Checked(C::MenuStop));
  EXPECT_TRUE(state.Checked(C::ToolStop));
  EXPECT_FALSE(state.Checked(C::MenuStart));
  EXPECT_FALSE(state.Checked(C::ToolStart));
  state.SetMeasuring(true);
  EXPECT_FALSE(state.Checked(C::MenuStop));
  EXPECT_FALSE(state.Checked(C::ToolStop));
  EXPECT_TRUE(state.Checked(C::MenuStart));
  EXPECT_TRUE(state.Checked(C::ToolStart));
  EXPECT_FALSE(state.Checked(C::MenuLogging));
  state.SetLogging(true);
  EXPECT_TRUE(state.Checked(C::MenuLogging));
}

TEST(MainStateTest, ShortcutsOfTheMenu) {
  struct TCase {
    C control;
    const char* shortcut;
  };
  // The last three controls carry an empty shortcut text.
  const TCase cases[] = {
      {C::MenuNew, "Ctrl+N"},
      {C::MenuOpen, "Ctrl+O"},
      {C::MenuPrint, "Ctrl+P"},
      {C::MenuReloadList, "Ctrl+L"},
      {C::MenuSaveList, "Ctrl+S"},
      {C::MenuQuit, "Ctrl+Q"},
      {C::MenuDelete, "Del"},
      {C::MenuStop, "F2"},
      {C::MenuStart, "F3"},
      {C::MenuProtocols, "F4"},
      {C::MenuRaiseError, "Ctrl+Del"},
      {C::MenuHelp, "F1"},
      {C::MenuSetup, ""},
      {C::MenuMerivo, ""},
      {C::PopupDelete, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_STREQ(ControlInfo(c.control).Shortcut, c.shortcut);
  }
}

TEST(MainStateTest, SidebarHasFiveGroupsAndTheDeviceGroupOpens) {
  std::set<TSidebarGroup> groups;
  // Groups are counted from the items, so a group that no item uses would not be counted.
  for (const TSidebarItem& item : kSidebarItems) {
    groups.insert(item.Group);
  }
  EXPECT_EQ(groups.size(), 5u);
  EXPECT_EQ(SidebarGroupCaption(kSidebarOpenGroup), QStringLiteral("Geräte-Konfiguration"));
  const char* const captions[] = {"Einstellungen", "Geräte-Konfiguration", "Messen",
                                  "Weitere Funktionen", "Sonstiges"};
  // Group captions follow the enum order; the second one is the group that opens first.
  for (int g = 0; g < kSidebarGroupCount; ++g) {
    EXPECT_EQ(SidebarGroupCaption(static_cast<TSidebarGroup>(g)), QString::fromUtf8(captions[g]));
  }
}

TEST(MainStateTest, SidebarItemsAreFoundByTheirCaptionInEveryLanguage) {
  const TSidebarItem* item = SidebarItemByCaption(QStringLiteral("Eigenschaften der Station ..."));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Twin, C::ButtonProperty);
  item = SidebarItemByCaption(QStringLiteral("Merivo starten ..."));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ControlInfo(item->Twin).Command, TCommand::StartMerivo);
  // A group caption is not an item caption, so the lookup finds nothing for it.
  EXPECT_EQ(SidebarItemByCaption(QStringLiteral("Geräte-Konfiguration")), nullptr);

  TTranslator translator;
  // With English selected, lookups compare against the English form, so the German caption no
  // longer matches.
  translator.LoadFromText("Voreinstellungen\tVoreinstellungen\tSettings\n");
  translator.SetLanguage(TTranslator::kEnglish);
  SetProgramTranslator(&translator);
  item = SidebarItemByCaption(QStringLiteral("Settings"));
  const TSidebarItem* german = SidebarItemByCaption(QStringLiteral("Voreinstellungen"));
  // The translator is removed before any ASSERT can return early, because it lives on this stack
  // frame and the program would otherwise keep a pointer to it.
  SetProgramTranslator(nullptr);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Twin, C::MenuSetup);
  EXPECT_EQ(german, nullptr);
}

TEST(MainStateTest, EverySidebarTwinCarriesACommand) {
  for (const TSidebarItem& item : kSidebarItems) {
    // Every sidebar item must act through a twin control that has a command and must show a
    // non-empty caption.
    EXPECT_NE(ControlInfo(item.Twin).Command, TCommand::None);
    EXPECT_FALSE(SidebarItemCaption(item.Entry).isEmpty());
  }
}

TEST(StatusBarTextsTest, PanelsFollowTheListAndTheMarks) {
  struct TCase {
    std::string file;
    bool modified;
    int rows;
    bool stopChecked;
    bool loggingChecked;
    const char* panels[4];
  };
  // Panel 0 quotes the file name cut at its first dot ("list.v2.inf" gives "list"), with either a
  // slash or a backslash as folder separator, followed by OK or geändert for the modified flag.
  // Panel 1 counts the rows. Panels 2 and 3 read Aus when Stop is checked or when logging is not.
  const TCase cases[] = {
      {"/home/u/.config/Kestrova/Trivalon 6148/devices.inf",
       false,
       0,
       true,
       false,
       {"\"devices\": OK", "0 Gerät(e)", "Messbetrieb: Aus", "Protokoll: Aus"}},
      {"/srv/list.v2.inf",
       true,
       3,
       false,
       true,
       {"\"list\": geändert", "3 Gerät(e)", "Messbetrieb: Ein", "Protokoll: Ein"}},
      {"/srv/Ger\xC3\xA4te",
       false,
       12,
       true,
       false,
       {"\"Geräte\": OK", "12 Gerät(e)", "Messbetrieb: Aus", "Protokoll: Aus"}},
      {"C:\\Daten\\linie1.inf",
       false,
       1,
       true,
       false,
       {"\"linie1\": OK", "1 Gerät(e)", "Messbetrieb: Aus", "Protokoll: Aus"}},
  };
  for (const TCase& c : cases) {
    const auto panels = StatusBarTexts(c.file, c.modified, c.rows, c.stopChecked, c.loggingChecked);
    for (std::size_t i = 0; i < panels.size(); ++i) {
      EXPECT_EQ(panels[i], QString::fromUtf8(c.panels[i])) << c.file << " panel " << i;
    }
  }
  EXPECT_EQ(kStatusPanelWidths, (std::array<int, 3>{200, 120, 120}));
}

TEST(MainStateTest, PendingCommandsAreKnownAndNamedInTheirNotice) {
  // Commands that already have a handler are not pending. Teach and Statistics are pending, and
  // the notice names the command by its German caption in quotes.
  EXPECT_FALSE(CommandPending(TCommand::Quit));
  EXPECT_FALSE(CommandPending(TCommand::StartMerivo));
  EXPECT_FALSE(CommandPending(TCommand::Help));
  EXPECT_FALSE(CommandPending(TCommand::NewParameters));
  EXPECT_FALSE(CommandPending(TCommand::OpenParameters));
  EXPECT_TRUE(CommandPending(TCommand::Teach));
  EXPECT_TRUE(CommandPending(TCommand::Statistics));
  EXPECT_EQ(PendingNotice(TCommand::Teach),
            QStringLiteral("\"Einmessen\" ist in dieser Version noch nicht enthalten."));
}
