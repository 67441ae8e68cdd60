#pragma once

#include <QDialog>

class QLabel;

// "Info über Trivalon": version, build date, memory and the lowest supported
// instrument firmware. It names no maker, address or web site.
class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);

  // Modal; the figures are read afresh each time.
  void Execute();

 private:
  void Fill();

  QLabel* Title;
  QLabel* Details;
};
