#pragma once

// The roles that other windows play for the main window. The main window is
// created first, so it reaches the others through this record, which the
// start-up fills as the windows come into being. A role left empty means
// its window has not grown that ability yet, and the commands that need it
// stay disabled.

#include <QString>
#include <functional>

class TAboutForm;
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
  // Modal; opens the link while it shows.
  virtual void Execute() = 0;
};

struct TProgramWindows {
  // The current program settings, held by the settings dialog.
  const TProgramSettings* Settings = nullptr;
  ISetupDialog* Setup = nullptr;
  IMeasurementWindow* Measurement = nullptr;
  IAuxChannel* Aux = nullptr;
  ILoggingDialog* Logging = nullptr;
  TAboutForm* About = nullptr;
  ICommandLineDialog* CommandLine = nullptr;
  // Asks before an action that changes an instrument, by the security level.
  std::function<bool(const QString& question)> ConfirmUser;
};
