/*
 * Checks how the main window works with the backup window: the download and upload commands reach
 * it for the selected row, they are disabled without it, and any backup run locks the controls
 * that use the link. The fake backup window records each call and reports runs through the
 * observer the form installs, either straight from the test or around a download. TMainState is
 * also checked on its own for the controls a running backup leaves enabled.
 */
#include <gtest/gtest.h>

#include <QMenuBar>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form.h"
#include "comm/link.h"
#include "main_form_helpers.h"
#include "platform/file_dialogs.h"
#include "sim/bus.h"
#include "support/sim_bus_port.h"

namespace {

using namespace maintest;

// Records each download and upload by serial number; a download with duringRun set reports the
// run's start to the observer, runs the callback, then reports its end.
class TFakeBackup : public IBackupWindow {
 public:
  bool ExecuteDownload(TDeviceEntry& entry) override {
    downloads.push_back(entry.SerialNumber);
    if (duringRun) {
      observer(true);
      duringRun();
      observer(false);
    }
    return true;
  }
  bool ExecuteUpload(TDeviceEntry& entry, const std::string& path) override {
    uploads.emplace_back(entry.SerialNumber, path);
    return true;
  }
  IPlcRestore& PlcRestore() override { return *plc; }
  void SetRunObserver(std::function<void(bool)> o) override { observer = std::move(o); }

