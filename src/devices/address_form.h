#pragma once

#include <QDialog>

class QTableWidget;

// "Geräteadresse": the addresses 0..99 as a 10 x 10 grid (row r, column c =
// address 10r + c).
class TAddressForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAddressForm(QWidget* parent = nullptr);

  // Modal with Current selected; true with the chosen address on OK or a
  // double click.
  bool SelectAddress(int current, int& selected);

  // Selects a cell; SelectAddress does this before showing.
  void Prepare(int current);
  int SelectedAddress() const;
  QTableWidget* Grid() const { return Grid_; }

 private:
  QTableWidget* Grid_ = nullptr;
};
