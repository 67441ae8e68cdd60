#pragma once

// The roles that other windows play for the main window. The main window is
// created first, so it reaches the others through this record, which the
// start-up fills as the windows come into being. A role left empty means
// its window has not grown that ability yet, and the commands that need it
// stay disabled.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/help_topics.h"

class IFileDialogs;
class IPlcRestore;
class IVerifyWindow;
class TAboutForm;
class TLink;
struct TDeviceEntry;
struct TProgramSettings;

// The measurement window.
class IMeasurementWindow {
 public:
  virtual ~IMeasurementWindow() = default;
  // Measurement operation is running.
  virtual bool Running() const = 0;
  virtual bool Showing() const = 0;
  // Prepares the instruments and starts operation; false when it did not start.
  virtual bool StartMeasuring() = 0;
  virtual void BringToFront() = 0;
  // Closing the window stops measurement operation.
  virtual void CloseWindow() = 0;
};

// The auxiliary channel to a host.
class IAuxChannel {
 public:
  virtual ~IAuxChannel() = default;
  virtual void SendSpontaneous(int kind, const QString& text) = 0;
  // Serves the channel; true when the host asked the program to end.
  virtual bool PollChannel() = 0;
};

// The settings dialog.
class ISetupDialog {
 public:
  virtual ~ISetupDialog() = default;
  // Modal; true on OK (the settings are saved and applied then).
  virtual bool Execute() = 0;
};

// The logging dialog and the stop of all logging.
class ILoggingDialog {
 public:
  virtual ~ILoggingDialog() = default;
  // Modal; true on OK (the recordings run then).
  virtual bool Execute() = 0;
  virtual void StopLogging() = 0;
};

// The command line dialog.
class ICommandLineDialog {
 public:
  virtual ~ICommandLineDialog() = default;
  // Modal; opens the link while it shows. Address: where the dialog starts,
  // the selected row's; -1 keeps the last one.
  virtual void Execute(int address) = 0;
};

// The parameter editor.
class IParameterEditor {
 public:
  virtual ~IParameterEditor() = default;
  // A parameter file: new when Path is empty or names no file.
  virtual void ExecuteEditNew(const std::string& path) = 0;
  // Edits the parameters of one verified instrument; the address it has
  // afterwards, or -1. List is the whole device list (a new address must
  // not be taken).
  virtual int ExecuteEditOne(TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list) = 0;
  // Edits the parameters of several verified instruments at once; one
  // character per address, its code being the address. Family and firmware
  // of each come from the list.
  virtual void ExecuteEditAll(const std::string& addresses,
                              const std::vector<const TDeviceEntry*>& list) = 0;
};

// "Sicherung von Geräteparametern".
class IBackupWindow {
 public:
  virtual ~IBackupWindow() = default;
  // Backs the instrument's settings up into a file the window asks for;
  // modal. True when the window was closed with "Schließen".
  virtual bool ExecuteDownload(TDeviceEntry& entry) = 0;
  // Restores a backup file (Path in UTF-8) into the instrument; modal
  // after the file check. False at once for a file of no use.
  virtual bool ExecuteUpload(TDeviceEntry& entry, const std::string& path) = 0;
  // The restore on a PLC's command, for the auxiliary channel.
  virtual IPlcRestore& PlcRestore() = 0;
  // Told true when a download or restore starts (a PLC's too) and false
  // when it ends; the main window locks the link commands meanwhile.
  virtual void SetRunObserver(std::function<void(bool running)> observer) = 0;
};

// "Messprotokolle", the protocol browser.
class IBrowserWindow {
 public:
  virtual ~IBrowserWindow() = default;
  // Modal with these protocol files (UTF-8 paths).
  virtual void ShowDataFiles(const std::vector<std::string>& files) = 0;
  // A new protocol of measurement operation, shown without blocking.
  virtual void ShowDataFile(const std::string& fileName) = 0;
  // Measurement operation starts: new protocols are shown again after the
  // person closed the window.
  virtual void ClearShowStatus() = 0;
};

// "Geräteparameter drucken", the parameter report.
class IReportWindow {
 public:
  virtual ~IReportWindow() = default;
  // Modal for a parameter or backup file (Path in UTF-8); false at once,
  // after a message, for a file that cannot be read.
  virtual bool ExecuteReport(const std::string& path) = 0;
};

// The protocol reports (TPrintForm). Measurement operation prints directly:
// BeginPrint(true) once per run, PrintProtocol for each new protocol,
// FinishPrint(true) at the run's end.
class IProtocolPrinter {
 public:
  virtual ~IProtocolPrinter() = default;
  virtual bool BeginPrint(bool direct) = 0;
  // Kind 1 page, 2 list, 3 curve family.
  virtual bool PrintProtocol(const std::string& fileName, int kind, bool direct) = 0;
  virtual bool FinishPrint(bool direct) = 0;
};

struct TProgramWindows {
  // The program settings in effect.
  const TProgramSettings* Settings = nullptr;
  ISetupDialog* Setup = nullptr;
  IMeasurementWindow* Measurement = nullptr;
  IAuxChannel* Aux = nullptr;
  ILoggingDialog* Logging = nullptr;
  TAboutForm* About = nullptr;
  ICommandLineDialog* CommandLine = nullptr;
  // Asks before an action that changes an instrument, by the security level.
  std::function<bool(const QString& question)> ConfirmUser;
  // Yes/no about local data, whatever the security level.
  std::function<bool(const QString& question)> ConfirmSimple;

  // The program's one link to the instruments.
  TLink* Link = nullptr;
  // The station properties of an entry among the whole list; true on OK.
  std::function<bool(TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list)>
      EditStation;
  // The bus address grid; true with the chosen address.
  std::function<bool(int current, int& selected)> SelectAddress;
  // "Gerät nicht gefunden", waiting for the right instrument.
  IVerifyWindow* Query = nullptr;
  IParameterEditor* ParameterEditor = nullptr;
  IBackupWindow* Backup = nullptr;
  IReportWindow* Report = nullptr;
  IBrowserWindow* Browser = nullptr;
  IProtocolPrinter* Print = nullptr;
  // Opens the help window at a topic.
  THelpTopicOpener Help;
  IFileDialogs* FileDialogs = nullptr;
};
