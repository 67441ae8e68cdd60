/*
 * Drives the TBackupForm dialog end to end against a simulated bus. The fixture builds the link,
 * prompts, file dialogs, confirmations and a query window from scripted fakes and hands them all
 * to the form. Most tests queue user actions with WhenUp and then call ExecuteDownload,
 * ExecuteUpload or ExecuteRestore, which show the modal window. The queued lambda takes snapshots
 * with Look, clicks buttons and finally closes the window so that the call returns. The run
 * observer records each start and end of a job and calls onRun_ while the job runs, which lets a
 * test inspect or poke the locked window mid-run.
 */
#include "parameters/backup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/link.h"
#include "devices/device_entry.h"
#include "devices/device_verify.h"
#include "form_test_helpers.h"
#include "parameters/access_control.h"
#include "parameters/parameter_file.h"
#include "platform/file_dialogs.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "qstring_print.h"
#include "sim/bus.h"
#include "sim/instrument.h"
#include "sim/instrument_config.h"
#include "support/sim_bus_port.h"
#include "support/temp_folder.h"

namespace sim = trivalon::sim;

namespace {

// The same version is given to the simulated instruments and to the device entries, so both sides
// agree.
constexpr int kFirmware = 200901;

// Stands in for the access dialogs. The strict master-password question is recorded and answered
// with masterPassword, which is false unless a test sets it. The other dialogs give fixed answers.
class TDialogs : public IAccessDialogs {
 public:
  bool AskMasterPassword(const QString& question, const TAccessControl&) override {
    strict.push_back(question);
    return masterPassword;
  }
  bool AskPasswordRepeat(int) override { return true; }
  bool ChooseFamily(int&) override { return false; }
  bool EditHelpText(const QString&, QString&) override { return false; }
  bool masterPassword = false;
  std::vector<QString> strict;
};

// "Gerät nicht gefunden" gives up at once.
class TGiveUpQueryWindow : public IVerifyWindow {
 public:
  // Counts how often the form asks the user to wait for the device, and answers with cancel every
  // time.
  int WaitForDevice(const TDeviceEntry&, TDeviceVerifier&) override {
    ++shown;
    return kVerifyCancelled;
  }
  int shown = 0;
};

// A snapshot of the window taken by Look, so that states before, during and after a run can be
// compared once the modal call has returned.
struct TSeen {
  QString caption;
  bool executeEnabled = false;
  bool closeEnabled = true;
  bool visible = false;
  QString device;
  QString status;
};

class BackupFormTest : public ::testing::Test {
 protected:
  BackupFormTest() {
    SetProgramTranslator(nullptr);
    link_.ConfigureLink({1, 1, 9600, 'N', true, false});
    // The download file dialog is expected to open in this folder.
    options_.ParameterFolder = temp_.Path().string();
    // Records true when a job starts and false when it ends. onRun_ runs only at the start, inside
    // the running job, so whatever it checks sees the window while it is locked.
    form_.SetRunObserver([this](bool running) {
      runs_.push_back(running);
      if (running && onRun_) {
        onRun_();
      }
    });
  }

  // Without this, a test that fails while the form shows its wait cursor would leave the override
  // cursor set for the next test.
  ~BackupFormTest() override {
    if (QApplication::overrideCursor() != nullptr) {
      QApplication::restoreOverrideCursor();
    }
  }

  // The reference is taken before the unique_ptr moves into the bus. Moving the pointer does not
  // move the instrument it points to, so the test can keep using the reference.
  sim::TSimInstrument& Add(const std::string& serial, int address) {
    sim::TInstrumentConfig config;
    config.Identity.Family = kFamilyOktavis;
    config.Identity.SerialNumber = serial;
    config.Identity.FirmwareVersion = kFirmware;
    config.Interface.Connection = 1;
    config.Interface.Address = address;
    auto instrument = std::make_unique<sim::TSimInstrument>(config);
    sim::TSimInstrument& ref = *instrument;
    std::string error;
    // A refused Add fails the test and shows the bus's error text.
    EXPECT_TRUE(bus_.Add(std::move(instrument), &error)) << error;
    return ref;
  }

  // The station name appears in the device label and in the proposed backup file name.
  static TDeviceEntry Entry(const std::string& serial, int address) {
    TDeviceEntry entry = NewDeviceEntry(serial, kFamilyOktavis, address);
    entry.FirmwareVersion = kFirmware;
    entry.StationName = "Presse 4";
    return entry;
  }