  IPlcRestore* plc = nullptr;
  std::function<void(bool)> observer;
  std::function<void()> duringRun;
  std::vector<std::string> downloads;
  std::vector<std::pair<std::string, std::string>> uploads;
};

class MainBackupTest : public MainFormTest {
 protected:
  // The link talks to the simulated bus through a new TSimBusPort each time it is made, and both
  // confirm callbacks answer no.
  MainBackupTest()
      : link_([this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, prompts_, clock_) {
    link_.ConfigureLink({1, 1, 9600, 'N', true, false});
    roles_.Link = &link_;
    roles_.ConfirmUser = [](const QString&) { return false; };
    roles_.ConfirmSimple = [](const QString&) { return false; };
    roles_.FileDialogs = &files_;
    roles_.Backup = &backup_;
  }

  // The main menus the search closes too.
  static std::vector<bool> MainMenusEnabled(TMainForm& form) {
    std::vector<bool> enabled;
    // The menu bar's top-level actions come in menu order.
    for (QAction* menu : form.menuBar()->actions()) {
      enabled.push_back(menu->isEnabled());
    }
    return enabled;
  }

  trivalon::sim::TSimBus bus_;
  TFakeTickClock clock_{1000};
  TLink link_;
  TScriptedFileDialogs files_;
  TFakeBackup backup_;
};

TEST_F(MainBackupTest, DownloadAndUploadReachTheBackupWindowForTheSelectedRow) {
  EXPECT_FALSE(CommandPending(TCommand::Download));
  EXPECT_FALSE(CommandPending(TCommand::Upload));
  TMainForm& form = Show();
  Add(form, "111");
  Add(form, "222");

  // Without a row nothing happens, not even the file dialog.
  form.RunCommand(C::MenuDownload);
  form.RunCommand(C::MenuUpload);
  EXPECT_TRUE(backup_.downloads.empty());
  EXPECT_TRUE(files_.asked.empty());

  Select(form, 1);
  // Four controls and the sidebar item each start one download, five in all, every one for row 1's
  // serial "222".
  for (const C control : {C::MenuDownload, C::ToolDownload, C::PopupBackup, C::ButtonBackup}) {
    form.RunCommand(control);
  }
  form.SidebarItemClick(QStringLiteral("Download (Backup) ..."));
  EXPECT_EQ(backup_.downloads, std::vector<std::string>(5, "222"));

  // Upload: the file first; a cancelled dialog restores nothing.
  form.RunCommand(C::MenuUpload);
  EXPECT_TRUE(backup_.uploads.empty());
  // The first upload had no scripted answer, so its dialog counts as cancelled; only one dialog
  // was asked.
  ASSERT_EQ(files_.asked.size(), 1u);
  EXPECT_EQ(files_.asked[0].Title, QStringLiteral("Geräteparameter öffnen"));
  EXPECT_EQ(files_.asked[0].Folder, QString::fromStdString(folders_.ParameterFolder));
  EXPECT_TRUE(files_.asked[0].MustExist);
  const std::string file = temp_.File("Presse (222).txt");
  for (const C control : {C::ToolUpload, C::PopupRestore}) {
    // Each upload needs its own scripted answer.
    files_.Answer(QString::fromStdString(file));
    form.RunCommand(control);
  }
  EXPECT_EQ(backup_.uploads, (std::vector<std::pair<std::string, std::string>>(2, {"222", file})));
  // None of them said the command was not there yet.
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(MainBackupTest, WithoutTheWindowTheCommandsAreDisabled) {
  roles_.Backup = nullptr;
  TMainForm& form = Show();
  Add(form, "111");
  Select(form, 0);
  for (const C control : {C::MenuDownload, C::MenuUpload, C::ToolDownload, C::ToolUpload,
                          C::PopupBackup, C::PopupRestore, C::ButtonBackup}) {
    EXPECT_FALSE(form.ControlEnabled(control)) << static_cast<int>(control);
  }
}

TEST_F(MainBackupTest, ARunLocksTheLinkCommandsAsTheSearchDoes) {
  TMainForm& form = Show();
  Add(form, "111");
  Select(form, 0);
  // Show must have installed the run observer, or the backup window could not report its runs.
  ASSERT_TRUE(backup_.observer);
  const std::set<C> idle = EnabledControls(form);
  ASSERT_EQ(idle.count(C::ButtonSearch), 1u);
  const std::vector<bool> menusIdle = MainMenusEnabled(form);

  // A PLC's restore runs without the main window's doing.
  backup_.observer(true);
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<C>(i);
    // During a run a control stays enabled only if it was enabled when idle and is not among those
    // LockedWhileBackup names.
    const bool expected = idle.count(control) > 0 && !TMainState::LockedWhileBackup(control);
    EXPECT_EQ(form.ControlEnabled(control), expected) << "control " << i;
  }
  EXPECT_FALSE(form.ControlEnabled(C::ButtonSearch));
  EXPECT_FALSE(form.ControlEnabled(C::MenuSetup));
  const std::vector<bool> menusRunning = MainMenusEnabled(form);
  ASSERT_EQ(menusRunning.size(), 5u);
  // Of the five menus only the last stays enabled.
  EXPECT_EQ(menusRunning, (std::vector<bool>{false, false, false, false, true}));
  // Nothing that uses the link starts meanwhile.
  form.SidebarItemClick(QStringLiteral("Download (Backup) ..."));
  EXPECT_TRUE(backup_.downloads.empty());

  backup_.observer(false);
  // The end of the run brings back exactly the idle controls and menus.
  EXPECT_EQ(EnabledControls(form), idle);
  EXPECT_EQ(MainMenusEnabled(form), menusIdle);

  // One started from the main window locks the same way until it ends.
  bool searchDuringRun = true;
  // The callback runs between the observer's start and end, so it sees the state mid-run.
  backup_.duringRun = [&] { searchDuringRun = form.ControlEnabled(C::ButtonSearch); };
  form.RunCommand(C::ButtonBackup);
  EXPECT_FALSE(searchDuringRun);
  EXPECT_EQ(EnabledControls(form), idle);
}

TEST(MainStateTest, BackupLocksWhatTheSearchLocksAndTheSearchButton) {
  TMainState state;
  state.SetRowSelected(true);
  state.SetBackupRunning(true);
  // With a row selected and a backup running, these five are the only controls left enabled.
  const std::set<C> open = {C::MenuHelp, C::MenuAbout, C::ToolProtocols, C::ToolHelp,
                            C::DeviceView};
  for (int i = 0; i < kMainControlCount; ++i) {
    const auto control = static_cast<C>(i);
    EXPECT_EQ(state.Enabled(control), open.count(control) == 1) << "control " << i;
  }
  state.SetBackupRunning(false);
  EXPECT_TRUE(state.Enabled(C::ButtonSearch));
}

}  // namespace
