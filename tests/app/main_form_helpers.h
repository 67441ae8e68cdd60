/*
 * Builds a TMainForm in a temporary folder from these parts: a user ini whose registry is a file
 * in that folder, a dictionary file, a translator installed for the whole program, and fake role
 * windows that count their calls and record what they were given. The fixture's constructor
 * prepares everything except the form. Tests may still change roles_, the dictionary or the user
 * ini before calling Show, which builds the form and links the fake measurement window back to it.
 * Add, Select and Click drive the device view, and EnabledControls takes a snapshot of the enabled
 * controls for comparison.
 */
#pragma once

// The main window on a temporary folder, with fake windows around it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QToolBox>
#include <QTreeView>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/main_form.h"
#include "settings/program_settings.h"
#include "settings/user_ini.h"
#include "support/test_folders.h"
#include "common/ini_store.h"
#include "main_test_sets.h"
#include "platform/process.h"
#include "platform/registry_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace maintest {

using C = TMainControl;

// StartMeasuring counts every attempt and sets both running and showing to canStart, so a test
// makes a start fail by clearing canStart first.
class TFakeMeasurement : public IMeasurementWindow {
 public:
  bool Running() const override { return running; }
  bool Showing() const override { return showing; }
  bool StartMeasuring() override {
    ++starts;
    running = showing = canStart;
    return canStart;
  }
  void BringToFront() override { ++fronts; }
  void CloseWindow() override {
    ++closes;
    running = showing = false;
    // The form's measuring mode is also turned off once Show has linked a form; with no form
    // linked, closing only resets the flags.
    if (form != nullptr) {
      form->SetMeasuringMode(false);
    }
  }

  TMainForm* form = nullptr;
  bool canStart = true;
  bool running = false;
  bool showing = false;
  int starts = 0;
  int fronts = 0;
  int closes = 0;
};

class TFakeSetup : public ISetupDialog {
 public:
  bool Execute() override {
    ++calls;
    // onExecute runs before the result is returned, so a test can change settings as if the user
    // had edited them in the dialog.
    if (onExecute) {
      onExecute();
    }
    return result;
  }
  bool result = true;
  int calls = 0;
  std::function<void()> onExecute;
};

class TFakeLogging : public ILoggingDialog {
 public:
  bool Execute() override {
    ++executes;
    return result;
  }
  void StopLogging() override { ++stops; }
  bool result = true;
  int executes = 0;
  int stops = 0;
};

class TFakeAux : public IAuxChannel {
 public:
  // Messages are kept in the order sent; PollChannel always reports nothing.
  void SendSpontaneous(int kind, const QString& text) override { sent.emplace_back(kind, text); }
  bool PollChannel() override { return false; }
  std::vector<std::pair<int, QString>> sent;
};

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() : registry_(temp_.File("registry.ini"), "") {
    folders_ = TestFolders(temp_);
    TUserIni::TEnvironment environment;
    // A fixed 1280 by 800 screen is handed to the user ini instead of the real display.
    environment.ScreenWidth = 1280;
    environment.ScreenHeight = 800;
    userIni_ = std::make_unique<TUserIni>(folders_, registry_, prompts_, environment);
    userIni_->Open();
    WriteDictionary("");
    // The translator stays installed for the whole test and is only removed in the destructor.
    SetProgramTranslator(&translator_);
    roles_.Settings = &settings_;
    roles_.Setup = &setup_;
    roles_.Measurement = &measurement_;
    roles_.Logging = &logging_;
    roles_.Aux = &aux_;
  }

  ~MainFormTest() override {
    // The form goes first, while the translator is still installed; only after that is the program
    // translator cleared.
    form_.reset();
    SetProgramTranslator(nullptr);
  }

  // The main window loads the dictionary itself; "<P>" names the program.
  void WriteDictionary(const std::string& more) {
    // The path is always the same, so a second call overwrites the first file; tests that need
    // more entries call it again before Show.
    dictionary_ = temp_.File("Trivalon.mld");
    WriteFileBytes(dictionary_, "<P>\tTrivalon 6148\tTrivalon 6148\n" + more);
  }

  TMainForm& Show(QStringList arguments = {}) {
    // The new form is built before the assignment destroys any previous one, so for a moment both
    // exist; errors the form reports are collected in errors_ instead of escaping.
    form_ = std::make_unique<TMainForm>(
        TMainForm::TContext{*userIni_, prompts_, starter_, translator_,
                            QString::fromStdString(dictionary_), std::move(arguments), roles_,
                            [this](std::exception_ptr error) { errors_.push_back(error); }});
    measurement_.form = form_.get();
    form_->show();
    QCoreApplication::processEvents();
    return *form_;
  }

  void Add(TMainForm& form, const std::string& serial, bool active = false) {
    // Every added device gets address 5 and firmware 200301; only the serial and the Active flag
    // vary.
    auto entry = std::make_unique<TDeviceEntry>(NewDeviceEntry(serial, kFamilyOktavis, 5));
    entry->FirmwareVersion = 200301;
    entry->Active = active;
    form.AddDeviceItem(std::move(entry));
  }

  static void Select(TMainForm& form, int row) {
    QTreeView* view = form.DeviceView();
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  static bool Selected(TMainForm& form, int row) {
    return form.DeviceView()->selectionModel()->isRowSelected(row, QModelIndex());
  }

  static void Click(TMainForm& form, int row, int x) {
    QTreeView* view = form.DeviceView();
    const QRect cell = view->visualRect(view->model()->index(row, kColumnStatus));
    // x is an offset from the left edge of the row's status cell, and the click is centred
    // vertically in the cell.
    const QPointF position(cell.left() + x, cell.center().y());
    const QPointF global = view->viewport()->mapToGlobal(position);
    QMouseEvent press(QEvent::MouseButtonPress, position, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    // The release carries NoButton as its button state, since no button is held after it.
    QMouseEvent release(QEvent::MouseButtonRelease, position, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
  }

  std::set<C> EnabledControls(const TMainForm& form) const {
    std::set<C> enabled;
    // Each index from zero up to kMainControlCount is cast to a control and asked whether it is
    // enabled.
    for (int i = 0; i < kMainControlCount; ++i) {
      if (form.ControlEnabled(static_cast<C>(i))) {
        enabled.insert(static_cast<C>(i));
      }
    }
    return enabled;
  }

  TTempFolder temp_;
  TFolders folders_;
  TRegistryStore registry_;
  TScriptedPrompts prompts_;
  TFakeProcessStarter starter_;
  TTranslator translator_;
  std::string dictionary_;
  std::unique_ptr<TUserIni> userIni_;
  TProgramSettings settings_;
  TFakeSetup setup_;
  TFakeMeasurement measurement_;
  TFakeLogging logging_;
  TFakeAux aux_;
  // roles_ points at the fakes above; tests may set further roles before Show.
  TProgramWindows roles_;
  std::vector<std::exception_ptr> errors_;
  // Declared last, so it is destroyed first, before the fakes and the ini it refers to.
  std::unique_ptr<TMainForm> form_;
};

}  // namespace maintest
