#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "devices/device_entry.h"
#include "devices/station_properties.h"
#include "platform/help_topics.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TChartAdapter;

// Help topic of the button; each page opens the topic after it (page index + 1).
inline constexpr int kDeviceFormHelpContext = kHelpStation;

// "Eigenschaften": the program-side properties of one device list entry.
// Nothing goes to the instrument.
class TDeviceForm : public QDialog {
  Q_OBJECT

 public:
  using TConfirmUser = std::function<bool(const QString&)>;
  using THelp = std::function<void(int topic)>;

  TDeviceForm(TConfirmUser confirmUser, THelp help, QWidget* parent = nullptr);
  ~TDeviceForm() override;

  // Modal. True when confirmed with OK; the entry is then changed. List is
  // the device list, the entry itself may be part of it.
  bool EditStation(TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list);

  // Fills the controls without showing the dialog; EditStation does this first.
  void Prepare(const TDeviceEntry& entry, const std::vector<const TDeviceEntry*>& list);

  QTabWidget* Pages() const { return pages_; }
  QLineEdit* EditStationName() const { return stationName_; }
  QCheckBox* CheckOnline() const { return online_; }
  QCheckBox* CheckActive() const { return active_; }
  QLabel* StatusPicture() const { return statusPicture_; }
  QRadioButton* RadioGroupWith() const { return groupWith_; }
  QComboBox* ComboGroup() const { return groupList_; }
  QCheckBox* CheckFlag(std::size_t box) const { return flags_.at(box); }
  QComboBox* ComboIndexMode() const { return indexMode_; }
  QLineEdit* EditNext() const { return next_; }
  QLineEdit* EditLast() const { return last_; }
  QCheckBox* CheckDuo() const { return duo_; }
  QComboBox* ComboDuo() const { return duoList_; }
  QLabel* LabelDate() const { return date_; }
  QLabel* LabelCount() const { return count_; }
  QLabel* LabelIo() const { return io_; }
  QLabel* LabelNio() const { return nio_; }
  TChartAdapter* HourChart() const { return hourChart_; }
  TChartAdapter* ProgramChart() const { return programChart_; }
  QPushButton* ButtonOk() const { return ok_; }
  QPushButton* ButtonCancel() const { return cancel_; }
  QPushButton* ButtonHelp() const { return help_; }

 private:
  QWidget* MakeGeneralPage();
  QWidget* MakeOperationPage();
  QWidget* MakeStatisticsPage();
  QWidget* MakeOptionsPage();
  void Fill();
  // The size the pages need for this entry, never below the minimum.
  void FitToContent();
  TStationEdits ReadEdits() const;
  void UpdateEnabling();
  void UpdateStatusPicture();
  void NextEditingFinished();

  TConfirmUser confirmUser_;
  THelp helpTopic_;
  std::unique_ptr<TStationProperties> properties_;

  QTabWidget* pages_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* help_;

  // Allgemein
  QWidget* firmwareWarning_ = nullptr;
  QLabel* family_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* stationName_ = nullptr;
  QLineEdit* serialNumber_ = nullptr;
  QLineEdit* firmware_ = nullptr;
  QCheckBox* online_ = nullptr;
  QCheckBox* active_ = nullptr;
  QLabel* statusPicture_ = nullptr;
  QRadioButton* noGroup_ = nullptr;
  QRadioButton* groupWith_ = nullptr;
  QComboBox* groupList_ = nullptr;

  // Messbetrieb
  QComboBox* componentMode_ = nullptr;
  QLineEdit* component_ = nullptr;
  QComboBox* batchMode_ = nullptr;
  QLineEdit* batch_ = nullptr;
  QLineEdit* remark_ = nullptr;
  std::array<QCheckBox*, kFlagBoxCount> flags_{};
  QComboBox* indexMode_ = nullptr;
  QLineEdit* last_ = nullptr;
  QLineEdit* next_ = nullptr;
  QCheckBox* duo_ = nullptr;
  QComboBox* duoList_ = nullptr;
  QWidget* oldFirmwareNotice_ = nullptr;

  // Tagesstatistik
  QLabel* date_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* io_ = nullptr;
  QLabel* nio_ = nullptr;
  TChartAdapter* hourChart_ = nullptr;
  TChartAdapter* programChart_ = nullptr;

  // Optionen
  QWidget* optionsPage_ = nullptr;
  QLabel* optionLines_ = nullptr;
  QLineEdit* hardwareCode_ = nullptr;
};
