/*
 * Checks the main window's device commands against simulated instruments on a simulated bus: the
 * search with its locked window and cancel, saving, reloading and switching the list file, station
 * properties, list keys, the address swap and parametrising with verification first. The fixture
 * connects a TLink to the bus through TSimBusPort and a fake clock, records every confirm question
 * and answers it with confirm_, and fills the form's roles with a scripted file dialog and fakes
 * for the query window and the parameter editor. Clicks are sent as real mouse events so the form
 * sees held keys as it would from the mouse.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "comm/link.h"
#include "common/ini_store.h"
#include "devices/device_verify.h"
#include "main_form_helpers.h"
#include "platform/file_dialogs.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "support/sim_bus_port.h"

namespace {

using namespace maintest;

// Stands in for "Gerät nicht gefunden": repeats the query a few times.
class TFakeQueryWindow : public IVerifyWindow {
 public:
  // Asks the verifier to repeat up to three times and reports a match at the first success;
  // otherwise it closes with closeWith.
  int WaitForDevice(const TDeviceEntry& entry, TDeviceVerifier& verifier) override {
    shown.push_back(entry.SerialNumber);
    for (int tick = 0; tick < 3; ++tick) {
      if (verifier.Repeat()) {
        return kVerifyMatch;
      }
    }
    return closeWith;
  }
  int closeWith = kVerifyIgnored;
  std::vector<std::string> shown;
};

// Records the paths, serials, address strings and list sizes the form passes; ExecuteEditOne
// answers newAddress, -1 unless a test sets it.
class TFakeEditor : public IParameterEditor {
 public:
  void ExecuteEditNew(const std::string& path) override { files.push_back(path); }
  int ExecuteEditOne(TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list) override {
    one.push_back(entry.SerialNumber);
    listSizes.push_back(list.size());
    return newAddress;
  }
  void ExecuteEditAll(const std::string& addresses,
                      const std::vector<const TDeviceEntry*>& list) override {
    all.push_back(addresses);
    listSizes.push_back(list.size());
  }
  int newAddress = -1;
  std::vector<std::string> files;
  std::vector<std::string> one;
  std::vector<std::string> all;
  std::vector<std::size_t> listSizes;
};

class MainDevicesTest : public MainFormTest {
 protected:
  MainDevicesTest()
      : link_([this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, prompts_, clock_) {
    link_.ConfigureLink({1, 1, 9600, 'N', true, false});
    roles_.Link = &link_;
    roles_.ConfirmUser = [this](const QString& question) {
      userQuestions_.push_back(question);
      return confirm_;
    };
    roles_.ConfirmSimple = [this](const QString& question) {
      simpleQuestions_.push_back(question);
      return confirm_;
    };
    roles_.FileDialogs = &files_;
    roles_.Query = &query_;
    roles_.ParameterEditor = &editor_;
  }

  // Adds an instrument to the bus: family 2875 gets firmware 200501, any other 200901. The EXPECT
  // reports when the bus refuses it.
  trivalon::sim::TSimInstrument& Instrument(const std::string& serial, int address,
                                            int family = 6148) {
    trivalon::sim::TInstrumentConfig config;
    config.Identity.Family = family;
    config.Identity.SerialNumber = serial;
    config.Identity.FirmwareVersion = family == 2875 ? 200501 : 200901;
    config.Interface.Address = address;
    auto instrument = std::make_unique<trivalon::sim::TSimInstrument>(config);
    trivalon::sim::TSimInstrument& ref = *instrument;
    EXPECT_TRUE(bus_.Add(std::move(instrument)));
    return ref;
  }

  // A click with keys held, as the mouse delivers it.
  static void ClickWith(QWidget* button, Qt::KeyboardModifiers keys) {
    // Press and release both land at the button's centre with the same keys, which makes up one
    // full click.
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, keys);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, keys);
    QApplication::sendEvent(button, &release);
  }

  // The list file is the one the user settings currently name, so it follows "Speichern unter ..."
  // and "Andere öffnen ...".
  std::string ListFile() const { return userIni_->DeviceList(); }
  std::vector<std::string> Serials(TMainForm& form) {
    std::vector<std::string> serials;
    for (int row = 0; row < form.DeviceList().Count(); ++row) {
      serials.push_back(form.DeviceList().Entry(row).SerialNumber);
    }
    return serials;
  }

  trivalon::sim::TSimBus bus_;
  TFakeTickClock clock_{1000};
  TLink link_;
  bool confirm_ = true;
  std::vector<QString> userQuestions_;
  std::vector<QString> simpleQuestions_;
  TScriptedFileDialogs files_;
  TFakeQueryWindow query_;
  TFakeEditor editor_;
};

TEST_F(MainDevicesTest, SearchFindsTheBusAndLocksTheWindowMeanwhile) {
  Instrument("58203", 1);
  Instrument("77001", 2, 2875);
  Instrument("40404", 12);
  TMainForm& form = Show();
  ASSERT_TRUE(form.ControlEnabled(C::ButtonSearch));
  QWidget* button = form.ControlWidget(C::ButtonSearch);

  // Looks at the window from inside the search, then cancels it once it
  // passed the instruments at 1 and 2.
  struct {
    bool searching = false, setupEnabled = true, paramVisible = true, progressVisible = false;
    QString caption;
  } seen;
  // The search keeps the event loop running inside the click, so this zero-interval timer fires
  // while it is under way and can look at the window.
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!form.Searching()) {
      return;
    }
    seen.searching = true;
    seen.setupEnabled = form.ControlEnabled(C::MenuSetup) || form.ControlEnabled(C::ToolSetup);
    seen.paramVisible = form.ControlWidget(C::ButtonParam)->isVisible();
    seen.progressVisible = form.SearchProgressBar()->isVisible();
    seen.caption = static_cast<QAbstractButton*>(button)->text();
    // Once the progress reaches 5 the search has passed addresses 1 and 2; a second click on the
    // same button then cancels it.
    if (form.SearchProgressBar()->value() >= 5) {
      probe.stop();
      ClickWith(button, Qt::NoModifier);  // "Abbrechen"
    }
  });
  probe.start();
  // The click returns only when the search has ended.
  ClickWith(button, Qt::NoModifier);
  probe.stop();

  EXPECT_TRUE(seen.searching);
  EXPECT_FALSE(seen.setupEnabled);
  EXPECT_FALSE(seen.paramVisible);
  EXPECT_TRUE(seen.progressVisible);
  EXPECT_EQ(seen.caption, "Abbrechen");
  ASSERT_EQ(userQuestions_.size(), 1u);
  EXPECT_TRUE(userQuestions_[0].startsWith("Wollen Sie wirklich nach neuen Geräten suchen?"));
  // Cancelled before address 12.
  EXPECT_EQ(Serials(form), (std::vector<std::string>{"58203", "77001"}));
  // Each registration played the "found" sound through the window.
  EXPECT_EQ(prompts_.sounds, (std::vector<QString>{"Found", "Found"}));
  EXPECT_FALSE(form.Searching());
  EXPECT_TRUE(form.ControlEnabled(C::MenuSetup));
  EXPECT_TRUE(form.ControlWidget(C::ButtonParam)->isVisibleTo(&form));
  EXPECT_FALSE(form.SearchProgressBar()->isVisibleTo(&form));
  EXPECT_EQ(static_cast<QAbstractButton*>(button)->text(), "Geräte suchen ...");
  EXPECT_TRUE(form.DeviceList().Modified());
  // The search closes the link when it ends.
  EXPECT_FALSE(link_.LinkOpen());

  // A full search keeps the rows it has and adds the third; [Ctrl] starts
  // from an empty list.
  form.DeviceList().Entry(0).StationName = "Presse";
  // Without a key held, a search keeps existing rows with their edited fields and appends what is
  // new.
  ClickWith(button, Qt::NoModifier);
  EXPECT_EQ(Serials(form), (std::vector<std::string>{"58203", "77001", "40404"}));
  EXPECT_EQ(form.DeviceList().Entry(0).StationName, "Presse");
  ClickWith(button, Qt::ControlModifier);
  EXPECT_EQ(Serials(form).size(), 3u);
  // After the [Ctrl] search the row was made afresh, so it has the default station name again.
  EXPECT_EQ(form.DeviceList().Entry(0).StationName, "Station 58203");
  EXPECT_EQ(form.StatusText(1), "3 Gerät(e)");
}

TEST_F(MainDevicesTest, DeclinedSearchLeavesTheListAlone) {
  Instrument("58203", 1);
  confirm_ = false;
  TMainForm& form = Show();
  ClickWith(form.ControlWidget(C::ButtonSearch), Qt::NoModifier);
  EXPECT_EQ(form.DeviceList().Count(), 0);
  EXPECT_FALSE(form.DeviceList().Modified());
}

TEST_F(MainDevicesTest, SearchWithoutAPortSaysSo) {
  // A first field of 0 leaves the link without a port.
  link_.ConfigureLink({0, 1, 9600, 'N', true, false});
  TMainForm& form = Show();
  ClickWith(form.ControlWidget(C::ButtonSearch), Qt::NoModifier);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_TRUE(prompts_.asked[0].text.startsWith("Es ist keine Schnittstelle eingestellt."));
  EXPECT_FALSE(form.Searching());
  EXPECT_TRUE(form.ControlEnabled(C::MenuSetup));
}

TEST_F(MainDevicesTest, ListFileCommandsSaveReloadAndSwitchFiles) {
  TMainForm& form = Show();
  Add(form, "111");
  Add(form, "222");
  ASSERT_TRUE(form.DeviceList().Modified());
  form.RunCommand(C::MenuSaveList);
  EXPECT_FALSE(form.DeviceList().Modified());
  TIniStore saved;
  ASSERT_TRUE(saved.LoadFromFile(ListFile()));
  // The saved file has one section per device, named by its serial, in list order.
  EXPECT_EQ(saved.ReadSections(), (std::vector<std::string>{"111", "222"}));

  // Reload of a modified list asks; "no" keeps the rows in memory.
  Add(form, "333");
  confirm_ = false;
  form.RunCommand(C::MenuReloadList);
  ASSERT_EQ(simpleQuestions_.size(), 1u);
  // The question names the list file it would reload from.
  EXPECT_TRUE(simpleQuestions_[0].contains(QString::fromStdString(ListFile())));
  EXPECT_EQ(form.DeviceList().Count(), 3);
  confirm_ = true;
  form.RunCommand(C::MenuReloadList);
  EXPECT_EQ(Serials(form), (std::vector<std::string>{"111", "222"}));
  EXPECT_FALSE(form.DeviceList().Modified());

  // "Speichern unter ..." moves the list to the new file and remembers it.
  const std::string other = temp_.File("other.inf");
  files_.Answer(QString::fromStdString(other));
  form.RunCommand(C::MenuSaveListAs);
  ASSERT_EQ(files_.asked.size(), 1u);
  EXPECT_EQ(files_.asked[0].Title, "Geräteliste speichern");
  // The dialog suggests "Devices" and asks before overwriting.
  EXPECT_EQ(files_.asked[0].FileName, "Devices");
  EXPECT_TRUE(files_.asked[0].AskOverwrite);
  EXPECT_EQ(ListFile(), other);
  EXPECT_TRUE(std::filesystem::exists(other));
  // Status field 0 reports the saved file's name without its extension.
  EXPECT_EQ(form.StatusText(0), "\"other\": OK");

  // "Andere öffnen ..." reads the chosen file; cancelling changes nothing.
  const std::string third = temp_.File("third.inf");
  // Each section is a serial; its Caption becomes the station name and Address the bus address.
  WriteFileBytes(third, "[999]\r\nCaption=Drei\r\nAddress=9\r\n\r\n");
  // No answer is scripted, so the dialog is cancelled and the list file stays the same.
  form.RunCommand(C::MenuOpenOtherList);
  EXPECT_EQ(ListFile(), other);
  files_.Answer(QString::fromStdString(third));
  form.RunCommand(C::MenuOpenOtherList);
  EXPECT_TRUE(files_.asked.back().MustExist);
  EXPECT_EQ(ListFile(), third);
  EXPECT_EQ(Serials(form), (std::vector<std::string>{"999"}));
  EXPECT_EQ(form.DeviceList().Entry(0).StationName, "Drei");

  // The list is read again at the next start.
  form_.reset();
  TMainForm& again = Show();
  EXPECT_EQ(Serials(again), (std::vector<std::string>{"999"}));
}

TEST_F(MainDevicesTest, AListFileThatCannotBeWrittenIsReportedOnce) {
  TMainForm& form = Show();
  Add(form, "111");
  const std::string file = ListFile();
  WriteFileBytes(file, "");
  // A read-only list file makes both saves fail.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  form.RunCommand(C::MenuSaveList);
  form.RunCommand(C::MenuSaveList);
  // Write access is given back before the ASSERT, so the temporary file can still be removed when
  // the assertion stops the test early.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  // Two failed saves bring only one message, and the list stays marked for a later save.
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_TRUE(prompts_.asked[0].text.startsWith("Die Geräte-Datei"));
  EXPECT_TRUE(form.DeviceList().Modified());
}

TEST_F(MainDevicesTest, PropertiesRefreshTheRowAndMarkTheList) {
  std::vector<std::size_t> listSizes;
  // The editor gets the whole list, here 2 entries, and renaming refreshes the shown row and marks
  // the list.
  roles_.EditStation = [&](TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list) {
    listSizes.push_back(list.size());
    entry.StationName = "Umbenannt";
    return true;
  };
  TMainForm& form = Show();
  Add(form, "111");
  Add(form, "222");
  form.RunCommand(C::MenuSaveList);
  Select(form, 1);
  form.RunCommand(C::ButtonProperty);
  EXPECT_EQ(listSizes, (std::vector<std::size_t>{2}));
  EXPECT_EQ(form.DeviceList().Shown(1).Station, "Umbenannt");
  EXPECT_TRUE(form.DeviceList().Modified());
}

TEST_F(MainDevicesTest, KeysOnTheListActAsTheMouseDoes) {
  std::vector<std::string> edited;
  roles_.EditStation = [&](TDeviceEntry& entry, const std::vector<const TDeviceEntry*>&) {
    edited.push_back(entry.SerialNumber);
    return false;
  };
  TMainForm& form = Show();
  Add(form, "111");
  Add(form, "222");
  form.SetListModified(false);
  const auto press = [&form](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // Keys go to the device view, as they do when it has focus.
    QApplication::sendEvent(form.DeviceView(), &event);
  };
  const auto stateImage = [&form](int row) {
    const QModelIndex cell = form.DeviceList().index(row, kColumnStatus);
    return form.DeviceList().data(cell, TDeviceListModel::kImageRole).toInt();
  };

  // Nothing selected: nothing to open or tick.
  press(Qt::Key_Return);
  press(Qt::Key_Space);
  EXPECT_TRUE(edited.empty());
  EXPECT_FALSE(form.DeviceList().Entry(0).Active);

  Select(form, 1);
  press(Qt::Key_Return);
  // The keypad Enter key opens the selected row as Return does.
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(edited, (std::vector<std::string>{"222", "222"}));

  // Space ticks the selected row only, redrawn at once; like the tick box it
  // does not mark the list (the partial save stores it).
  press(Qt::Key_Space);
  EXPECT_TRUE(form.DeviceList().Entry(1).Active);
  EXPECT_FALSE(form.DeviceList().Entry(0).Active);
  // The picture is redrawn at once and matches what DeviceStateImage computes for the changed
  // entry.
  EXPECT_EQ(stateImage(1), DeviceStateImage(form.DeviceList().Entry(1)));
  EXPECT_FALSE(form.DeviceList().Modified());
  press(Qt::Key_Space);
  EXPECT_FALSE(form.DeviceList().Entry(1).Active);
  EXPECT_EQ(stateImage(1), DeviceStateImage(form.DeviceList().Entry(1)));
  // The selection stays where it was.
  EXPECT_TRUE(Selected(form, 1));
}

TEST_F(MainDevicesTest, NewAddressSwapsAndTells) {
  trivalon::sim::TSimInstrument& first = Instrument("58203", 5);
  trivalon::sim::TSimInstrument& second = Instrument("61007", 7);
  // The entry at 5 asks for 7; the instrument at 7 is also active, so the two swap addresses, the
  // user is told and the program beeps.
  roles_.SelectAddress = [](int current, int& selected) {
    selected = current == 5 ? 7 : current;
    return true;
  };
  TMainForm& form = Show();
  ClickWith(form.ControlWidget(C::ButtonSearch), Qt::NoModifier);
  ASSERT_EQ(Serials(form), (std::vector<std::string>{"58203", "61007"}));
  Select(form, 0);
  form.RunCommand(C::PopupNewAddress);
  EXPECT_EQ(first.Interface().Address, 7);
  EXPECT_EQ(second.Interface().Address, 5);
  EXPECT_EQ(form.DeviceList().Shown(0).Address, "7");
  EXPECT_EQ(form.DeviceList().Shown(1).Address, "5");
  ASSERT_FALSE(prompts_.asked.empty());
  EXPECT_EQ(prompts_.asked.back().text, "Adressen wurden getauscht, da beide aktiv.");
  EXPECT_GE(prompts_.beeps, 1);
}

TEST_F(MainDevicesTest, ParametrisingVerifiesFirst) {
  Instrument("58203", 1);
  Instrument("61007", 2);
  TMainForm& form = Show();
  ClickWith(form.ControlWidget(C::ButtonSearch), Qt::NoModifier);
  ASSERT_EQ(form.DeviceList().Count(), 2);
  // The first entry's instrument was replaced by another one at its address.
  form.DeviceList().Entry(0).SerialNumber = "11111";
  form.DeviceList().Entry(0).Active = true;
  form.DeviceList().Entry(1).Active = true;

  Select(form, 1);
  // The selected row's instrument matches, so the query window is never shown.
  ClickWith(form.ControlWidget(C::ButtonParam), Qt::NoModifier);
  EXPECT_EQ(editor_.one, (std::vector<std::string>{"61007"}));
  EXPECT_TRUE(query_.shown.empty());

  // [Alt]: every active entry; the wrong one is ignored in the window.
  ClickWith(form.ControlWidget(C::ButtonParam), Qt::AltModifier);
  EXPECT_EQ(query_.shown, (std::vector<std::string>{"11111"}));
  ASSERT_EQ(editor_.all.size(), 1u);
  // The addresses reach the editor as a string of one byte per address, here the single byte 2.
  EXPECT_EQ(editor_.all[0], std::string(1, '\x02'));

  // Cancelling in the window parametrises none.
  query_.closeWith = kVerifyCancelled;
  ClickWith(form.ControlWidget(C::ButtonParam), Qt::AltModifier);
  EXPECT_EQ(editor_.all.size(), 1u);
  EXPECT_FALSE(link_.LinkOpen());
  // The editor sees the whole list (a new address must be free in it).
  EXPECT_EQ(editor_.listSizes, (std::vector<std::size_t>{2, 2}));
}

TEST_F(MainDevicesTest, NewAndOpenParametersReachTheEditor) {
  TMainForm& form = Show();
  ASSERT_TRUE(form.ControlEnabled(C::MenuNew));
  form.RunCommand(C::ToolNew);
  // A new parameter set reaches the editor with an empty path.
  EXPECT_EQ(editor_.files, std::vector<std::string>{""});

  // Open: the file dialog first; cancelling it opens nothing.
  form.RunCommand(C::MenuOpen);
  EXPECT_EQ(editor_.files.size(), 1u);
  files_.Answer(QStringLiteral("/srv/param/Linie 3.txt"));
  form.RunCommand(C::ToolOpen);
  EXPECT_EQ(editor_.files, (std::vector<std::string>{"", "/srv/param/Linie 3.txt"}));
  ASSERT_EQ(files_.asked.size(), 2u);
  EXPECT_EQ(files_.asked[1].Title, "Geräteparameter öffnen");
  // The filter lists description and pattern pairs separated by "|".
  EXPECT_EQ(files_.asked[1].Filter, "OKTAVIS Parameter (*.txt)|*.txt|Alle Dateien (*.*)|*.*");
  EXPECT_EQ(files_.asked[1].Folder.toStdString(), userIni_->Folders().ParameterFolder);
  EXPECT_TRUE(prompts_.asked.empty());  // no "not in this version" notice
}

}  // namespace
