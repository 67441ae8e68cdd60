#pragma once

// "Messprotokolle": the protocol browser's window. It binds its controls to
// TProtocolBrowser and shows what that holds; the chart is a TCurveChart
// with its view.

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/curve_chart_ui.h"
#include "platform/help_topics.h"
#include "review/protocol_browser.h"
#include "settings/window_placement.h"

class IFileDialogs;
class IUserPrompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QTreeView;
class TBrowserListModel;
class TCurveChartView;
class TPointsModel;

// An image of the browser's image list (kImageIO ... kImageSortDown) at
// Size pixels; null for kImageNone.
QPixmap BrowserImage(int image, int size);

inline constexpr int kBrowserMinWidth = 630;
inline constexpr int kBrowserMinHeight = 584;
// At this window height or less the points grid is hidden.
inline constexpr int kBrowserGridHeightLimit = 670;
// The points grid's height at a window height; 0 = hidden.
int PointsGridHeight(int windowHeight);

class TBrowserForm : public QDialog {
  Q_OBJECT

 public:
  struct TContext {
    THelpTopicOpener Help;
    IFileDialogs* FileDialogs = nullptr;  // "Als ... speichern" of the chart
    IUserPrompts* Prompts = nullptr;
    TBrowserOptions Options;
    TCurveChart::TCursorLookup Cursors;
    // "Position.Browser"; without them the window takes its default place.
    std::function<bool(TWindowPlacement&)> LoadPlacement;
    std::function<void(const TWindowPlacement&)> SavePlacement;
    // Printing and export; their buttons stay disabled without them.
    IProtocolOutput* Printer = nullptr;
    IProtocolOutput* Exporter = nullptr;
    // Opens a protocol with the program the desktop has for it.
    std::function<void(const QUrl&)> OpenUrl;
  };

  explicit TBrowserForm(TContext context, QWidget* parent = nullptr);
  ~TBrowserForm() override;

  // Modal with the protocols the selection found.
  void ShowDataFiles(const std::vector<std::string>& files);
  // A new protocol of measurement operation; shows the window without
  // blocking when it is not showing.
  void ShowDataFile(const std::string& fileName);
  void ClearShowStatus();

  TProtocolBrowser& Browser() { return *browser_; }
  TCurveChartView& ChartView() { return *ChartView_; }

  // Controls, for tests.
  QTreeView* List() const { return List_; }
  QTabWidget* Pages() const { return Pages_; }
  QTableView* PointsGrid() const { return PointsGrid_; }
  QTimer& TitleTimer() { return TitleTimer_; }
  QPushButton* ButtonPrint() const { return ButtonPrint_; }
  QPushButton* ButtonExport() const { return ButtonExport_; }
  QPushButton* ButtonClose() const { return ButtonClose_; }
  QLabel* StatusPanel(int n) const { return Status_[static_cast<std::size_t>(n)]; }
  QLineEdit* ExtrasEdit(int n) const { return ExtrasEdits_[static_cast<std::size_t>(n)]; }

  // Event handlers.
  void TitleTimerTimer();
  void ButtonCloseClick();
  void ButtonHelpClick();
  void ButtonPrintClick();
  void ButtonExportClick();

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* CreateTools();
  QWidget* CreateSidePanel();
  void CreatePages();
  QWidget* CreateCurvePage();
  QWidget* CreateWindowPage();
  QWidget* CreatePluginPage();
  QWidget* CreateExtrasPage();
  QWidget* CreateSwitchPage();
  QWidget* CreateNumericPage();
  void RestorePlacement();
  void SavePlacement();

  void Refresh(uint32_t what);
  void RefreshList();
  void RefreshPages();
  void RefreshCursor();
  void RefreshTools();
  void SyncSelection();
  void ListCurrentChanged(int row);
  void ListDoubleClick(int row);
  void RunOutput(IProtocolOutput& output, bool exporting);
  void SetOutputLocks(bool running, bool exporting);
  std::vector<int> SelectedRows() const;

  TContext context_;
  std::unique_ptr<TProtocolBrowser> browser_;
  bool syncing_ = false;
  bool cancelOutput_ = false;

  QTreeView* List_ = nullptr;
  TBrowserListModel* ListModel_ = nullptr;
  TCurveChart* Chart_ = nullptr;
  TCurveChartView* ChartView_ = nullptr;
  QTabWidget* Pages_ = nullptr;
  QTableView* PointsGrid_ = nullptr;
  TPointsModel* PointsModel_ = nullptr;
  std::array<QLineEdit*, 6> CursorEdits_{};
  QToolButton* ToolMeasure_ = nullptr;
  QToolButton* ToolZoom_ = nullptr;
  QCheckBox* CheckCrosshair_ = nullptr;
  QCheckBox* CheckBundle_ = nullptr;
  QCheckBox* CheckEnvelope_ = nullptr;
  QPushButton* ButtonReset_ = nullptr;
  QComboBox* ComboLine_ = nullptr;
  QComboBox* ComboZoom_ = nullptr;
  std::array<QLineEdit*, 8> CurveEdits_{};
  QTabBar* WindowTabs_ = nullptr;
  QLabel* WindowCaption_ = nullptr;
  std::array<QLabel*, kWindowPageRows> WindowLabels_{};
  std::array<std::array<QLineEdit*, 2>, kWindowPageRows> WindowEdits_{};
  QTabBar* PluginTabs_ = nullptr;
  std::array<QLabel*, 6> PluginLabels_{};
  std::array<QLineEdit*, 6> PluginEdits_{};
  std::array<QLabel*, 6> ExtrasImages_{};
  std::array<QLineEdit*, 6> ExtrasEdits_{};
  std::array<QLabel*, kSwitchIndicators> SwitchImages_{};
  QTableWidget* NumericGrid_ = nullptr;
  QPushButton* ButtonPrint_ = nullptr;
  QPushButton* ButtonExport_ = nullptr;
  QProgressBar* Progress_ = nullptr;
  QPushButton* ButtonClose_ = nullptr;
  QPushButton* ButtonHelp_ = nullptr;
  std::array<QLabel*, 3> Status_{};
  QTimer TitleTimer_;
  int pageWindows_ = 0;
  int pagePlugins_ = 0;
  int pageSwitch_ = 0;
  int pageNumeric_ = 0;
};
