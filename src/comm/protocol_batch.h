#pragma once

// The command batch behind the window "TProtocolForm": counts the progress
// of a long run of transfers, lists the commands that failed, stops the
// batch at the first error under "Abbruch bei Fehler", and lets the user
// cancel. The window only mirrors TProtocolView.

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "comm/link.h"

class IUserPrompts;

// What the window shows.
struct TProtocolView {
  bool Showing = false;
  bool ProgressVisible = false;
  int ProgressMax = 0;
  int Progress = 0;
  QString Caption;
  QString ErrorText;
  QString ButtonCaption;
  bool FullHeight = false;
  bool WarningsVisible = false;
  QStringList Warnings;
};

// Outcomes while a batch runs.
inline constexpr int kBatchOk = 0;
inline constexpr int kBatchErrorAbort = 1;
inline constexpr int kBatchSomeFailed = 2;

// Results of Finish.
inline constexpr int kFinishError = 0;
inline constexpr int kFinishComplete = 1;
inline constexpr int kFinishCancelled = 2;

class TProtocolBatch : public ILinkBatch {
 public:
  TProtocolBatch(TLink& link, IUserPrompts& prompts);
  ~TProtocolBatch() override;
  TProtocolBatch(const TProtocolBatch&) = delete;
  TProtocolBatch& operator=(const TProtocolBatch&) = delete;

  // Called after every change of the view.
  void SetViewChanged(std::function<void()> changed) { viewChanged_ = std::move(changed); }
  // Lets the user interface handle pending events between transfers.
  void SetProcessEvents(std::function<void()> process) { processEvents_ = std::move(process); }

  void Start(int stepCount);
  void Step(int delta) override;
  // SendCommand; a failure is listed with the command's description.
  bool Execute(int address, std::string_view command);
  // A line for the list of what went wrong, as a refused command's.
  void AddWarning(const QString& line);
  void ShowError() override;
  // 0 error abort (window stays), 1 complete or some commands failed (the
  // window stays and lists them), 2 cancelled. Re-arms the link.
  int Finish();
  // The window's button: during a batch it cancels the rest.
  void ButtonClick();

  bool Showing() const override { return view_.Showing; }
  const TProtocolView& View() const { return view_; }
  int Outcome() const { return outcome_; }
  int Total() const { return total_; }

 private:
  void Changed();

  TLink& link_;
  IUserPrompts& prompts_;
  std::function<void()> viewChanged_;
  std::function<void()> processEvents_;
  TProtocolView view_;
  int total_ = 0;
  int outcome_ = kBatchOk;
  bool running_ = false;
  bool cancelled_ = false;
};
