#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/device_list_model.h"
#include "app/main_startup.h"
#include "app/main_state.h"
#include "app/program_windows.h"
#include "devices/device_list_file.h"

class IProcessStarter;
class IUserPrompts;
class QAction;
class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QToolBox;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTreeView;
class TDeviceSearch;
class TTranslator;
class TUserIni;

// The program's own picture ":/app/icons/<name>.svg"; null when it cannot
// be drawn (no SVG support).
QIcon AppIcon(const QString& name);
// The icon with a picture of Size pixels, scaled up from its largest one
// where it has none that big.
QIcon IconInBarSize(const QIcon& icon, int size);
// True when the sidebar page is too narrow for the item's caption.
bool SidebarTextCut(const QListWidget& page, const QListWidgetItem& item);

// The main window: the device list with its commands, idle mode and
// measurement operation, the status bar and the start-up markers.
class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  struct TContext {
    TUserIni& UserIni;
    IUserPrompts& Prompts;
    IProcessStarter& Starter;
    TTranslator& Translator;
    QString DictionaryFile;
    QStringList Arguments;  // the command line without the program name
    const TProgramWindows& Windows;
    // Receives exceptions that escape a command.
    std::function<void(std::exception_ptr)> ReportException;
  };

  enum class TSound { Found, Delete, Missing };

  explicit TMainForm(TContext context, QWidget* parent = nullptr);
  ~TMainForm() override;

  void SetMeasuringMode(bool on);
  void UpdateStatusBar();
  void ApplyTitle();
  // False, after a sound and a hint, when the list is empty.
  bool CheckDevicesDefined();
  void PlaySound(TSound kind);
  bool StartProgram(const QString& commandLine, bool waitIdle, bool waitExit);

  void AddDeviceItem(std::unique_ptr<TDeviceEntry> entry);
  void RefreshDeviceItem(int row);
  void SetListModified(bool modified);
  // Null without a selected row.
  TDeviceEntry* SelectedEntry();
  TDeviceListModel& DeviceList() { return model_; }

  // Runs the control's command as a click would, only while it is enabled.
  void RunCommand(TMainControl control);
  // Runs the command of the sidebar item with this caption while its twin
  // control is enabled.
  void SidebarItemClick(const QString& caption);

  // The widgets behind the controls, for the other windows and for tests.
  QAction* Action(TMainControl control) const;
  QWidget* ControlWidget(TMainControl control) const;
  bool ControlEnabled(TMainControl control) const;
  bool ControlChecked(TMainControl control) const;
  QString StatusText(int panel) const;
  QString HintText() const;
  QTreeView* DeviceView() const { return DeviceViewControl; }
  QProgressBar* SearchProgressBar() const { return SearchProgress; }
  QToolBox* Sidebar() const { return SidebarControl; }
  bool MinimisePending() const { return minimise_.Requested(); }
  bool Searching() const;
  // Ends a running search after the address being probed.
  void CancelSearch();
  // The session or a service manager asks the program to end: close without
  // questions, keeping the list (saved fully when it was changed).
  void EndOnRequest();

 signals:
  // The window has closed for good; the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateSidebar();
  // As wide as the longest caption in the current language, within bounds
  // and as far as the device list leaves room.
  void FitSidebar();
  int SidebarWidthWanted() const;
  void CreateCentralArea();
  void CreateStatusBar();
  void Retranslate();
  QIcon CommandIcon(TCommand command) const;
  void ApplyControlStates();
  bool Available(TCommand command) const;
  void RestorePlacement();

  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void AuxTimerTimer();
  void DeviceViewSelectionChanged();
  bool DeviceViewMouseDown(QMouseEvent* event);
  // Return opens the selected row's properties, Space ticks it.
  bool DeviceViewKeyDown(QKeyEvent* event);
  // The entry's active flag, redrawn at once; stored with the partial save.
  void ToggleActive(int row);
  void DeviceViewContextMenu(const QPoint& position);

  void ExecuteCommand(TCommand command, Qt::KeyboardModifiers modifiers);
  void DeleteClick();
  void StopMeasuringClick();
  void StartMeasuringClick();
  void SetupClick();
  void CommandLineClick();
  void LoggingClick();
  void AboutClick();
  bool MeasurementRunning() const;
  bool MeasurementShowing() const;

  void LoadDeviceList();
  // Full rewrites the file from the list; otherwise only the values that
  // measurement operation changes are refreshed in it.
  void SaveDeviceList(bool full);
  bool ConfirmSimple(const QString& question);
  void ReloadListClick();
  void OpenOtherListClick();
  void SaveListAsClick();
  // [Alt]: thorough search across the baud rates; [Ctrl]: empty the list first.
  void SearchClick(Qt::KeyboardModifiers modifiers);
  void SetSearchControls(bool searching);
  void EditStationProperties();
  void NewAddressClick();
  // 0, 1 (the expected instrument answers), 2 (cancelled) or 5 (ignored).
  int VerifyDevice(const TDeviceEntry* entry);
  void ParametriseClick(Qt::KeyboardModifiers modifiers);
  void ParametriseSelected();
  void ParametriseActive();
  void NewParametersClick();
  // The file dialog, then the editor on the chosen file.
  void OpenParametersClick();
  // "Geräteparameter öffnen" in the parameter folder; true with a file.
  bool ChooseParameterFile(QString& chosen);
  void DownloadClick();
  // The file dialog, then the restore of the chosen file.
  void UploadClick();
  // The file dialog, then the parameter report of the chosen file.
  void PrintParametersClick();
  void OpenProtocolsClick();
  // A backup or restore starts or ends, a PLC's too.
  void SetBackupControls(bool running);
  // The main menus but help are closed while the search or a backup runs.
  void ApplyMenuLocks();
  // One notice for a command whose window is not in this version.
  void ShowPending(TCommand command);
  void StartMerivoClick();

  class TSearchHost;

  TContext context_;
  TDeviceListModel model_;
  TMainState state_;
  TMinimiseCounter minimise_;
  bool creationPhase_ = true;
  bool endRequested_ = false;
  bool shown_ = false;
  int autoStartOverride_ = 0;
  QTimer AuxTimer;
  TDeviceListWarnings listWarnings_;
  TDeviceSearch* search_ = nullptr;
  Qt::KeyboardModifiers pressModifiers_ = Qt::NoModifier;

  std::array<QAction*, kMainControlCount> actions_{};
  std::array<QWidget*, kMainControlCount> widgets_{};
  std::array<QMenu*, static_cast<int>(TMainMenu::Count)> menus_{};
  QMenu* DeviceListMenu = nullptr;
  QMenu* PopupMenu = nullptr;
  QToolBox* SidebarControl = nullptr;
  QSplitter* SidebarSplitter = nullptr;
  bool sidebarPlaced_ = false;
  std::vector<std::pair<QListWidgetItem*, const TSidebarItem*>> sidebarItems_;
  QTreeView* DeviceViewControl = nullptr;
  QLabel* HintLine = nullptr;
  QProgressBar* SearchProgress = nullptr;
  std::array<QLabel*, 4> statusPanels_{};
};
