#pragma once

// "Messbetrieb": the window of measurement operation. It binds the
// session's rows, messages and actions to views, shows its status and, in
// the details area, the statistics and curves of the selected instrument;
// the session and the details logic do the work.

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "measurement/sample_details.h"
#include "measurement/sample_session.h"
#include "platform/curve_chart_ui.h"
#include "platform/help_key_ui.h"

class IFileDialogs;
class IUserPrompts;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class TChartAdapter;
class TCurveChartView;
class TSampleRowIcons;

// Widths of the status panels: running time, measurements, disk, messages.
inline constexpr std::array<int, 4> kSampleStatusWidths = {80, 140, 320, 200};
inline constexpr int kSampleTimerMs = 500;
// Heights: without details, the least with them, and what the list, the
// buttons and the status keep of the window when they are shown.
inline constexpr int kSampleHiddenHeight = 180;
inline constexpr int kSampleDetailMinHeight = 560;
inline constexpr int kSampleDetailMargin = 150;
inline constexpr int kSampleMinWidth = 780;

// The details pages in their order (help topic = window's + page + 1).
enum TSamplePage : int {
  kPageHours = 0,
  kPagePrograms = 1,
  kPageCurves = 2,
  kPageActions = 3,
  kPageMessages = 4,
  kSamplePageCount
};

struct TSampleFormOptions {
  // "Position.Sample"; without them the window takes its default place.
  std::function<bool(TSamplePlacement&)> LoadPlacement;
  std::function<void(const TSamplePlacement&)> SavePlacement;
  // The program's cursors on the curve charts.
  TCurveChart::TCursorLookup Cursors;
  // Where the charts' "Als PNG speichern ..." asks for a file.
  IFileDialogs* FileDialogs = nullptr;
};

class TSampleForm : public QDialog, public ISampleView {
  Q_OBJECT

 public:
  TSampleForm(TSampleContext context, THelpTopicOpener help, QWidget* parent = nullptr,
              TSampleFormOptions options = {});
  ~TSampleForm() override;

  TSampleSession& Session() { return *session_; }
  TSampleDetails& Details() { return *details_; }

  // Starts measurement operation; the window shows itself when it started.
  bool StartSampling();
  void ShowWindow() override;
  void CloseWindow() override;

  // The details area (ISampleView), on the UI thread.
  int ChartFor(const TDeviceEntry& entry) const override;
  void ShowProtocol(const std::string& file, int chart) override;
  void ResetCharts() override;
  void RefreshStatistics(const TDeviceEntry& entry) override;

  QPushButton* ButtonClose() const { return ButtonClose_; }
  QPushButton* ButtonDetails() const { return ButtonDetails_; }
  QPushButton* ButtonPause() const { return ButtonPause_; }
  QPushButton* ButtonHelp() const { return ButtonHelp_; }
  QTableView* ProductionView() const { return ProductionView_; }
  QTableView* MessageView() const { return MessageView_; }
  QTabWidget* Pages() const { return Pages_; }
  QCheckBox* CheckNumeric() const { return CheckNumeric_; }
  QCheckBox* CheckDuo() const { return CheckDuo_; }
  QFrame* DuoPanel() const { return DuoPanel_; }
  TCurveChart* CurveChart(int index) const { return Charts_.at(static_cast<std::size_t>(index)); }
  QWidget* ChartPanel(int index) const { return ChartPanels_.at(static_cast<std::size_t>(index)); }
  QLabel* ChartTitle(int index) const { return ChartTitles_.at(static_cast<std::size_t>(index)); }
  QTableWidget* NumericGrid(int index) const { return Grids_.at(static_cast<std::size_t>(index)); }
  TChartAdapter* HourChart() const { return HourChart_; }
  TChartAdapter* ProgramChart() const { return ProgramChart_; }
  QString StatusText(int panel) const;
  QLabel* StatusPanel(int panel) const { return statusPanels_.at(static_cast<std::size_t>(panel)); }
  bool DetailsShown() const { return detailsShown_; }
  // "Details >>" (true) or "<< Details" (false).
  void SetDetails(bool shown);
  // What "Hilfe ..." opens now.
  int HelpTopic() const;
  // One tick of the window's timer, as the timer gives it.
  void SampleTimerTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;

 private:
  void CreateControls();
  QWidget* CreateStatisticsPage(TChartAdapter*& chart, const QString& name);
  QWidget* CreateCurvePage();
  void RestorePlacement();
  void SavePlacement();
  void EnableButtons(bool enabled);
  void ButtonDetailsClick();
  void ButtonPauseClick();
  void ButtonHelpClick();
  void FitDetails();
  void SelectionChanged();
  int SelectedRow() const;
  const TDeviceEntry* SelectedEntry() const;
  std::span<const TProductionRow> RunRows() const;
  void FillStatistics(const TDeviceEntry* entry);
  void ApplyChartState();
  void ApplyChart(int index);
  void ApplyCurveVisibility();
  void ApplyPaused(bool paused);
  void ApplyBusy(bool busy);
  void ApplyActionsCaption();
  void ApplyMessageMark();

  IUserPrompts* prompts_ = nullptr;
  std::unique_ptr<TSampleSession> session_;
  THelpTopicOpener help_;
  TSampleFormOptions options_;
  QTimer SampleTimer;
  bool busy_ = false;
  bool detailsShown_ = false;
  int rememberedHeight_ = kSampleDetailMinHeight;

  QTableView* ProductionView_ = nullptr;
  TSampleRowIcons* RowIcons_ = nullptr;
  QTabWidget* Pages_ = nullptr;
  TChartAdapter* HourChart_ = nullptr;
  TChartAdapter* ProgramChart_ = nullptr;
  QCheckBox* CheckNumeric_ = nullptr;
  QFrame* DuoPanel_ = nullptr;
  QCheckBox* CheckDuo_ = nullptr;
  std::array<QWidget*, kDetailCharts> ChartPanels_{};
  std::array<QLabel*, kDetailCharts> ChartTitles_{};
  std::array<TCurveChart*, kDetailCharts> Charts_{};
  std::array<TCurveChartView*, kDetailCharts> ChartViews_{};
  std::array<QTableWidget*, kDetailCharts> Grids_{};
  QTableView* ActionView_ = nullptr;
  QTableView* MessageView_ = nullptr;
  QPushButton* ButtonClose_ = nullptr;
  QPushButton* ButtonDetails_ = nullptr;
  QPushButton* ButtonPause_ = nullptr;
  QPushButton* ButtonHelp_ = nullptr;
  std::array<QLabel*, 4> statusPanels_{};
  std::unique_ptr<TSampleDetails> details_;
};
