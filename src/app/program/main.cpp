/*
 * Runs the program. It refuses a second instance, builds the modules, the serial link with its
 * batch and traffic recorder, the logging session and the settings, then creates every window in a
 * fixed order, writing a start-log line before each. Windows reach one another only through role
 * adapters and the TProgramWindows table, whose pointers stay null until the window behind them
 * exists, so lambdas handed to early windows look them up at call time. A splash shows for at
 * least a minimum time counted from its first paint, and the message loop runs only if no end was
 * requested before it.
 */
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/about_form.h"
#include "app/application_ui.h"
#include "app/main_form.h"
#include "app/memory_form.h"
#include "app/placeholder_forms_form.h"
#include "app/program_cursors_ui.h"
#include "app/program_modules.h"
#include "app/setup_form.h"
#include "app/splash_form.h"
#include "app/termination_signal.h"
#include "app/user_language.h"
#include "comm/debug_form.h"
#include "comm/link.h"
#include "comm/protocol_batch.h"
#include "comm/protocol_form.h"
#include "comm/serial.h"
#include "comm/serial_list.h"
#include "comm/traffic_recorder.h"
#include "common/ansi.h"
#include "common/file_version.h"
#include "common/ini_store.h"
#include "common/time_utils.h"
#include "devices/address_form.h"
#include "devices/device_form.h"
#include "devices/device_verify.h"
#include "devices/query_form.h"
#include "measurement/action_form.h"
#include "measurement/aux_form.h"
#include "measurement/aux_session_target.h"
#include "measurement/plugin_runner.h"
#include "measurement/sample_form.h"
#include "parameters/access_control.h"
#include "parameters/access_dialogs_ui.h"
#include "parameters/backup_form.h"
#include "parameters/parameter_editor.h"
#include "parameters/parameter_form.h"
#include "parameters/report_form.h"
#include "platform/file_dialogs_ui.h"
#include "platform/help_form.h"
#include "platform/help_key_ui.h"
#include "platform/help_system.h"
#include "platform/log_message.h"
#include "platform/printers.h"
#include "platform/process.h"
#include "platform/qt_translations.h"
#include "platform/single_instance.h"
#include "platform/special_folders.h"
#include "platform/user_prompts_ui.h"
#include "protocols/value_text.h"
#include "review/browser_form.h"
#include "review/print_form.h"
#include "review/printer_dialog_form.h"
#include "settings/installation.h"
#include "settings/program_setup.h"
#include "settings/setup_logic.h"
#include "settings/window_placement.h"

namespace {

// Takes the applied settings: the language, the link, the auxiliary
// channel and the number display at once.
class TProgramSetupTargets : public ISetupTargets {
 public:
  // The help window is held as a reference to its owning pointer, so this object sees the window
  // once openHelp creates it later.
  TProgramSetupTargets(TTranslator& translator, TLink& link, THelpSystem& help,
                       const std::unique_ptr<THelpForm>& helpForm)
      : translator_(translator), link_(link), help_(help), helpForm_(helpForm) {}
  // Switches both the program's own texts and Qt's built-in texts, so dialogs Qt draws itself
  // follow the same language.
  void SetLanguage(int languageIndex) override {
    translator_.SetLanguage(languageIndex);
    qtTexts_.SetLanguage(languageIndex);
  }
  // Before the first help topic is asked for, no help window exists, and only the help system
  // takes the language.
  void SetHelpLanguage(int helpLanguage) override {
    help_.SetLanguage(helpLanguage);
    if (helpForm_ != nullptr) {
      helpForm_->SetHelpLanguage(helpLanguage);
    }
  }
  void ConfigureLink(const TLinkConfig& config) override { link_.ConfigureLink(config); }
  // Settings applied while no auxiliary window exists are dropped: before TAuxForm is created, and
  // after it is destroyed.
  void ConfigureChannel(const TChannelSettings& channel) override {
    if (Channel != nullptr) {
      Channel->ConfigureChannel(channel.Active, channel.Port2, channel.Spontaneous, channel.Value);
    }
  }
  // Every value text of curves, protocols and reports follows the settings.
  void SetDisplayFormat(const TDisplayFormat& format) override { ::SetDisplayFormat(format); }
  // Exists before the settings are first applied.
  TAuxChannel* Channel = nullptr;

 private:
  TTranslator& translator_;
  TQtTranslations qtTexts_;
  TLink& link_;
  THelpSystem& help_;
  const std::unique_ptr<THelpForm>& helpForm_;
};

// The link publishes its state and reads the omitted commands through the
// user settings, which other programs watch.
class TUserIniLinkSettings : public ILinkUserSettings {
 public:
  explicit TUserIniLinkSettings(TUserIni& userIni) : userIni_(userIni) {}
  // Both calls go straight to the user settings, so the link's mode is visible in the file and its
  // omitted commands are read anew on each call.
  void SetSampleMode(int mode) override { userIni_.SetSampleMode(mode); }
  std::string Omit() const override { return userIni_.Omit(); }