  // A backup of the instrument at Address, made by the form's own job.
  std::string MakeBackup(int address, const std::string& name) {
    // The link is opened only for this job and closed again afterwards, so the form under test
    // finds it closed and has to open it itself.
    const std::string path = temp_.File(name);
    EXPECT_TRUE(link_.OpenLink(0, 1));
    form_.Job().SetOptions(options_);
    EXPECT_TRUE(form_.Job().Download(address, kFamilyOktavis, path));
    link_.CloseLink();
    return path;
  }

  // Runs User once the modal window is up; the window is left to User.
  static void WhenUp(std::function<void()> user) { WhenShown(std::move(user)); }

  TSeen Look() const {
    return {form_.ButtonExecute()->text(),    form_.ButtonExecute()->isEnabled(),
            form_.ButtonClose()->isEnabled(), form_.isVisible(),
            form_.LabelDevice()->text(),      form_.LabelStatus()->text()};
  }

  // Returns only the texts of the scripted prompts, in the order they were asked.
  std::vector<QString> Asked() const {
    std::vector<QString> texts;
    for (const auto& asked : prompts_.asked) {
      texts.push_back(asked.text);
    }
    return texts;
  }

  // Member order matters here. link_ captures bus_ and clock_, confirmations_ takes access_,
  // prompts_ and dialogs_, and form_ takes nearly all of the others. Each member is therefore
  // declared after what it uses, and is destroyed before it.
  TTempFolder temp_;
  sim::TSimBus bus_;
  // Port and link share this fake clock, so the link's timing follows the test's clock rather than
  // wall time.
  TFakeTickClock clock_{1000};
  TScriptedPrompts prompts_;
  // Each time the link is opened, the factory makes a new port on the simulated bus.
  TLink link_{[this] { return std::make_unique<TSimBusPort>(bus_, clock_); }, prompts_, clock_};
  TScriptedFileDialogs files_;
  TAccessControl access_;
  TDialogs dialogs_;
  TConfirmations confirmations_{access_, prompts_, dialogs_};
  TGiveUpQueryWindow query_;
  TBackupOptions options_;
  std::vector<int> topics_;
  std::vector<bool> runs_;
  std::function<void()> onRun_;
  // The form's dependencies, in order, are: the link, the prompts, the file dialogs, the
  // confirmations, a factory for the query window, a getter that returns options_ anew at each
  // call, and a callback that collects help topics.
  TBackupForm form_{{link_, prompts_, files_, confirmations_, [this] { return &query_; },
                     [this] { return options_; }, [this](int topic) { topics_.push_back(topic); }}};
};

}  // namespace

