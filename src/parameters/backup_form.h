#pragma once

#include <QPixmap>
#include <functional>
#include <string>

#include "parameters/backup_file.h"
#include "parameters/backup_job.h"
#include "platform/dialog_base_form.h"
#include "platform/help_topics.h"

class IFileDialogs;
class IUserPrompts;
class IVerifyWindow;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class TConfirmations;
class TLink;
struct TDeviceEntry;

// The status line's symbol and the mark of OK and critical log lines, Size
// pixels square; null for None.
QPixmap BackupSymbol(TStatusSymbol symbol, int size);

// "Sicherung von Geräteparametern": download of an instrument's settings
// into a signed backup file and their restore, by hand or on a PLC's
// command. Binds its controls to TBackupJob.
class TBackupForm : public TDialogBase, public IBackupView, public IPlcRestore {
  Q_OBJECT

 public:
  struct TContext {
    TLink& Link;
    IUserPrompts& Prompts;
    IFileDialogs& FileDialogs;
    TConfirmations& Confirmations;
    // "Gerät nicht gefunden"; it comes into being after this window.
    std::function<IVerifyWindow*()> QueryWindow;
    // Read at every run.
    std::function<TBackupOptions()> Options;
    THelpTopicOpener Help;
  };

  explicit TBackupForm(TContext context, QWidget* parent = nullptr);
  ~TBackupForm() override;

  // Mode 1, modal; true when the window was closed with "Schließen".
  bool ExecuteDownload(TDeviceEntry& entry);
  // Mode 2, modal after the file check (Path in UTF-8); false at once for
  // a file without COMMON or program section.
  bool ExecuteUpload(TDeviceEntry& entry, const std::string& path);

  // Mode 3.
  bool PrepareRestore(int address, const std::string& path) override;
  bool ExecuteRestore() override;

  // Told true when a download or restore starts and false when it ends.
  void SetRunObserver(std::function<void(bool running)> observer) {
    runObserver_ = std::move(observer);
  }
  bool Working() const { return working_; }

  TBackupMode Mode() const { return mode_; }
  TBackupJob& Job() { return job_; }
  const TBackupCheck& Check() const { return check_; }

  // IBackupView
  void ShowDevice(const QString& text) override;
  void ShowStatus(const QString& text, TStatusSymbol symbol) override;
  void ShowSection(const QString& text) override;
  void ShowCommand(const QString& text) override;
  void ShowMessage(const QString& text, TVerdictColour colour) override;
  void SetProgressMax(int maximum) override;
  void SetProgress(int value) override;
  void AddLogLine(const QString& line, TLogStyle style) override;
  void Beep() override;
  void Step() override;

  QLabel* LabelDevice() const { return LabelDevice_; }
  QLabel* LabelStatus() const { return LabelStatus_; }
  QLabel* StatusSymbol() const { return StatusSymbol_; }
  QLabel* LabelSection() const { return LabelSection_; }
  QLabel* LabelCommand() const { return LabelCommand_; }
  QLabel* LabelMessage() const { return LabelMessage_; }
  QProgressBar* Progress() const { return Progress_; }
  QListWidget* Log() const { return Log_; }
  QPushButton* ButtonExecute() const { return ButtonExecute_; }
  QPushButton* ButtonClose() const { return ButtonClose_; }
  // The shown symbol and colour, as the view was told.
  TStatusSymbol ShownSymbol() const { return shownSymbol_; }
  TVerdictColour ShownColour() const { return shownColour_; }
  static TLogStyle LineStyle(const QListWidget& log, int row);

  void ButtonExecuteClick();
  void ButtonCloseClick();

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FormShow();
  void FormDeactivate();
  void ResetWindow();
  void CheckDevice();
  QString ExecuteCaption() const;
  // Runs one download or restore with the window locked.
  void RunWork(const std::function<void()>& work);
  void RunDownload();
  void RunRestore();
  void ShowDefects();
  bool ShowModal();
  void CopyLog();

  TContext context_;
  TConfirmationQuestions questions_;
  TBackupJob job_;
  TBackupMode mode_ = TBackupMode::Download;
  TDeviceEntry* entry_ = nullptr;
  int address_ = 0;
  TBackupCheck check_;
  bool prepared_ = false;
  bool deviceFound_ = false;
  bool working_ = false;
  bool waitCursor_ = false;
  // Set when the window is closed; until then leaving it calls it back.
  bool hasResult_ = true;
  bool closedWithButton_ = false;
  std::function<void(bool)> runObserver_;
  TStatusSymbol shownSymbol_ = TStatusSymbol::None;
  TVerdictColour shownColour_ = TVerdictColour::Black;

  QLabel* LabelDevice_ = nullptr;
  QLabel* StatusSymbol_ = nullptr;
  QLabel* LabelStatus_ = nullptr;
  QLabel* LabelSection_ = nullptr;
  QLabel* LabelCommand_ = nullptr;
  QLabel* LabelMessage_ = nullptr;
  QProgressBar* Progress_ = nullptr;
  QListWidget* Log_ = nullptr;
  QPushButton* ButtonExecute_ = nullptr;
  QPushButton* ButtonClose_ = nullptr;
};