 private:
  TUserIni& userIni_;
};

class TCommandLineRole : public ICommandLineDialog {
 public:
  // A negative address leaves the address field as it was. Example: -1 opens the window with its
  // last value, while 5 presets 5 first. Nothing happens before TDebugForm exists.
  void Execute(int address) override {
    if (Form != nullptr) {
      if (address >= 0) {
        Form->EditAddress->setValue(address);
      }
      Form->exec();
    }
  }
  TDebugForm* Form = nullptr;
};

class TSetupRole : public ISetupDialog {
 public:
  // Applied runs only after the dialog reports success, so a cancelled setup leaves the access
  // control untouched.
  bool Execute() override {
    if (Form == nullptr || !Form->Execute()) {
      return false;
    }
    if (Applied) {
      Applied();
    }
    return true;
  }
  TSetupForm* Form = nullptr;
  // Hands the applied security settings on.
  std::function<void()> Applied;
};

// The confirmations exist before the windows that ask through them; their
// dialogs come into being later in the start order. Until then nobody can
// confirm.
class TAccessDialogsRole : public IAccessDialogs {
 public:
  bool AskMasterPassword(const QString& question, const TAccessControl& access) override {
    // While Dialogs is null, every question answers false, and the value or text passed by
    // reference is left unchanged.
    return Dialogs != nullptr && Dialogs->AskMasterPassword(question, access);
  }
  bool AskPasswordRepeat(int newValue) override {
    return Dialogs != nullptr && Dialogs->AskPasswordRepeat(newValue);
  }
  bool ChooseFamily(int& value) override {
    return Dialogs != nullptr && Dialogs->ChooseFamily(value);
  }
  bool EditHelpText(const QString& caption, QString& text) override {
    return Dialogs != nullptr && Dialogs->EditHelpText(caption, text);
  }
  TAccessDialogs* Dialogs = nullptr;
};

class TParameterEditorRole : public IParameterEditor {
 public:
  // Form is called without a null check, so this role may only be reached after TParameterForm has
  // set it; roles.ParameterEditor is assigned in that same step.
  void ExecuteEditNew(const std::string& path) override { Form->ExecuteEditNew(path); }
  int ExecuteEditOne(TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list) override {
    return Form->ExecuteEditOne(entry, list);
  }
  void ExecuteEditAll(const std::string& addresses,
                      const std::vector<const TDeviceEntry*>& list) override {
    Form->ExecuteEditAll(addresses, list);
  }
  TParameterForm* Form = nullptr;
};

class TReportRole : public IReportWindow {
 public:
  // The same holds here: roles.Report points at this role only once Form is set.
  bool ExecuteReport(const std::string& path) override { return Form->ExecuteReport(path); }
  TReportForm* Form = nullptr;
};

class TBackupRole : public IBackupWindow {
 public:
  bool ExecuteDownload(TDeviceEntry& entry) override { return Form->ExecuteDownload(entry); }
  bool ExecuteUpload(TDeviceEntry& entry, const std::string& path) override {
    return Form->ExecuteUpload(entry, path);
  }
  // The backup window itself serves as the restore target. The auxiliary target checks Form before
  // it asks for it.
  IPlcRestore& PlcRestore() override { return *Form; }
  void SetRunObserver(std::function<void(bool)> observer) override {
    Form->SetRunObserver(std::move(observer));
  }
  TBackupForm* Form = nullptr;
};

class TBrowserRole : public IBrowserWindow {
 public:
  // Unchecked as well; the measurement window reaches it only through roles.Browser, which stays
  // null until the browser exists.
  void ShowDataFiles(const std::vector<std::string>& files) override { Form->ShowDataFiles(files); }
  void ShowDataFile(const std::string& fileName) override { Form->ShowDataFile(fileName); }
  void ClearShowStatus() override { Form->ClearShowStatus(); }
  TBrowserForm* Form = nullptr;
};

// The protocol reports: measurement operation's direct printing, the
// browser's "Drucken ..." and the printer dialog, made after the browser.
class TPrintRole : public IProtocolPrinter, public IProtocolOutput, public IPrinterChoice {
 public:
  // Each call fails or does nothing while its window is missing. The print window and the printer
  // dialog are set by separate creations, so there is a gap in which printing works but the choice
  // dialog gives false.
  bool BeginPrint(bool direct) override { return Form != nullptr && Form->BeginPrint(direct); }
  bool PrintProtocol(const std::string& fileName, int kind, bool direct) override {
    return Form != nullptr && Form->PrintProtocol(fileName, kind, direct);
  }
  bool FinishPrint(bool direct) override { return Form != nullptr && Form->FinishPrint(direct); }
  bool Prepare(bool& all) override { return Form != nullptr && Form->Prepare(all); }
  bool Process(const std::string& fileName) override {
    return Form != nullptr && Form->Process(fileName);
  }
  void Finish() override {
    if (Form != nullptr) {
      Form->Finish();
    }
  }
  bool Execute(TPrintChoice& choice) override {
    return Dialog != nullptr && Dialog->Execute(choice);
  }
  TPrintForm* Form = nullptr;
  TPrinterDialogForm* Dialog = nullptr;
};

// The measurement window; a run exists from a successful start until its
// stop has ended.
class TMeasurementRole : public IMeasurementWindow {
 public:
  // Running follows the session, not the window. A hidden window can still have a running
  // measurement.
  bool Running() const override { return Form != nullptr && Form->Session().Active(); }
  bool Showing() const override { return Form != nullptr && Form->isVisible(); }
  bool StartMeasuring() override { return Form != nullptr && Form->StartSampling(); }
  // A minimized window is restored first, so ShowWindow brings up a normal-sized window.
  void BringToFront() override {
    if (Form != nullptr) {
      if (Form->isMinimized()) {
        Form->showNormal();
      }
      Form->ShowWindow();
    }
  }
  // The window's own CloseWindow decides how a running measurement ends.
  void CloseWindow() override {
    if (Form != nullptr) {
      Form->CloseWindow();
    }
  }
  TSampleForm* Form = nullptr;
};

class TAuxRole : public IAuxChannel {
 public:
  // Form is cleared when the auxiliary window is destroyed, so windows destroyed after it send
  // nothing through here.
  void SendSpontaneous(int kind, const QString& text) override {
    if (Form != nullptr) {
      Form->Channel().SendSpontaneous(kind, text);
    }
  }
  bool PollChannel() override { return Form != nullptr && Form->Channel().PollChannel(); }
  TAuxForm* Form = nullptr;
};

// The chart views name the program's cursors.
std::optional<QCursor> ProgramCursorByName(const QString& name) {
  // A linear search over five entries with an exact, case-sensitive match. Example: "crZoomIn"
  // gives ProgramCursor(crZoomIn), while "crzoomin" or an unknown name gives nullopt.
  static const std::pair<const char*, int> kCursors[] = {
      {"crZoomStd", crZoomStd}, {"crMoveHand", crMoveHand}, {"crCrossHair", crCrossHair},
      {"crZoomIn", crZoomIn},   {"crZoomOut", crZoomOut},
  };
  for (const auto& [cursorName, id] : kCursors) {
    if (name == QLatin1String(cursorName)) {
      return ProgramCursor(id);
    }
  }
  return std::nullopt;
}

// What the backup takes from the settings in effect.
TBackupOptions BackupOptionsOf(const TProgramSetup& setup) {
  // Taken from the settings in effect at each call. The log goes to the application folder, not
  // the parameter folder.
  const TProgramSettings& settings = setup.Settings();
  TBackupOptions options;
  options.Noname = settings.Noname;
  options.HelpTexts = settings.HelpTexts;
  options.AbortOnError = setup.LinkConfig().AbortOnError;
  options.ParameterFolder = setup.Folders().ParameterFolder;
  options.LogFolder = setup.Folders().ApplicationFolder;
  return options;
}

// What the parameter editor and its transfer take from the settings in
// effect.
TEditorSettings EditorSettingsOf(const TProgramSetup& setup) {
  // The baud rate is stored as an index and handed on as the decimal text of the rate that
  // BaudOfIndex maps it to.
  const TProgramSettings& settings = setup.Settings();
  TEditorSettings editor;
  editor.HelpTexts = settings.HelpTexts;
  editor.Interface.Interface = settings.Connection;
  editor.Interface.Baud = std::to_string(BaudOfIndex(settings.Baud1));
  editor.Interface.Parity = settings.Parity;
  editor.Language = settings.Language;
  editor.ParameterFolder = QString::fromStdString(setup.Folders().ParameterFolder);
  editor.DefaultPasswords = settings.DefaultPasswords;
  return editor;
}

// The windows in creation order; destroyed in reverse, the main window last,
// because the others are its children.
class TWindowSet {
 public:
  // Destruction clears the set in the same order as an explicit Clear.
  ~TWindowSet() { Clear(); }
  void Add(std::unique_ptr<QWidget> window) { windows_.push_back(std::move(window)); }
  // Popping from the back destroys the newest window first. The main window, added first, goes
  // last, after the windows it parents.
  void Clear() {
    while (!windows_.empty()) {
      windows_.pop_back();
    }
  }