TEST_F(BackupFormTest, ViewShowsTextsSymbolsColoursAndLogStyles) {
  // With no translator set, the window title is compared in its German wording.
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Sicherung von Geräteparametern"));

  form_.ShowDevice(QStringLiteral("Presse 4 (58203)"));
  form_.ShowSection(QStringLiteral("PROGRAM 03"));
  form_.ShowCommand(QStringLiteral("Fenster lesen"));
  EXPECT_EQ(form_.LabelDevice()->text(), QStringLiteral("Presse 4 (58203)"));
  EXPECT_EQ(form_.LabelSection()->text(), QStringLiteral("PROGRAM 03"));
  EXPECT_EQ(form_.LabelCommand()->text(), QStringLiteral("Fenster lesen"));

  // Each status symbol shows, and None takes the old one away.
  form_.ShowStatus(QStringLiteral("gefunden"), TStatusSymbol::Ok);
  // The pixmap is converted to an image so that it can be compared and its pixels sampled.
  const QImage ok = form_.StatusSymbol()->pixmap().toImage();
  ASSERT_FALSE(ok.isNull());
  form_.ShowStatus(QStringLiteral("Kein Gerät"), TStatusSymbol::Error);
  const QImage error = form_.StatusSymbol()->pixmap().toImage();
  ASSERT_FALSE(error.isNull());
  EXPECT_NE(ok, error);
  EXPECT_EQ(form_.LabelStatus()->text(), QStringLiteral("Kein Gerät"));
  form_.ShowStatus(QString(), TStatusSymbol::None);
  EXPECT_TRUE(form_.StatusSymbol()->pixmap().isNull());
  // Green for OK, red for the error, inside the circle and off the mark.
  const QColor okCentre = ok.pixelColor(ok.width() / 2, ok.height() / 5);
  const QColor errorCentre = error.pixelColor(error.width() / 2, error.height() / 5);
  EXPECT_GT(okCentre.green(), okCentre.red());
  EXPECT_GT(errorCentre.red(), errorCentre.green());

  // The message line: the check's carriage return breaks the line; the
  // colour says the verdict.
  struct {
    TVerdictColour colour;
    std::function<bool(const QColor&)> looks;
  } const colours[] = {
      {TVerdictColour::Red, [](const QColor& c) { return c.red() > 150 && c.blue() < 60; }},
      {TVerdictColour::Blue, [](const QColor& c) { return c.blue() > 150 && c.red() < 60; }},
      {TVerdictColour::Grey,
       [](const QColor& c) { return c.red() == c.blue() && c.red() > 60 && c.red() < 200; }},
      {TVerdictColour::Black, [](const QColor& c) { return c.lightness() < 30; }},
  };
  // The same text is shown once per colour. Each time, the check's '\r' must appear as '\n' in the
  // label, and the label's WindowText colour must pass that colour's test.
  for (const auto& c : colours) {
    form_.ShowMessage(QStringLiteral("…/backup.txt\rSignatur OK."), c.colour);
    EXPECT_EQ(form_.LabelMessage()->text(), QStringLiteral("…/backup.txt\nSignatur OK."));
    EXPECT_TRUE(c.looks(form_.LabelMessage()->palette().color(QPalette::WindowText)))
        << static_cast<int>(c.colour);
  }

  form_.SetProgressMax(1259);
  form_.SetProgress(40);
  EXPECT_EQ(form_.Progress()->maximum(), 1259);
  EXPECT_EQ(form_.Progress()->value(), 40);

  form_.AddLogLine(QStringLiteral("-------"), TLogStyle::Plain);
  form_.AddLogLine(QStringLiteral("* Die Grundeinstellung wurde gesichert."), TLogStyle::Ok);
  form_.AddLogLine(QStringLiteral("    - Fehler: 6 (NO ANSWER)"), TLogStyle::Critical);
  QListWidget* log = form_.Log();
  ASSERT_EQ(log->count(), 3);
  EXPECT_EQ(log->item(2)->text(), QStringLiteral("    - Fehler: 6 (NO ANSWER)"));
  // LineStyle is static and reads the style back from a list row, so the test does not depend on
  // how the form stores it.
  EXPECT_EQ(TBackupForm::LineStyle(*log, 0), TLogStyle::Plain);
  EXPECT_EQ(TBackupForm::LineStyle(*log, 1), TLogStyle::Ok);
  EXPECT_EQ(TBackupForm::LineStyle(*log, 2), TLogStyle::Critical);
  // Critical lines draw red text and carry a different icon from Ok lines.
  EXPECT_GT(log->item(2)->foreground().color().red(), 150);
  EXPECT_NE(log->item(1)->icon().pixmap(12).toImage(), log->item(2)->icon().pixmap(12).toImage());
  // The check passes if the font asks for fixed pitch or if the font actually matched is fixed
  // pitch. Either way the indented log lines stay aligned.
  EXPECT_TRUE(log->font().fixedPitch() || QFontInfo(log->font()).fixedPitch());
}

