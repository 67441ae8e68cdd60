#pragma once

#include <QDialog>
#include <QTimer>

#include "devices/device_verify.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Gerät nicht gefunden": shows the expected instrument and waits, asking
// again every second, until it answers or the operator gives up.
class TQueryForm : public QDialog, public IVerifyWindow {
  Q_OBJECT

 public:
  explicit TQueryForm(QWidget* parent = nullptr);

  int WaitForDevice(const TDeviceEntry& entry, TDeviceVerifier& verifier) override;

  // Shows the entry and the verifier's state; WaitForDevice does this first.
  void Prepare(const TDeviceEntry& entry, TDeviceVerifier& verifier);
  // One timer tick; public so that tests need not wait a second.
  void TimerTick();

 private:
  QLabel* StationLabel_ = nullptr;
  QLineEdit* AddressEdit_ = nullptr;
  QLineEdit* SerialEdit_ = nullptr;
  QLineEdit* VersionEdit_ = nullptr;
  QLabel* StatusLabel_ = nullptr;
  QPushButton* IgnoreButton_ = nullptr;
  QPushButton* CancelButton_ = nullptr;
  QTimer Timer_;
  TDeviceVerifier* verifier_ = nullptr;
};