 private:
  std::vector<std::unique_ptr<QWidget>> windows_;
};

TUserIni::TEnvironment StartEnvironment() {
  TUserIni::TEnvironment environment;
  // Without a primary screen, the width and height keep the defaults of TEnvironment.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    environment.ScreenWidth = screen->size().width();
    environment.ScreenHeight = screen->size().height();
  }
  environment.Now = ReadClock(false);
  // The version text is prefixed with "V".
  environment.VersionText = "V" + VersionText(ProgramVersion());
  return environment;
}

// F1 in the window opens Topic.
template <typename T>
std::unique_ptr<T> WithHelpTopic(std::unique_ptr<T> window, int topic) {
  // Returns the same window, so the call can wrap a make_unique directly.
  window->setProperty(kHelpTopicProperty, topic);
  return window;
}

// A window of a class that only needs its parent.
template <typename T>
auto Plain(TMainForm* const& parent) {
  // The lambda captures the pointer variable by reference and reads it only when called. create
  // calls it at once, after the main window has set it.
  return [&parent] { return std::make_unique<T>(parent); };
}

void WaitForDeadline(const QDeadlineTimer& deadline) {
  // The splash keeps painting while we wait. A timer may fire a little
  // early, so the deadline itself decides.
  while (!deadline.hasExpired()) {
    QEventLoop loop;
    // The timer waits the remaining milliseconds plus one, so a remaining time truncated down, or
    // zero, does not leave the deadline unexpired. Example: 120 ms left waits 121 ms, then the
    // loop checks the deadline again.
    QTimer::singleShot(static_cast<int>(deadline.remainingTime()) + 1, Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    if (loop.exec() < 0) {
      // The application is ending and runs no more loops; wait without one.
      QThread::msleep(static_cast<unsigned long>(deadline.remainingTime()) + 1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The instance check comes before the settings: a second copy must neither
  // rewrite "user.ini" (run mode, link state) under the running one nor show
  // anything. It still leaves its three start-log lines.
  TSingleInstance instance;
  // A second instance leaves before any application object, settings or window is created, and
  // ends with exit code 0.
  if (!instance.Acquire("Trivalon")) {
    const std::unique_ptr<TLog> log = CreateStartLog(TXdgSpecialFolders(), TStartLogMode::Append);
    log->Write("Trivalon.Start");
    log->Write("Trivalon.CreateMutex");
    log->Write("Trivalon.Halt");
    return 0;
  }

  // Created only after the instance check, so the second copy never opens a display connection.
  TTrivalonApplication app(argc, argv);
  TWidgetPrompts prompts;
  TProcessStarter starter;
  TProgramModules modules(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                          prompts, StartEnvironment());
  // Each step goes both to the start log and to the trace log.
  const auto step = [&modules](std::string_view text) {
    modules.StartLog().Write(text);
    LogTrace(text);
  };
  // The sink forwards uncaught exceptions to the crash reporter. It is set just below and removed
  // again before the windows are destroyed.
  const auto report = [&modules](std::exception_ptr error) {
    modules.CrashReporter().ReportException(error);
  };

  step("Trivalon.Start");
  step("Trivalon.CreateMutex");
  step("Trivalon.Application.Initialize");
  QApplication::setApplicationName(QStringLiteral("Trivalon 6148"));
  // The program ends with its main window, whatever else is open.
  QApplication::setQuitOnLastWindowClosed(false);
  app.SetExceptionSink(report);

  // An end requested before the message loop runs is kept for it.
  bool endRequested = false;
  TMainForm* mainForm = nullptr;
  TTerminationSignal termination;
  // An end request closes whatever box waits for an answer first (each
  // returns its escape answer to its caller), then the main window in order.
  // Boxes that the closing itself opens go the same way.
  QTimer endTimer;
  // Each tick closes at most one modal box and returns; a later tick checks again. Once none is
  // left, EndOnRequest runs once, guarded by endStarted. The timer keeps running, so boxes that
  // the ending opens are rejected in turn.
  endTimer.setInterval(50);
  bool endStarted = false;
  QObject::connect(&endTimer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
      return;
    }
    if (!endStarted && mainForm != nullptr && mainForm->isVisible()) {
      endStarted = true;
      mainForm->EndOnRequest();
    }
  });
  // With the main window up, the timer does the ending. Earlier, only the flag is set, and the
  // check before the message loop honours it.
  QObject::connect(&termination, &TTerminationSignal::Requested, [&] {
    if (mainForm != nullptr && mainForm->isVisible()) {
      LogMessage(kLevelNotice, "Trivalon: end requested by signal");
      endTimer.start();
    } else {
      endRequested = true;
    }
  });

  auto splash = std::make_unique<TSplashForm>();
  step("TSplashForm.Show");
  // Shown, repainted and given one pass of events so it is visible before the long window creation
  // starts.
  splash->show();
  step("TSplashForm.Update");
  splash->repaint();
  QCoreApplication::processEvents();
  // The minimum time counts from here, so creation time counts toward it, and the later wait
  // covers only what is left.
  const QDeadlineTimer deadline(TSplashForm::kMinimumShowMs, Qt::PreciseTimer);
  step("TSplashForm.Check");

  // The settings in effect; read and applied while the settings dialog is
  // created, as the start log has always shown it.
  TProgramSetup setup({modules.Folders(), &modules.UserIni(), modules.UserIni().Manual(),
                       UserLanguageOf(QLocale::system()).Id,
                       ReadDefaultMasterPassword(modules.Folders().ProgramFolder)});
  // The serial ports and the one link of the program. The link writes its
  // traffic to the recorder, so the recorder outlives it.
  TSerialList ports;
  // Declared before the link, so it is destroyed after it.
  TSnoopyRecorder traffic(modules.Snoopy());
  // The link makes its serial objects through this factory. Port numbers are resolved through the
  // port list, which is declared before the link.
  TLink link(
      [&ports] {
        return std::make_unique<TSerial>(4096, [&ports](int n) { return ports.DevicePathOf(n); });
      },
      prompts);
  TUserIniLinkSettings linkSettings(modules.UserIni());
  // The link keeps pointers to the user settings, the batch and the recorder.
  link.SetUserSettings(&linkSettings);
  TProtocolBatch batch(link, prompts);
  link.SetBatch(&batch);
  link.SetRecorder(&traffic);

  // The logging dialog puts its files on the desktop.
  std::string desktop;
  TXdgSpecialFolders().Lookup(TSpecialFolder::Desktop, desktop);
  TLoggingSession logging(modules.SysLog(), modules.Snoopy(), modules.CrashReporter(), desktop,
                          prompts);

  // Each window reaches the others through these members. They are filled as their windows are
  // created, so anything that runs earlier finds null.
  TProgramWindows roles;
  roles.Link = &link;
  std::unique_ptr<TWidgetFileDialogs> fileDialogs;
  TAccessControl access;
  // The help window comes into being the first time a topic is asked for.
  THelpSystem helpSystem(
      THelpSystem::HelpFolderOf(QString::fromStdString(modules.Folders().ProgramFolder)));
  // A window of its own, owned here rather than by the main window.
  std::unique_ptr<THelpForm> helpForm;
  // Example: F1 inside a modal dialog makes the help window application-modal. A later F1 from the
  // main window hides it and makes it non-modal again. When the help window is itself the active
  // modal window, its modality is left alone.
  const THelpTopicOpener openHelp = [&helpSystem, &helpForm](int topic) {
    if (helpForm == nullptr) {
      helpForm = std::make_unique<THelpForm>(helpSystem);
    }
    // Asked from a modal dialog, the help must not be blocked by it; it then
    // is modal itself until it is closed.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal != helpForm.get()) {
      const Qt::WindowModality wanted = modal != nullptr ? Qt::ApplicationModal : Qt::NonModal;
      if (helpForm->windowModality() != wanted) {
        helpForm->hide();  // a shown window keeps its modality
        helpForm->setWindowModality(wanted);
      }
    }
    helpForm->ShowTopic(topic);
  };
  roles.Help = openHelp;
  // Installed on the application, so F1 is seen in every window, the dialogs included.
  THelpKeyFilter helpKey(openHelp);
  app.installEventFilter(&helpKey);
  std::unique_ptr<TAccessDialogs> accessDialogs;
  TAccessDialogsRole accessDialogsRole;
  // Gets the role rather than the dialogs, because those are created near the end of the window
  // order.
  TConfirmations confirmations(access, prompts, accessDialogsRole);
  // The options are built from the current settings at each transfer, so changed settings apply
  // without rebuilding the device.
  TTransferDevice transferDevice(link, batch, [&setup] {
    const TEditorSettings settings = EditorSettingsOf(setup);
    TTransferOptions options;
    options.HelpTexts = settings.HelpTexts;
    options.Interface = settings.Interface;
    return options;
  });
  TParameterEditorRole parameterEditorRole;
  TBackupRole backupRole;
  TReportRole reportRole;
  TCupsPrinterList printers;
  TBrowserRole browserRole;
  TPrintRole printRole;
  TProgramSetupTargets setupTargets(modules.Translator(), link, helpSystem, helpForm);
  TSetupRole setupRole;
  TCommandLineRole commandLineRole;
  TMeasurementRole measurementRole;
  // What the host's commands reach; the windows it names come later.
  TSessionAuxTarget auxTarget(
      [&measurementRole] {
        // Null until the measurement window exists, so host commands that need a session find none
        // before then.
        return measurementRole.Form != nullptr ? &measurementRole.Form->Session() : nullptr;
      },
      {[&modules] { return modules.UserIni().SampleMode(); },
       [&mainForm, &measurementRole](bool normal) {
         // Only visible windows change state. Example: a hidden measurement window stays hidden
         // while the main window is minimized.
         const auto show = [normal](QWidget* window) {
           if (window == nullptr || !window->isVisible()) {
             return;
           }
           if (normal) {
             window->showNormal();
           } else {
             window->showMinimized();
           }
         };
         show(mainForm);
         show(measurementRole.Form);
       },
       [&setup] { return setup.Folders().ParameterFolder; },
       [&backupRole]() -> IPlcRestore* {
         // Null until the backup window exists.
         return backupRole.Form != nullptr ? &backupRole.PlcRestore() : nullptr;
       }});
  TAuxRole auxRole;
  // Starts the setups of script and executable plug-ins chosen in the rule
  // editor; a setup is a window of its own and may stay open long. It
  // outlives the windows.
  TPluginRunner setupRunner(24 * 3600);
  // The setup window's rule editing returns false until TActionForm sets this.
  TActionForm* actionForm = nullptr;
  TWindowSet windows;
  // Used on both the failure path and the normal path, so the two start-log lines appear either
  // way.
  const auto freeSplash = [&] {
    step("TSplashForm.Confirm");
    step("TSplashForm.Free");
    splash.reset();
  };
  try {
    // The ".Create" line is written before the factory runs, so a failing creation leaves its
    // class as the last line in the start log.
    const auto create = [&](std::string_view className, auto factory) {
      step(std::string(className) + ".Create");
      windows.Add(factory());
    };
    create("TMainForm", [&] {
      auto form = std::make_unique<TMainForm>(
          TMainForm::TContext{modules.UserIni(), prompts, starter, modules.Translator(),
                              TTranslator::DictionaryFile(QCoreApplication::applicationFilePath()),
                              QCoreApplication::arguments().mid(1), roles, report});
      mainForm = form.get();
      // Made right after the main window so that every later window can take it. Several of them
      // dereference it.
      fileDialogs = std::make_unique<TWidgetFileDialogs>(mainForm);
      roles.FileDialogs = fileDialogs.get();
      return form;
    });
    create("TAuxForm", [&] {
      auto form = std::make_unique<TAuxForm>(auxTarget, mainForm);
      const TManualOptions& manual = modules.UserIni().Manual();
      // The listen options come from the manual settings at creation only.
      form->Channel().SetAccess({manual.Listen, manual.AuxClients});
      form->Channel().SetSerialResolver(
          [&ports](int number) { return ports.DevicePathOf(number); });
      setupTargets.Channel = &form->Channel();
      auxRole.Form = form.get();
      roles.Aux = &auxRole;
      // Windows that go later must not reach it.
      QObject::connect(form.get(), &QObject::destroyed, [&setupTargets, &auxRole] {
        setupTargets.Channel = nullptr;
        auxRole.Form = nullptr;
      });
      return form;
    });
    create("TSetupForm", [&] {
      // The settings are loaded here, not earlier. The port overrides must be in place before
      // Enumerate numbers the ports, and Apply runs before the form so that language and link are
      // set when it is built.
      setup.Load();
      // The "PORTS" entries of the settings file pin port numbers to devices.
      ports.SetOverrides(setup.PortOverrides());
      ports.Enumerate(1);
      setup.Apply(setupTargets);
      TSetupForm::TContext context;
      context.Setup = &setup;
      context.Targets = &setupTargets;
      context.Prompts = &prompts;
      context.UserLanguageName = UserLanguageOf(QLocale::system()).Name;
      context.Help = openHelp;
      // The port choices are taken from the list at creation only.
      for (const TPortEntry& port : ports.Ports()) {
        context.Ports.emplace_back(port.Number, QString::fromStdString(port.DisplayText));
      }
      context.ConfirmStrict = [&confirmations](const QString& question) {
        return confirmations.ConfirmStrict(question);
      };
      context.EditAction = [&actionForm](TActionRec& rule) {
        return actionForm != nullptr && actionForm->EditAction(rule);
      };
      auto form = std::make_unique<TSetupForm>(std::move(context), mainForm);
      setupRole.Form = form.get();
      setupRole.Applied = [&access, &setup] {
        access.SetSecurityLevel(setup.Settings().User.SecurityLevel);
        access.SetMasterPassword(setup.MasterPassword());
      };
      // Run once now, so the access level and master password follow the loaded settings before
      // any confirmation is asked for.
      setupRole.Applied();
      roles.Settings = &setup.Settings();
      roles.Setup = &setupRole;
      return form;
    });
    create("TProtocolForm", [&] {
      return WithHelpTopic(std::make_unique<TProtocolForm>(batch, mainForm), kHelpProtocolBatch);
    });
    create("TSampleForm", [&] {
      TSampleContext context;
      context.Link = &link;
      context.Prompts = &prompts;
      // Reads the device list of the main window at each call, so the entries are current and
      // point into that list.
      context.Entries = [&mainForm] {
        std::vector<TDeviceEntry*> entries;
        TDeviceListModel& list = mainForm->DeviceList();
        for (int row = 0; row < list.Count(); ++row) {
          entries.push_back(&list.Entry(row));
        }
        return entries;
      };
      context.Verify = [&link, &prompts, &roles](const TDeviceEntry& entry) {
        TDeviceVerifier verifier(link, prompts);
        // Gives kVerifyNoEntry until the query window exists.
        return roles.Query != nullptr ? verifier.Verify(&entry, *roles.Query) : kVerifyNoEntry;
      };
      context.SampleMode = [&modules] { return modules.UserIni().SampleMode(); };
      context.SetSampleMode = [&modules](int mode) { modules.UserIni().SetSampleMode(mode); };
      context.Settings = [&setup, &modules] { return SampleSettingsOf(setup, &modules.UserIni()); };
      // The browser, print and auxiliary windows come later, so these lambdas look them up through
      // roles or printRole at each call.
      context.ShowDataFile = [&roles](const std::string& file) {
        if (roles.Browser != nullptr) {
          roles.Browser->ShowDataFile(file);
        }
      };
      context.ClearShowStatus = [&roles] {
        if (roles.Browser != nullptr) {
          roles.Browser->ClearShowStatus();
        }
      };
      context.BeginPrint = [&printRole](bool direct) { return printRole.BeginPrint(direct); };
      context.PrintProtocol = [&printRole](const std::string& file, int kind, bool direct) {
        return printRole.PrintProtocol(file, kind, direct);
      };
      context.FinishPrint = [&printRole](bool direct) { return printRole.FinishPrint(direct); };
      context.SendSpontaneous = [&roles](int kind, const QString& text) {
        if (roles.Aux != nullptr) {
          roles.Aux->SendSpontaneous(kind, text);
        }
      };
      TSampleFormOptions options;
      options.LoadPlacement = [&modules](TSamplePlacement& placement) {
        return LoadSamplePlacement(modules.UserIni(), placement);
      };
      options.SavePlacement = [&modules](const TSamplePlacement& placement) {
        SaveSamplePlacement(modules.UserIni(), placement);
      };
      options.Cursors = ProgramCursorByName;
      options.FileDialogs = fileDialogs.get();
      auto form =
          std::make_unique<TSampleForm>(std::move(context), openHelp, mainForm, std::move(options));
      // Started by the host or stopped by the window itself, the main
      // window follows.
      QObject::connect(&form->Session(), &TSampleSession::RunningChanged, mainForm,
                       [&mainForm](bool running) { mainForm->SetMeasuringMode(running); });
      measurementRole.Form = form.get();
      roles.Measurement = &measurementRole;
      return form;
    });
    // Windows that only need a parent are made by the Plain factory.
    create("TTeachForm", Plain<TTeachForm>(mainForm));
    create("TExtractForm", Plain<TExtractForm>(mainForm));
    create("TDebugForm", [&] {
      auto form = WithHelpTopic(std::make_unique<TDebugForm>(link, mainForm), kHelpCommandLine);
      commandLineRole.Form = form.get();
      roles.CommandLine = &commandLineRole;
      return form;
    });
    create("TActionForm", [&] {
      auto form = std::make_unique<TActionForm>(
          TActionForm::TContext{prompts, *fileDialogs, setup.Folders().PluginFolder, &setupRunner,
                                openHelp},
          mainForm);
      actionForm = form.get();
      return form;
    });
    create("TAddressForm", [&] {
      auto form = WithHelpTopic(std::make_unique<TAddressForm>(mainForm), kHelpAddress);
      // Keeps the raw window pointer; the set owns the window.
      roles.SelectAddress = [address = form.get()](int current, int& selected) {
        return address->SelectAddress(current, selected);
      };
      return form;
    });
    create("TParameterForm", [&] {
      auto form = std::make_unique<TParameterForm>(
          TParameterForm::TContext{confirmations, prompts, *fileDialogs, &transferDevice,
                                   [&setup] { return EditorSettingsOf(setup); },
                                   [&modules] { return modules.UserIni().NewDevice(); },
                                   [&modules](int value) { modules.UserIni().SetNewDevice(value); },
                                   openHelp},
          mainForm);
      parameterEditorRole.Form = form.get();
      roles.ParameterEditor = &parameterEditorRole;
      return form;
    });
    create("TBackupForm", [&] {
      auto form = std::make_unique<TBackupForm>(
          TBackupForm::TContext{link, prompts, *fileDialogs, confirmations,
                                [&roles] { return roles.Query; },
                                [&setup] { return BackupOptionsOf(setup); }, openHelp},
          mainForm);
      backupRole.Form = form.get();
      roles.Backup = &backupRole;
      return form;
    });
    create("TProgrammForm", Plain<TProgrammForm>(mainForm));
    create("TBrowserForm", [&] {
      TBrowserForm::TContext context;
      context.Help = openHelp;
      context.FileDialogs = fileDialogs.get();
      context.Prompts = &prompts;
      context.Options.Compare = [&modules] { return modules.UserIni().Compare(); };
      context.Options.Colors = [&setup] { return CurveColorsFrom(setup.Settings()); };
      context.Cursors = ProgramCursorByName;
      context.LoadPlacement = [&modules](TWindowPlacement& placement) {
        return LoadWindowPlacement(modules.UserIni(), "Position.Browser", placement);
      };
      context.SavePlacement = [&modules](const TWindowPlacement& placement) {
        SaveWindowPlacement(modules.UserIni(), "Position.Browser", placement);
      };
      // The browser prints through printRole, whose print window is created right after the
      // browser.
      context.Printer = &printRole;
      auto form = std::make_unique<TBrowserForm>(std::move(context), mainForm);
      browserRole.Form = form.get();
      roles.Browser = &browserRole;
      return form;
    });
    create("TPrintForm", [&] {
      TPrintForm::TContext context;
      context.Dialog = &printRole;
      context.DirectSetup = [&modules, &printers] {
        // Computed at each call from the saved printing settings and the printers found at that
        // moment.
        return DirectSetupOf(modules.UserIni().Printing(), AvailablePrinters(printers));
      };
      context.Options = [&setup, &modules] {
        TProtocolReportOptions options;
        options.Colors = CurveColorsFrom(setup.Settings());
        options.Compare = modules.UserIni().Compare();
        options.Header = ReportHeaderOf(setup.Settings(), DisplayName(),
                                        QString::fromStdString(VersionText(ProgramVersion())));
        return options;
      };
      // The folder text is appended as it stands. Example: a DataFolder of "/data/" gives
      // "/data/PDF/".
      context.PdfFolder = [&setup] { return setup.Folders().DataFolder + "PDF/"; };
      auto form = std::make_unique<TPrintForm>(std::move(context), mainForm);
      printRole.Form = form.get();
      roles.Print = &printRole;
      return form;
    });
    create("TPrinterDialogForm", [&] {
      TPrinterDialogForm::TContext context{
          prompts,
          *fileDialogs,
          printers,
          [&modules] { return modules.UserIni().Printing(); },
          [&modules](const TPrintingSettings& printing) {
            // Saves the file at once, so the printer choice survives even if the program does not
            // end normally.
            modules.UserIni().SetPrinting(printing);
            modules.UserIni().UpdateFile();
          },
          [&setup] { return QString::fromStdString(setup.Folders().DataFolder); },
          openHelp};
      auto form = std::make_unique<TPrinterDialogForm>(std::move(context), mainForm);
      printRole.Dialog = form.get();
      return form;
    });
    create("TExportForm", Plain<TExportForm>(mainForm));
    create("TDeviceForm", [&] {
      auto form = std::make_unique<TDeviceForm>(
          [&roles](const QString& question) {
            // Gives false until roles.ConfirmUser is set after the access dialogs.
            return roles.ConfirmUser && roles.ConfirmUser(question);
          },
          openHelp, mainForm);
      roles.EditStation = [station = form.get()](TDeviceEntry& entry,
                                                 const std::vector<const TDeviceEntry*>& list) {
        return station->EditStation(entry, list);
      };
      return form;
    });
    create("TFileDialogForm", Plain<TFileDialogForm>(mainForm));
    create("TStatisticForm", Plain<TStatisticForm>(mainForm));
    create("TAbortForm", Plain<TAbortForm>(mainForm));
    // The access dialogs come as one set, owned by it; their lines keep
    // their places in the start log.
    step("THelptextForm.Create");
    // Not added to the window set: the access dialogs are owned by accessDialogs, declared before
    // the set.
    accessDialogs = std::make_unique<TAccessDialogs>(openHelp, mainForm);
    accessDialogsRole.Dialogs = accessDialogs.get();
    // Both confirmations become available only now, when the dialogs behind them exist.
    roles.ConfirmUser = [&confirmations](const QString& question) {
      return confirmations.ConfirmUser(question);
    };
    roles.ConfirmSimple = [&confirmations](const QString& question) {
      return confirmations.ConfirmSimple(question);
    };
    create("TFolderSelectForm", Plain<TFolderSelectForm>(mainForm));
    create("TReportForm", [&] {
      TReportForm::TContext context{
          prompts,
          *fileDialogs,
          printers,
          [&setup] { return ReportOptionsOf(setup.Settings(), setup.Manual()); },
          [&modules] { return modules.UserIni().Printing(); },
          [&setup] {
            return ReportHeaderOf(setup.Settings(), DisplayName(),
                                  QString::fromStdString(VersionText(ProgramVersion())));
          },
          openHelp};
      auto form = std::make_unique<TReportForm>(std::move(context), mainForm);
      reportRole.Form = form.get();
      roles.Report = &reportRole;
      return form;
    });
    // Lines for dialogs created elsewhere keep their places in the start log.
    step("TConfirmDlg.Create");
    step("TPasswordDlg.Create");
    create("TQueryForm", [&] {
      auto form = WithHelpTopic(std::make_unique<TQueryForm>(mainForm), kHelpQuery);
      // From here on, verification and backup, which look up roles.Query at call time, find the
      // query window.
      roles.Query = form.get();
      return form;
    });
    create("TAboutForm", [&] {
      auto form = WithHelpTopic(std::make_unique<TAboutForm>(mainForm), kHelpAbout);
      roles.About = form.get();
      return form;
    });
    step("TFamilyForm.Create");
    create("TMemoryForm", [&] {
      // The clock reads the time anew at each show, so each show gets a fresh preset name.
      auto form = WithHelpTopic(std::make_unique<TMemoryForm>(
                                    logging, [] { return ReadClock(false); }, mainForm),
                                kHelpLogging);
      roles.Logging = form.get();
      return form;
    });
  } catch (...) {
    // The splash is freed before the exception leaves main, so its log lines are written on a
    // failed start as well.
    freeSplash();
    throw;
  }

  // The host may ask for the end through the auxiliary channel while the
  // splash still shows; the message loop then does not start at all.
  QObject::connect(
      mainForm, &TMainForm::Closed, &app,
      [&endRequested] {
        // Queued, so this runs from an event loop after the close has finished. A request through
        // the auxiliary channel during the wait ends in the wait's loop, and the message loop
        // below is skipped.
        endRequested = true;
        QCoreApplication::quit();
      },
      Qt::QueuedConnection);

  step("Trivalon.Wait");
  // Waits only the time left of the splash minimum. Events, including the queued end, are handled
  // meanwhile.
  WaitForDeadline(deadline);
  freeSplash();

  int result = 0;
  if (!endRequested) {
    step("Application.Run");
    mainForm->show();
    result = QApplication::exec();
  }
  // Removed before Clear, so exceptions no longer go to the crash reporter while the windows are
  // destroyed.
  app.SetExceptionSink({});
  // Cleared explicitly while every object the windows reach is still alive. Nothing of main has
  // been destroyed yet.
  windows.Clear();
  return result;
}