TEST_F(BackupFormTest, DownloadAsksForTheFileAndLocksTheWindowWhileItRuns) {
  Add("58203", 1);
  TDeviceEntry entry = Entry("58203", 1);
  const std::string path = temp_.File("Presse 4 (58203).txt");
  // The scripted file dialog will answer with this path.
  files_.Answer(QString::fromStdString(path));

  TSeen before, during, after;
  bool refusedClose = false;
  // This runs inside the job, as soon as the run observer reports that it started.
  onRun_ = [&] {
    during = Look();
    // Neither Escape, the window's close nor reject end the work.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form_, &escape);
    form_.close();
    form_.reject();
    // The window is still visible after all three attempts, so none of them closed it mid-run.
    refusedClose = form_.isVisible();
  };
  // The click returns only after the download has ended, so after sees the window once the job is
  // over.
  WhenUp([&] {
    before = Look();
    form_.ButtonExecute()->click();
    after = Look();
    form_.ButtonClose()->click();
  });
  EXPECT_TRUE(form_.ExecuteDownload(entry));

  EXPECT_EQ(before.caption, QStringLiteral("Download"));
  EXPECT_TRUE(before.executeEnabled);
  EXPECT_EQ(before.device, QStringLiteral("Presse 4 (58203), Geräteadresse 1"));
  // The status text carries the serial number of the device that was found.
  EXPECT_TRUE(before.status.contains(QStringLiteral("58203"))) << before.status.toStdString();
  EXPECT_EQ(form_.ShownSymbol(), TStatusSymbol::Ok);

  // Exactly one file dialog was shown. It opened in the parameter folder and proposed the name
  // built from station and serial.
  ASSERT_EQ(files_.asked.size(), 1u);
  const TFileDialogRequest& request = files_.asked[0];
  EXPECT_EQ(request.Title, QStringLiteral("Name für Backup-Datei angeben"));
  EXPECT_EQ(request.Folder, QString::fromStdString(temp_.Path().string()));
  EXPECT_EQ(request.FileName, QStringLiteral("Presse 4 (58203)"));
  EXPECT_EQ(request.DefaultExtension, QStringLiteral("txt"));

  // One start and one end, so the job ran exactly once.
  EXPECT_EQ(runs_, (std::vector<bool>{true, false}));
  EXPECT_EQ(during.caption, QStringLiteral("Abbrechen"));
  // While the job runs, the execute button stays enabled under the caption Abbrechen because it is
  // the way to cancel, and close is disabled.
  EXPECT_TRUE(during.executeEnabled);
  EXPECT_FALSE(during.closeEnabled);
  EXPECT_TRUE(refusedClose);
  EXPECT_EQ(after.caption, QStringLiteral("Download"));
  EXPECT_TRUE(after.closeEnabled);
  EXPECT_TRUE(after.executeEnabled);

  // The written file carries a valid signature, and the form shows blue for it.
  EXPECT_EQ(VerifySignatureFile(path), 1);
  EXPECT_EQ(form_.ShownColour(), TVerdictColour::Blue);
  EXPECT_TRUE(form_.Job().Result());
  // The link is the window's while it shows.
  EXPECT_FALSE(link_.LinkOpen());
}

TEST_F(BackupFormTest, CancelShowsTheWaitCursorUntilTheWorkHasStopped) {
  Add("58203", 1);
  TDeviceEntry entry = Entry("58203", 1);
  const std::string path = temp_.File("abgebrochen.txt");
  files_.Answer(QString::fromStdString(path));

  bool waitCursor = false;
  bool executeAfterCancel = true;
  onRun_ = [&] {
    // Pressed while the job lets the window catch up.
    QTimer::singleShot(0, &form_, [&] {
      form_.ButtonExecute()->click();
      // Once cancel is pressed, the button is disabled and the wait cursor shows until the job has
      // actually stopped.
      executeAfterCancel = form_.ButtonExecute()->isEnabled();
      waitCursor = QApplication::overrideCursor() != nullptr &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
  };
  TSeen after;
  WhenUp([&] {
    form_.ButtonExecute()->click();
    after = Look();
    form_.ButtonClose()->click();
  });
  form_.ExecuteDownload(entry);

  EXPECT_TRUE(waitCursor);
  EXPECT_FALSE(executeAfterCancel);
  // After the job has stopped, the override cursor is gone again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(after.caption, QStringLiteral("Download"));
  EXPECT_TRUE(after.executeEnabled);
  EXPECT_TRUE(form_.Job().Summary().Cancelled);
  EXPECT_FALSE(form_.Job().Result());
}

TEST_F(BackupFormTest, WithoutTheInstrumentNothingCanBeStarted) {
  // No instrument is added, so nothing answers at this address.
  TDeviceEntry entry = Entry("58203", 1);
  TSeen seen;
  WhenUp([&] {
    seen = Look();
    form_.ButtonClose()->click();
  });
  EXPECT_TRUE(form_.ExecuteDownload(entry));
  // The query window was shown once and gave up. The form then shows an error status, disables
  // execute and never asks for a file.
  EXPECT_EQ(query_.shown, 1);
  EXPECT_EQ(seen.status, QStringLiteral("Kein Gerät gefunden ..."));
  EXPECT_EQ(form_.ShownSymbol(), TStatusSymbol::Error);
  EXPECT_FALSE(seen.executeEnabled);
  EXPECT_TRUE(seen.closeEnabled);
  EXPECT_TRUE(files_.asked.empty());
}

TEST_F(BackupFormTest, UploadRefusesAFileWithoutSectionsWithBeepAndMessage) {
  const std::string path = temp_.File("fremd.txt");
  // [OTHER] is neither COMMON nor a program section, so the file is refused before the window ever
  // appears.
  WriteFileBytes(path, "[OTHER]\r\nx=1\r\n\r\n");
  TDeviceEntry entry = Entry("58203", 1);
  EXPECT_FALSE(form_.ExecuteUpload(entry, path));
  EXPECT_FALSE(form_.isVisible());
  // The refusal is a single warning beep plus one information prompt with an OK button, and the
  // link is never opened.
  ASSERT_EQ(prompts_.beepKinds, std::vector<TBeep>{TBeep::Warning});
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].text, QStringLiteral("Das Dateiformat ist ungültig!"));
  EXPECT_EQ(prompts_.asked[0].icon, TPromptIcon::Information);
  EXPECT_EQ(prompts_.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_FALSE(link_.LinkOpen());
}

TEST_F(BackupFormTest, UploadOfADamagedFileListsItsDefectsAndCannotStart) {
  Add("58203", 1);
  const std::string path = temp_.File("doppelt.txt");
  // The duplicate contrast key is a defect, so the upload cannot start.
  WriteFileBytes(path, "[COMMON]\r\ncontrast=40\r\ncontrast=41\r\n\r\n");
  TDeviceEntry entry = Entry("58203", 1);
  TSeen seen;
  QStringList lines;
  WhenUp([&] {
    seen = Look();
    // Every log row must have the Critical style.
    for (int row = 0; row < form_.Log()->count(); ++row) {
      lines << form_.Log()->item(row)->text();
      EXPECT_EQ(TBackupForm::LineStyle(*form_.Log(), row), TLogStyle::Critical);
    }
    form_.ButtonClose()->click();
  });
  form_.ExecuteUpload(entry, path);
  EXPECT_EQ(seen.caption, QStringLiteral("Upload"));
  EXPECT_FALSE(seen.executeEnabled);
  // Two rows are expected, and the second one names the duplicate key.
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("duplicate key"))) << lines[1].toStdString();
}

