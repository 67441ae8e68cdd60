/*
 * Drives TMainForm through the MainFormTest fixture. Each test shows the form and acts on it
 * through RunCommand, sidebar captions or synthesized mouse and help events. It then checks
 * control state, the status bar panels, the prompts recorded by the scripted prompts and the
 * counters of the fake windows. Measuring mode runs through most tests: it locks the controls in
 * kLockedWhileMeasuring and swaps the checked start and stop entries, and sidebar items follow the
 * enabled state of their twin controls. Tests that call Show more than once get a fresh form each
 * time over the same user ini, so settings written by one form are seen by the next.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolBox>
#include <QToolTip>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/ini_store.h"
#include "main_form_helpers.h"
#include "main_test_sets.h"
#include "platform/process.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "settings/program_settings.h"
#include "settings/user_ini.h"
#include "support/temp_folder.h"

namespace {

using namespace maintest;
using C = TMainControl;

}  // namespace

TEST_F(MainFormTest, FirstShowPreparesIdleMode) {
  TMainForm& form = Show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Trivalon 6148 für OKTAVIS 6148"));
  // Idle mode checks the stop entries; the sidebar opens with five groups, the second one current.
  EXPECT_TRUE(form.ControlChecked(C::MenuStop));
  EXPECT_TRUE(form.ControlChecked(C::ToolStop));
  EXPECT_FALSE(form.ControlChecked(C::MenuStart));
  EXPECT_EQ(form.Sidebar()->count(), 5);
  EXPECT_EQ(form.Sidebar()->currentIndex(), 1);
  EXPECT_EQ(form.Sidebar()->itemText(1), QStringLiteral("Geräte-Konfiguration"));
  // Showing sends exactly one spontaneous message, of kind 0, announcing the start.
  ASSERT_EQ(aux_.sent.size(), 1u);
  EXPECT_EQ(aux_.sent[0], std::make_pair(0, QStringLiteral("Trivalon 6148 started.")));
  // Nothing asks anything at an ordinary start.
  QCoreApplication::processEvents();
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_FALSE(form.MinimisePending());
}

TEST_F(MainFormTest, SetMeasuringModeLocksTheLinkCommandsAndRestoresThem) {
  TMainForm& form = Show();
  Add(form, "1");
  Select(form, 0);
  // The snapshot is taken with a row selected, so the row commands are part of the idle set.
  const std::set<C> idle = EnabledControls(form);
  // What works already; the rest waits for its window or file format.
  for (const C control : {C::MenuQuit, C::MenuDelete, C::MenuSetup, C::ToolSetup, C::MenuStop,
                          C::MenuStart, C::ToolStop, C::ToolStart, C::MenuMerivo, C::MenuLogging,
                          C::MenuRaiseError, C::MenuDeviceList, C::DeviceView, C::PopupDelete}) {
    EXPECT_EQ(idle.count(control), 1u) << static_cast<int>(control);
  }
  // The search button is missing from the idle set even with a row selected.
  EXPECT_EQ(idle.count(C::ButtonSearch), 0u);

  form.SetMeasuringMode(true);
  // Measuring mode never enables anything new: a control stays enabled only if it was enabled
  // while idle and is not in kLockedWhileMeasuring.
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<C>(i);
    const bool expected = idle.count(control) > 0 && kLockedWhileMeasuring.count(control) == 0;
    EXPECT_EQ(form.ControlEnabled(control), expected) << "control " << i;
  }
  // The checked marks move from the stop pair to the start pair, and panel 2 reports the mode.
  EXPECT_TRUE(form.ControlChecked(C::MenuStart));
  EXPECT_TRUE(form.ControlChecked(C::ToolStart));
  EXPECT_FALSE(form.ControlChecked(C::MenuStop));
  EXPECT_FALSE(form.ControlChecked(C::ToolStop));
  EXPECT_EQ(form.StatusText(2), QStringLiteral("Messbetrieb: Ein"));

  form.SetMeasuringMode(false);
  // Leaving the mode must give back exactly the idle set.
  EXPECT_EQ(EnabledControls(form), idle);
  EXPECT_TRUE(form.ControlChecked(C::MenuStop));
  EXPECT_FALSE(form.ControlChecked(C::ToolStart));
  EXPECT_EQ(form.StatusText(2), QStringLiteral("Messbetrieb: Aus"));
}

TEST_F(MainFormTest, UpdateStatusBarShowsListCountModeAndLogging) {
  TMainForm& form = Show();
  // Panel 0 shows the list's name with its saved state, panel 1 the device count and panel 3 the
  // logging state.
  EXPECT_EQ(form.StatusText(0), QStringLiteral("\"devices\": OK"));
  EXPECT_EQ(form.StatusText(1), QStringLiteral("0 Gerät(e)"));
  EXPECT_EQ(form.StatusText(3), QStringLiteral("Protokoll: Aus"));

  Add(form, "1");
  Add(form, "2");
  EXPECT_EQ(form.StatusText(0), QStringLiteral("\"devices\": geändert"));
  EXPECT_EQ(form.StatusText(1), QStringLiteral("2 Gerät(e)"));
  // After the modified flag is cleared and the user ini points at another list file,
  // UpdateStatusBar shows that file's name.
  form.SetListModified(false);
  userIni_->SetDeviceList(temp_.File("Linie 3"));
  form.UpdateStatusBar();
  EXPECT_EQ(form.StatusText(0), QStringLiteral("\"Linie 3\": OK"));

  // A declined logging dialog leaves logging off.
  logging_.result = false;
  form.RunCommand(C::MenuLogging);
  EXPECT_FALSE(form.ControlChecked(C::MenuLogging));
  EXPECT_EQ(form.StatusText(3), QStringLiteral("Protokoll: Aus"));
  logging_.result = true;
  form.RunCommand(C::MenuLogging);
  EXPECT_TRUE(form.ControlChecked(C::MenuLogging));
  EXPECT_EQ(form.StatusText(3), QStringLiteral("Protokoll: Ein"));
  // While logging is on, the command does not open the dialog again but stops logging: after three
  // runs there are two executes and one stop.
  form.RunCommand(C::MenuLogging);
  EXPECT_EQ(logging_.executes, 2);
  EXPECT_EQ(logging_.stops, 1);
  EXPECT_FALSE(form.ControlChecked(C::MenuLogging));
  EXPECT_EQ(form.StatusText(3), QStringLiteral("Protokoll: Aus"));
}

TEST_F(MainFormTest, RowsRenderTheirEntries) {
  TMainForm& form = Show();
  Add(form, "100", true);
  // The second row belongs to a group whose master is the first row, and it is offline and
  // inactive.
  auto grouped = std::make_unique<TDeviceEntry>(NewDeviceEntry("101", kFamilyOktavis, 7));
  grouped->GroupMaster = "100";
  grouped->Online = false;
  grouped->FirmwareVersion = 200100;
  grouped->AcquisitionFlags = 6;
  form.AddDeviceItem(std::move(grouped));

  const QAbstractItemModel* model = form.DeviceView()->model();
  const auto text = [model](int row, int column) {
    return model->index(row, column).data().toString();
  };
  EXPECT_EQ(text(1, kColumnAddress), QStringLiteral("7"));
  // The serial column shows the row's own serial, then its group master's.
  EXPECT_EQ(text(1, kColumnSerial), QStringLiteral("101 / 100"));
  EXPECT_EQ(text(1, kColumnStation), QStringLiteral("Station 101"));
  EXPECT_EQ(text(1, kColumnStorage), QStringLiteral("Fenster bei NIO, Kurve bei IO"));
  // The image role gives 3 for the active online row and 4 for the inactive offline one.
  EXPECT_EQ(model->index(0, 0).data(TDeviceListModel::kImageRole).toInt(), 3);
  EXPECT_EQ(model->index(1, 0).data(TDeviceListModel::kImageRole).toInt(), 4);

  // The tick box is drawn where a click toggles, flush with the row.
  QTreeView* view = form.DeviceView();
  // The viewport is rendered into an image, so the checks below see what is drawn rather than the
  // model's data.
  const QImage picture = view->viewport()->grab().toImage();
  // Dark pixels inside the box's height, between its top and bottom edges.
  const auto darkPixels = [&](int row, int left, int right) {
    const QRect cell = view->visualRect(model->index(row, kColumnStatus));
    // The state image is 16 pixels high and centred in the cell. In a 24-pixel row its top lies 4
    // pixels below the cell's top, and the scan covers rows 4 to 12 of the image, nine in all.
    const int imageTop = cell.top() + (cell.height() - 16) / 2;
    int count = 0;
    for (int x = cell.left() + left; x <= cell.left() + right; ++x) {
      for (int y = imageTop + 4; y <= imageTop + 12; ++y) {
        // A pixel counts as dark when its grey value is below 80.
        count += qGray(picture.pixel(x, y)) < 80 ? 1 : 0;
      }
    }
    return count;
  };
  // More than 6 of the 9 scanned pixels in the left-edge column must be dark in both rows, so the
  // border is drawn whether ticked or not.
  EXPECT_GT(darkPixels(0, kCheckAreaLeft, kCheckAreaLeft), 6);  // the box's left edge
  EXPECT_GT(darkPixels(1, kCheckAreaLeft, kCheckAreaLeft), 6);
  // Only the ticked row has dark pixels inside the box, two pixels in from each edge.
  EXPECT_GT(darkPixels(0, kCheckAreaLeft + 2, kCheckAreaRight - 2), 5);  // ticked
  EXPECT_EQ(darkPixels(1, kCheckAreaLeft + 2, kCheckAreaRight - 2), 0);  // empty
}

TEST_F(MainFormTest, ClickInTheCheckAreaTogglesActive) {
  struct TCase {
    int x;
    bool toggles;
  };
  TMainForm& form = Show();
  Add(form, "1");
  // Offsets are from the status cell's left edge. In this table 4 and 16 are the outermost offsets
  // that toggle, 3 and 17 the nearest that do not, and 120 lies well outside.
  for (const TCase c :
       {TCase{4, true}, {10, true}, {16, true}, {3, false}, {17, false}, {120, false}}) {
    // Each case starts from an unselected, inactive row with its image refreshed, so one case
    // cannot affect the next.
    form.DeviceView()->clearSelection();
    TDeviceEntry& entry = form.DeviceList().Entry(0);
    entry.Active = false;
    form.DeviceList().RefreshStateImage(0);
    Click(form, 0, c.x);
    EXPECT_EQ(entry.Active, c.toggles) << c.x;
    // A toggling click does not select the row; any other click selects it.
    EXPECT_EQ(Selected(form, 0), !c.toggles) << c.x;
    // The image role follows the new Active flag at once.
    EXPECT_EQ(
        form.DeviceList().data(form.DeviceList().index(0, 0), TDeviceListModel::kImageRole).toInt(),
        DeviceStateImage(entry));
  }
  // The tick is stored with the partial save, so it does not mark the list.
  form.SetListModified(false);
  Click(form, 0, 10);
  EXPECT_FALSE(form.DeviceList().Modified());
}

TEST_F(MainFormTest, StartWithoutDevicesHintsAndStaysIdle) {
  TMainForm& form = Show();
  form.RunCommand(C::MenuStart);
  // An empty list plays the Missing sound and shows one information hint, and the measurement
  // window is never asked to start.
  EXPECT_EQ(prompts_.sounds, std::vector<QString>{QStringLiteral("Missing")});
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(
      prompts_.asked[0].text,
      QStringLiteral("Es sind noch keine Geräte definiert. Klicken Sie auf \"Geräte suchen ...\""));
  EXPECT_EQ(prompts_.asked[0].icon, TPromptIcon::Information);
  EXPECT_EQ(measurement_.starts, 0);
  EXPECT_TRUE(form.ControlChecked(C::MenuStop));
}

TEST_F(MainFormTest, ACommandWithoutItsWindowSaysSoOnce) {
  TMainForm& form = Show();
  Add(form, "1");
  Select(form, 0);
  // The command is enabled yet has no window to open here, so running it only shows an information
  // prompt naming the command.
  ASSERT_TRUE(form.ControlEnabled(C::MenuTeach));
  form.RunCommand(C::MenuTeach);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].text,
            QStringLiteral("\"Einmessen\" ist in dieser Version noch nicht enthalten."));
  EXPECT_EQ(prompts_.asked[0].icon, TPromptIcon::Information);
}

TEST_F(MainFormTest, StartAndStopGoThroughTheMeasurementWindow) {
  TMainForm& form = Show();
  Add(form, "1");
  form.RunCommand(C::ToolStart);
  // A successful start also brings the measurement window forward once and locks delete.
  EXPECT_EQ(measurement_.starts, 1);
  EXPECT_EQ(measurement_.fronts, 1);
  EXPECT_TRUE(form.ControlChecked(C::MenuStart));
  EXPECT_FALSE(form.ControlEnabled(C::MenuDelete));

  // A second start while running only brings the window forward.
  form.RunCommand(C::MenuStart);
  EXPECT_EQ(measurement_.starts, 1);
  EXPECT_EQ(measurement_.fronts, 2);

  // The run's rows point into the list: it is not replaced meanwhile.
  const TDeviceEntry* running = &form.DeviceList().Entry(0);
  // Neither reload nor open-other replaces the list while running: the same entry object stays at
  // row 0.
  form.RunCommand(C::MenuReloadList);
  form.RunCommand(C::MenuOpenOtherList);
  ASSERT_EQ(form.DeviceList().Count(), 1);
  EXPECT_EQ(&form.DeviceList().Entry(0), running);

  form.RunCommand(C::MenuStop);
  // The fake's CloseWindow turns measuring mode off in the form, and that is what checks stop
  // again and re-enables delete here.
  EXPECT_EQ(measurement_.closes, 1);
  EXPECT_TRUE(form.ControlChecked(C::MenuStop));
  EXPECT_TRUE(form.ControlEnabled(C::MenuDelete));

  // A refused start is still counted as an attempt, but the form stays idle.
  measurement_.canStart = false;
  form.RunCommand(C::MenuStart);
  EXPECT_EQ(measurement_.starts, 2);
  EXPECT_TRUE(form.ControlChecked(C::MenuStop));
}

TEST_F(MainFormTest, CommandLineMarkersDecideTheStartAfterShow) {
  struct TCase {
    QStringList arguments;
    bool autostart;
    bool starts;
  };
  // A "+" marker starts regardless of autostart, "-" suppresses a start that autostart would make,
  // "+-" does not start, and without markers the autostart setting decides.
  const TCase cases[] = {
      {{QStringLiteral("+")}, false, true},
      {{QStringLiteral("-")}, true, false},
      {{QStringLiteral("+-")}, false, false},
      {{}, true, true},
      {{}, false, false},
  };
  for (const TCase& c : cases) {
    userIni_->SetAutostart(c.autostart);
    // The recorded prompts are cleared first, so only the hint from this case's form is counted.
    prompts_.asked.clear();
    Show(c.arguments);
    // The start runs after show, so events are processed once more before the prompts are counted.
    QCoreApplication::processEvents();
    // The list is empty after the load, so a start shows itself by its hint.
    EXPECT_EQ(prompts_.asked.size(), c.starts ? 1u : 0u)
        << c.arguments.join(' ').toStdString() << " " << c.autostart;
  }
  // A "*" argument leaves a minimise pending.
  Show({QStringLiteral("*")});
  EXPECT_TRUE(form_->MinimisePending());
}

TEST_F(MainFormTest, ClosingWhileMeasuringStoresAutostartAndStops) {
  TMainForm& form = Show();
  Add(form, "1");
  form.RunCommand(C::MenuStart);
  ASSERT_TRUE(measurement_.running);
  // Add left the list modified, so closing asks about saving; answering No lets the close go on.
  prompts_.Answer(TPromptResult::No);
  EXPECT_TRUE(form.close());
  // Closing while measuring stores autostart as on, closes the measurement window and empties the
  // list.
  EXPECT_TRUE(userIni_->Autostart());
  EXPECT_EQ(measurement_.closes, 1);
  EXPECT_EQ(form.DeviceList().Count(), 0);

  // Without devices the next start cannot resume measurement operation.
  std::filesystem::remove(userIni_->DeviceList());
  // Shown again with no list file, this form is idle when closed, so autostart is stored as off.
  TMainForm& idle = Show();
  EXPECT_TRUE(idle.close());
  EXPECT_FALSE(userIni_->Autostart());
}

TEST_F(MainFormTest, ClosingAModifiedListAsksAndCancelKeepsTheWindow) {
  TMainForm& form = Show();
  Add(form, "1");
  // Closing a modified list beeps and asks a yes, no or cancel question; Cancel refuses the close
  // and keeps the window visible.
  prompts_.Answer(TPromptResult::Cancel);
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(prompts_.beeps, 1);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].text,
            QStringLiteral("Wollen Sie die geänderte Geräteliste speichern?"));
  EXPECT_EQ(prompts_.asked[0].buttons, TPromptButtons::YesNoCancel);

  // With the list unmodified, the close goes through without a second question.
  form.SetListModified(false);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(prompts_.asked.size(), 1u);
}

TEST_F(MainFormTest, DeleteRemovesTheSelectedRow) {
  TMainForm& form = Show();
  Add(form, "1");
  Add(form, "2");
  form.SetListModified(false);
  form.RunCommand(C::MenuDelete);  // no selection: nothing happens
  EXPECT_EQ(form.DeviceList().Count(), 2);
  EXPECT_TRUE(prompts_.sounds.empty());

  Select(form, 0);
  EXPECT_TRUE(form.ControlEnabled(C::PopupDelete));
  // With a row selected, delete plays the Delete sound, removes that row so serial 2 moves up to
  // row 0, and marks the list modified.
  form.RunCommand(C::MenuDelete);
  EXPECT_EQ(prompts_.sounds, std::vector<QString>{QStringLiteral("Delete")});
  // The selection went with the row, and so did the row commands.
  EXPECT_FALSE(form.ControlEnabled(C::PopupDelete));
  ASSERT_EQ(form.DeviceList().Count(), 1);
  EXPECT_EQ(form.DeviceList().Entry(0).SerialNumber, "2");
  EXPECT_EQ(form.StatusText(0), QStringLiteral("\"devices\": geändert"));
  EXPECT_EQ(form.StatusText(1), QStringLiteral("1 Gerät(e)"));
}

TEST_F(MainFormTest, SidebarRunsACommandOnlyWhileItsTwinIsEnabled) {
  TMainForm& form = Show();
  // A caption click runs the launch command through the process starter, which waits until the
  // started program is idle but not until it exits.
  form.SidebarItemClick(QStringLiteral("Merivo starten ..."));
  ASSERT_EQ(starter_.calls.size(), 1u);
  EXPECT_EQ(starter_.calls[0].commandLine, QStringLiteral("Merivo"));
  EXPECT_TRUE(starter_.calls[0].waitIdle);
  EXPECT_FALSE(starter_.calls[0].waitExit);

  // A declined setup dialog still counts as a call.
  setup_.result = false;
  form.SidebarItemClick(QStringLiteral("Voreinstellungen"));
  EXPECT_EQ(setup_.calls, 1);
  // In measuring mode the setup item's twin is locked, so the click does nothing.
  form.SetMeasuringMode(true);
  form.SidebarItemClick(QStringLiteral("Voreinstellungen"));
  EXPECT_EQ(setup_.calls, 1);
  // Merivo does not use the link and stays available.
  form.SidebarItemClick(QStringLiteral("Merivo starten ..."));
  EXPECT_EQ(starter_.calls.size(), 2u);
  // Items whose twin's window does not exist yet do nothing.
  form.SidebarItemClick(QStringLiteral("Trivalon Info ..."));
  form.SidebarItemClick(QStringLiteral("Geräte suchen ..."));
  form.SidebarItemClick(QStringLiteral("Geräte-Konfiguration"));
  EXPECT_TRUE(prompts_.asked.empty());
}

namespace {

// The sidebar's items by caption, with the page that holds each.
std::vector<std::pair<QListWidget*, QListWidgetItem*>> SidebarItems(TMainForm& form) {
  // Pages that are not list widgets are skipped; items come group by group, in row order.
  std::vector<std::pair<QListWidget*, QListWidgetItem*>> items;
  for (int g = 0; g < form.Sidebar()->count(); ++g) {
    auto* page = qobject_cast<QListWidget*>(form.Sidebar()->widget(g));
    for (int i = 0; page != nullptr && i < page->count(); ++i) {
      items.emplace_back(page, page->item(i));
    }
  }
  return items;
}

// Returns the first item whose caption matches exactly, or null when none does.
QListWidgetItem* SidebarItem(TMainForm& form, const QString& caption) {
  for (const auto& [page, item] : SidebarItems(form)) {
    if (item->text() == caption) {
      return item;
    }
  }
  return nullptr;
}

bool ItemEnabled(const QListWidgetItem* item) {
  // A missing item counts as disabled.
  return item != nullptr && (item->flags() & Qt::ItemIsEnabled) != 0;
}

}  // namespace

TEST_F(MainFormTest, SidebarItemsGreyWithTheirTwins) {
  // The station editor role supplied here declines every edit.
  roles_.EditStation = [](TDeviceEntry&, const std::vector<const TDeviceEntry*>&) { return false; };
  TMainForm& form = Show();
  Add(form, "1");
  QListWidgetItem* setup = SidebarItem(form, QStringLiteral("Voreinstellungen"));
  QListWidgetItem* properties = SidebarItem(form, QStringLiteral("Eigenschaften der Station ..."));
  QListWidgetItem* merivo = SidebarItem(form, QStringLiteral("Merivo starten ..."));
  ASSERT_NE(setup, nullptr);
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(merivo, nullptr);
  // Each entry of kSidebarItems must have its sidebar item enabled exactly when its twin control
  // is.
  const auto inStep = [&form] {
    for (const TSidebarItem& item : kSidebarItems) {
      const QListWidgetItem* entry = SidebarItem(form, SidebarItemCaption(item.Entry));
      EXPECT_EQ(ItemEnabled(entry), form.ControlEnabled(item.Twin))
          << SidebarItemCaption(item.Entry).toStdString();
    }
  };

  EXPECT_TRUE(ItemEnabled(setup));
  EXPECT_FALSE(ItemEnabled(properties));  // needs a selected row
  inStep();
  Select(form, 0);
  EXPECT_TRUE(ItemEnabled(properties));
  inStep();

  // Measurement operation locks what would use the link.
  form.SetMeasuringMode(true);
  EXPECT_FALSE(ItemEnabled(setup));
  EXPECT_FALSE(ItemEnabled(properties));
  EXPECT_TRUE(ItemEnabled(merivo));
  inStep();
  // A click on the greyed item does nothing.
  QListWidget* page = setup->listWidget();
  // The setup item's group is made current and laid out first, so the item has a real rectangle to
  // click in.
  form.Sidebar()->setCurrentWidget(page);
  QCoreApplication::processEvents();
  const QPoint at = page->visualItemRect(setup).center();
  // A real press and release go to the list's viewport, bypassing SidebarItemClick, and the
  // disabled item must not start the setup dialog.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, at, page->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page->viewport(), &click);
  }
  EXPECT_EQ(setup_.calls, 0);

  form.SetMeasuringMode(false);
  EXPECT_TRUE(ItemEnabled(setup));
  inStep();
}

TEST_F(MainFormTest, SidebarIsAsWideAsItsTextsAndExplainsCutOnes) {
  TMainForm& form = Show();
  QListWidgetItem* properties = SidebarItem(form, QStringLiteral("Eigenschaften der Station ..."));
  QListWidgetItem* fresh = SidebarItem(form, QStringLiteral("Neu ..."));
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(fresh, nullptr);
  QListWidget* page = properties->listWidget();
  ASSERT_EQ(form.Sidebar()->currentWidget(), page);
  // The properties group is open at start, and its items carry a status tip.
  EXPECT_FALSE(properties->statusTip().isEmpty());

  // In the smallest window the device list keeps its columns whole.
  form.resize(800, 600);
  QCoreApplication::processEvents();
  int columns = 0;
  // The sum of the device column widths is the least width the view may get in an 800 by 600
  // window, and the sidebar keeps at least 160 pixels.
  for (const TDeviceColumnLayout& column : kDeviceColumnLayout) {
    columns += column.Width;
  }
  EXPECT_GE(form.DeviceView()->viewport()->width(), columns);
  EXPECT_GE(form.Sidebar()->width(), 160);

  // With room to spare every caption of the open group shows whole.
  form.resize(1200, 700);
  QCoreApplication::processEvents();
  // In a 1200 by 700 window no caption of the open group is cut, and the sidebar grows no wider
  // than 250 pixels.
  for (int i = 0; i < page->count(); ++i) {
    EXPECT_FALSE(SidebarTextCut(*page, *page->item(i))) << page->item(i)->text().toStdString();
  }
  EXPECT_LE(form.Sidebar()->width(), 250);

  // Dragged narrow, a cut caption shows whole as a tool tip; a short one not.
  auto* splitter = qobject_cast<QSplitter*>(form.Sidebar()->parentWidget());
  ASSERT_NE(splitter, nullptr);
  // Asking the splitter for a zero-width sidebar shrinks it as far as it allows, which cuts the
  // long properties caption but not the short one.
  splitter->setSizes({0, 10000});
  QCoreApplication::processEvents();
  ASSERT_TRUE(SidebarTextCut(*page, *properties));
  ASSERT_FALSE(SidebarTextCut(*page, *fresh));
  const auto tipAt = [page](QListWidgetItem* item) {
    // Any earlier tip is hidden first, so a missing tip reads as an empty string rather than a
    // stale one.
    QToolTip::hideText();
    const QPoint at = page->visualItemRect(item).center();
    QHelpEvent help(QEvent::ToolTip, at, page->viewport()->mapToGlobal(at));
    QApplication::sendEvent(page->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(fresh), QString());
  // A cut caption's tool tip is its full text; an uncut one gets none.
  EXPECT_EQ(tipAt(properties), QStringLiteral("Eigenschaften der Station ..."));
  QToolTip::hideText();
}

TEST_F(MainFormTest, BarsShowTheirIconsInOneSize) {
  TMainForm& form = Show();
  const QSize bar(24, 24);
  auto* tools = form.findChild<QToolBar*>(QStringLiteral("ToolBar"));
  ASSERT_NE(tools, nullptr);
  // Every non-separator tool bar action needs a 24 by 24 version of its icon, and so does each
  // sidebar item that has an icon.
  EXPECT_EQ(tools->iconSize(), bar);
  for (QAction* action : tools->actions()) {
    if (action->isSeparator()) {
      continue;
    }
    EXPECT_EQ(action->icon().actualSize(bar), bar) << action->text().toStdString();
  }
  for (const auto& [page, item] : SidebarItems(form)) {
    EXPECT_EQ(page->iconSize(), bar);
    if (!item->icon().isNull()) {
      EXPECT_EQ(item->icon().actualSize(bar), bar) << item->text().toStdString();
    }
  }
  // "Drucken" and "Einmessen" do not borrow a magnifier or a tick.
  const auto picture = [](const QIcon& icon) { return icon.pixmap(24).toImage(); };
  const QImage magnifier = picture(form.style()->standardIcon(QStyle::SP_FileDialogContentsView));
  const QImage tick = picture(form.style()->standardIcon(QStyle::SP_DialogApplyButton));
  for (const C control : {C::MenuPrint, C::MenuTeach}) {
    const QImage own = picture(form.Action(control)->icon());
    EXPECT_NE(own, magnifier) << form.Action(control)->text().toStdString();
    EXPECT_NE(own, tick) << form.Action(control)->text().toStdString();
  }
}

TEST_F(MainFormTest, RunTimeErrorIsReportedAndTheWindowGoesOn) {
  TMainForm& form = Show();
  form.RunCommand(C::MenuRaiseError);
  // The thrown runtime_error reaches the error callback instead of escaping RunCommand, and the
  // next command still runs.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(errors_[0]), std::runtime_error);
  form.RunCommand(C::MenuMerivo);
  EXPECT_EQ(starter_.calls.size(), 1u);
}

TEST_F(MainFormTest, SettingsSwitchTheLanguageOfTheWindow) {
  // Each dictionary line holds a key, its German text and its English text, separated by tabs; the
  // title entry keeps %1 for the program name.
  WriteDictionary(
      "%1 für OKTAVIS 6148\t%1 für OKTAVIS 6148\t%1 for OKTAVIS 6148\n"
      "Messbetrieb: Aus\tMessbetrieb: Aus\tMeasuring: off\n"
      "Messbetrieb starten\tMessbetrieb starten\tStart measurement operation\n"
      "Geräte-Konfiguration\tGeräte-Konfiguration\tDevice configuration\n");
  TMainForm& form = Show();
  EXPECT_EQ(form.Action(C::MenuStart)->text(), QStringLiteral("Messbetrieb starten"));
  // The fake setup dialog switches the settings to language 1. The form applies this once the
  // dialog returns: the translator turns English, and the title, a status panel, the actions and
  // the sidebar are all translated again.
  setup_.onExecute = [this] { settings_.Language = 1; };
  form.RunCommand(C::MenuSetup);
  EXPECT_EQ(translator_.Language(), TTranslator::kEnglish);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Trivalon 6148 for OKTAVIS 6148"));
  EXPECT_EQ(form.StatusText(2), QStringLiteral("Measuring: off"));
  EXPECT_EQ(form.Action(C::MenuStart)->text(), QStringLiteral("Start measurement operation"));
  EXPECT_EQ(form.Sidebar()->itemText(1), QStringLiteral("Device configuration"));
}

TEST_F(MainFormTest, ShortcutsReachTheMenuEntries) {
  TMainForm& form = Show();
  EXPECT_EQ(form.Action(C::MenuStart)->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(form.Action(C::MenuQuit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(form.Action(C::MenuRaiseError)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  EXPECT_EQ(form.Action(C::MenuDelete)->shortcut(), QKeySequence(Qt::Key_Delete));
  // Only the menu entry carries Delete; the popup entry has no shortcut of its own.
  EXPECT_TRUE(form.Action(C::PopupDelete)->shortcut().isEmpty());
}

TEST_F(MainFormTest, PlacementIsSavedAndRestoredWhenTheSettingsSaySo) {
  // Saving positions is switched on before the first form, whose destruction writes its size and a
  // state of 0.
  userIni_->SetSavePositions(true);
  {
    TMainForm& form = Show();
    form.resize(900, 700);
    form.move(30, 40);
    // The form is destroyed inside the block, so its reference is not used after that.
    form_.reset();
  }
  // Defaults of 0 and -1 make a missing key fail the checks.
  EXPECT_EQ(userIni_->ReadInteger("Position.Main", "Width", 0), 900);
  EXPECT_EQ(userIni_->ReadInteger("Position.Main", "Height", 0), 700);
  EXPECT_EQ(userIni_->ReadInteger("Position.Main", "State", -1), 0);

  // With restoring active, the next form takes the saved size; with it off, the form has the
  // default 800 by 600.
  userIni_->SetPositionActive(true);
  TMainForm& again = Show();
  EXPECT_EQ(again.size(), QSize(900, 700));

  userIni_->SetPositionActive(false);
  TMainForm& standard = Show();
  EXPECT_EQ(standard.size(), QSize(800, 600));
}

namespace {

class TFakeCommandLine : public ICommandLineDialog {
 public:
  void Execute(int address) override {
    // Each call records the address it was started at.
    ++executes;
    addresses.push_back(address);
  }
  int executes = 0;
  std::vector<int> addresses;
};

}  // namespace

TEST_F(MainFormTest, CommandLineOpensOnlyAfterTheConfirmation) {
  TFakeCommandLine commandLine;
  std::vector<QString> questions;
  bool confirm = false;
  roles_.CommandLine = &commandLine;
  // The confirmation is asked on every run, and the test sets its answer.
  roles_.ConfirmUser = [&](const QString& question) {
    questions.push_back(question);
    return confirm;
  };
  TMainForm& form = Show();
  ASSERT_TRUE(form.Action(C::MenuCommandLine)->isEnabled());
  form.RunCommand(C::MenuCommandLine);
  // Declined, the dialog does not open; confirmed, it does.
  EXPECT_EQ(commandLine.executes, 0);
  confirm = true;
  form.RunCommand(C::MenuCommandLine);
  EXPECT_EQ(commandLine.executes, 1);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Wollen Sie den Kommandodialog aufrufen?")));
  // It starts at the selected instrument's address.
  Add(form, "1");
  Select(form, 0);
  form.RunCommand(C::MenuCommandLine);
  // With no row selected the dialog starts at -1; with a row selected it starts at that entry's
  // address.
  EXPECT_EQ(commandLine.addresses, (std::vector<int>{-1, form.DeviceList().Entry(0).Address}));

  // Measurement operation owns the link: no command line then.
  form.SetMeasuringMode(true);
  // Measuring mode disables the command line entry.
  EXPECT_FALSE(form.Action(C::MenuCommandLine)->isEnabled());
}

TEST_F(MainFormTest, CommandLineStaysDisabledWithoutItsDialog) {
  TMainForm& form = Show();
  // Without a command line role the entry is disabled even while idle.
  EXPECT_FALSE(form.Action(C::MenuCommandLine)->isEnabled());
}
