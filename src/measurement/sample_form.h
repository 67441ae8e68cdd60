#pragma once

// "Messbetrieb": the window of measurement operation. It binds the
// session's rows, messages and actions to views and shows its status; the
// session does the work.

#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>

#include "measurement/sample_session.h"
#include "platform/help_key_ui.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

// Widths of the status panels: running time, measurements, disk, messages.
inline constexpr std::array<int, 4> kSampleStatusWidths = {80, 140, 320, 200};
inline constexpr int kSampleTimerMs = 500;

class TSampleForm : public QDialog, public ISampleView {
  Q_OBJECT

 public:
  TSampleForm(TSampleContext context, THelpTopicOpener help, QWidget* parent = nullptr);
  ~TSampleForm() override;

  TSampleSession& Session() { return *session_; }

  // Starts measurement operation; the window shows itself when it started.
  bool StartSampling();
  void ShowWindow() override;
  void CloseWindow() override;

  QPushButton* ButtonClose() const { return ButtonClose_; }
  QPushButton* ButtonPause() const { return ButtonPause_; }
  QPushButton* ButtonHelp() const { return ButtonHelp_; }
  QTableView* ProductionView() const { return ProductionView_; }
  QTableView* MessageView() const { return MessageView_; }
  QString StatusText(int panel) const;
  // One tick of the window's timer, as the timer gives it.
  void SampleTimerTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void CreateControls();
  void EnableButtons(bool enabled);
  void ButtonPauseClick();
  void ButtonHelpClick();
  void ApplyPaused(bool paused);
  void ApplyBusy(bool busy);
  void ApplyActionsCaption();

  std::unique_ptr<TSampleSession> session_;
  THelpTopicOpener help_;
  QTimer SampleTimer;
  bool busy_ = false;

  QTableView* ProductionView_ = nullptr;
  QTabWidget* Pages_ = nullptr;
  QTableView* ActionView_ = nullptr;
  QTableView* MessageView_ = nullptr;
  QPushButton* ButtonClose_ = nullptr;
  QPushButton* ButtonPause_ = nullptr;
  QPushButton* ButtonHelp_ = nullptr;
  std::array<QLabel*, 4> statusPanels_{};
};