TEST_F(BackupFormTest, UploadOfAnEditedBackupShowsRedAndNeedsTheMasterPasswordFirst) {
  sim::TSimInstrument& instrument = Add("58203", 1);
  const std::string path = MakeBackup(1, "presse.txt");
  std::string bytes = ReadFileBytes(path);
  const std::size_t at = bytes.find("contrast=");
  ASSERT_NE(at, std::string::npos);
  // Inserting a 1 after "contrast=" changes a signed value while the signature stays the same,
  // which makes the verdict -1.
  bytes.insert(at + 9, "1");
  WriteFileBytes(path, bytes);
  // The value is read before the upload so the test can show afterwards that the instrument was
  // left alone.
  const std::string contrast = instrument.Parameters().Get("contrast", sim::kCommonSlot);

  TDeviceEntry entry = Entry("58203", 1);
  TVerdictColour shown = TVerdictColour::Black;
  QString message;
  WhenUp([&] {
    shown = form_.ShownColour();
    message = form_.LabelMessage()->text();
    // Execute asks the strict question first, and TDialogs refuses it by default.
    form_.ButtonExecute()->click();
    form_.ButtonClose()->click();
  });
  form_.ExecuteUpload(entry, path);

  EXPECT_EQ(shown, TVerdictColour::Red);
  EXPECT_TRUE(message.endsWith(
      QStringLiteral("\nSignatur ungültig! Die Datei könnte nach dem Backup manipuliert sein.")))
      << message.toStdString();
  // The strict confirmation refused: no replace question, nothing sent.
  ASSERT_EQ(dialogs_.strict.size(), 1u);
  EXPECT_EQ(dialogs_.strict[0], QStringLiteral("Die Signatur ist ungültig. Trotzdem übertragen?"));
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(instrument.Parameters().Get("contrast", sim::kCommonSlot), contrast);
  EXPECT_FALSE(form_.Job().Result());
}

TEST_F(BackupFormTest, UploadAsksBeforeReplacingAndRunsWithItsOwnCaption) {
  Add("58203", 1);
  // A freshly made backup has a valid signature, so no strict question comes before the replace
  // question.
  const std::string path = MakeBackup(1, "presse.txt");
  TDeviceEntry entry = Entry("58203", 1);
  TSeen before, during;
  onRun_ = [&] { during = Look(); };
  WhenUp([&] {
    before = Look();
    form_.ButtonExecute()->click();
    form_.ButtonClose()->click();
  });
  form_.ExecuteUpload(entry, path);
  EXPECT_EQ(before.caption, QStringLiteral("Upload"));
  EXPECT_TRUE(before.executeEnabled);
  EXPECT_EQ(form_.ShownColour(), TVerdictColour::Blue);
  EXPECT_EQ(during.caption, QStringLiteral("Abbrechen"));
  ASSERT_FALSE(Asked().empty());
  // The replace question is the first prompt, and Result being true shows that the upload then
  // ran.
  EXPECT_EQ(Asked()[0], QStringLiteral("Möchten Sie wirklich die Geräteeinstellung ersetzen?"));
  EXPECT_TRUE(form_.Job().Result());
}

TEST_F(BackupFormTest, PlcRestoreShowsItselfRunsAtOnceAndCloses) {
  Add("58203", 1);
  const std::string path = MakeBackup(1, "presse.txt");
  // PrepareRestore succeeds for an untouched backup made by the form's own job.
  ASSERT_TRUE(form_.PrepareRestore(1, path));
  TSeen during;
  onRun_ = [&] { during = Look(); };
  // ExecuteRestore shows the window itself, runs the restore without asking anything, and hides
  // the window when it is done.
  EXPECT_TRUE(form_.ExecuteRestore());

  EXPECT_TRUE(during.visible);
  EXPECT_EQ(during.caption, QStringLiteral("Abbrechen"));
  EXPECT_FALSE(during.closeEnabled);
  // There is no device entry, so only the address names the device.
  EXPECT_EQ(during.device, QStringLiteral("Geräteadresse 1"));
  EXPECT_EQ(during.status, QStringLiteral("Wiederherstellung durch SPS-Befehl ..."));
  // After the run, the execute button's caption goes back to the mode's name, Restore.
  EXPECT_EQ(form_.ButtonExecute()->text(), QStringLiteral("Restore"));
  EXPECT_FALSE(form_.isVisible());
  EXPECT_FALSE(link_.LinkOpen());
  // Nobody was asked anything.
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_TRUE(dialogs_.strict.empty());
  // Once run, the preparation is used up.
  EXPECT_FALSE(form_.ExecuteRestore());
}

TEST_F(BackupFormTest, PlcRestoreRefusesAnEditedFileAndAWindowInUse) {
  Add("58203", 1);
  const std::string path = MakeBackup(1, "presse.txt");
  std::string bytes = ReadFileBytes(path);
  bytes.insert(bytes.find("contrast=") + 9, "1");
  const std::string edited = temp_.File("edited.txt");
  WriteFileBytes(edited, bytes);
  // An edited file is refused at preparation, so execute has nothing to run and the job never
  // starts.
  EXPECT_FALSE(form_.PrepareRestore(1, edited));
  EXPECT_FALSE(form_.ExecuteRestore());
  EXPECT_TRUE(runs_.empty());

  // While the person works in the window a PLC cannot take it over.
  TDeviceEntry entry = Entry("58203", 1);
  bool prepared = true;
  WhenUp([&] {
    // Preparing a PLC restore while the upload window is open must fail and leave the form in
    // upload mode.
    prepared = form_.PrepareRestore(1, path);
    form_.ButtonClose()->click();
  });
  form_.ExecuteUpload(entry, path);
  EXPECT_FALSE(prepared);
  EXPECT_EQ(form_.Mode(), TBackupMode::Upload);
}

TEST_F(BackupFormTest, LeavingTheOpenWindowBeepsUntilItHasAResult) {
  TDeviceEntry entry = Entry("58203", 1);
  int beepsWhileOpen = 0;
  WhenUp([&] {
    // WindowDeactivate is the event the form receives when focus leaves it.
    QEvent leave(QEvent::WindowDeactivate);
    QApplication::sendEvent(&form_, &leave);
    QCoreApplication::processEvents();
    // One beep while the window is open and has no result yet.
    beepsWhileOpen = prompts_.beeps;
    form_.ButtonClose()->click();
  });
  form_.ExecuteDownload(entry);
  EXPECT_EQ(beepsWhileOpen, 1);

  // Once the window has closed with a result, the same event must not beep again.
  QEvent leave(QEvent::WindowDeactivate);
  QApplication::sendEvent(&form_, &leave);
  QCoreApplication::processEvents();
  EXPECT_EQ(prompts_.beeps, 1);
}

TEST_F(BackupFormTest, HelpOpensTheBackupTopic) {
  // Clicking help passes kHelpBackup exactly once to the topic callback.
  form_.ButtonHelpClick();
  EXPECT_EQ(topics_, std::vector<int>{kHelpBackup});
}
