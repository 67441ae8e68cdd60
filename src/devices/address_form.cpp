/*
 * A modal dialog in which a bus address is picked from a fixed table of cells labelled 0..99.
 * SelectAddress preselects a cell with Prepare, runs the dialog and maps the current cell back to
 * an address. The cell labels, Prepare and SelectedAddress all use the same row-major rule, so
 * changing one means changing all three.
 */
#include "devices/address_form.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/translation.h"

namespace {

constexpr int kGridSize = 10;
constexpr int kCellWidth = 34;

}  // namespace

TAddressForm::TAddressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AddressForm"));
  setWindowTitle(Translate(QStringLiteral("Geräteadresse")));

  auto* label = new QLabel(Translate(QStringLiteral("Neue Adresse des Gerätes:")), this);
  Grid_ = new QTableWidget(kGridSize, kGridSize, this);
  Grid_->setObjectName(QStringLiteral("Grid"));
  Grid_->horizontalHeader()->hide();
  Grid_->verticalHeader()->hide();
  Grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Row height follows the font height plus padding, so the labels fit at any font size while the
  // column width stays fixed.
  const int cellHeight = Grid_->fontMetrics().height() + 8;
  for (int i = 0; i < kGridSize; ++i) {
    Grid_->setColumnWidth(i, kCellWidth);
    Grid_->setRowHeight(i, cellHeight);
  }
  for (int address = 0; address < kGridSize * kGridSize; ++address) {
    auto* item = new QTableWidgetItem(QString::number(address));
    item->setTextAlignment(Qt::AlignCenter);
    Grid_->setItem(address / kGridSize, address % kGridSize, item);
  }
  // With both scroll bars off, the fixed size must include the frame on both sides, or the last
  // row and column would be clipped.
  const int frame = 2 * Grid_->frameWidth();
  Grid_->setFixedSize(kGridSize * kCellWidth + frame, kGridSize * cellHeight + frame);
  // A double click accepts at once; the clicked cell is then the current one, which
  // SelectedAddress reads.
  connect(Grid_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
  buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Abbrechen")));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(Grid_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAddressForm::Prepare(int current) {
  // Out-of-range values fall back to cell 0. For example, 57 selects row 5, column 7, while -1 or
  // 100 select row 0, column 0.
  const int address = current >= 0 && current < kGridSize * kGridSize ? current : 0;
  Grid_->setCurrentCell(address / kGridSize, address % kGridSize);
  Grid_->setFocus();
}

int TAddressForm::SelectedAddress() const {
  const int row = Grid_->currentRow();
  const int column = Grid_->currentColumn();
  // Gives -1 when no cell is current; otherwise row times ten plus column, so row 4, column 2
  // gives 42.
  return row < 0 || column < 0 ? -1 : row * kGridSize + column;
}

bool TAddressForm::SelectAddress(int current, int& selected) {
  Prepare(current);
  // On cancel, or on accept with no current cell, Selected is left untouched and false is
  // returned.
  if (exec() != QDialog::Accepted || SelectedAddress() < 0) {
    return false;
  }
  selected = SelectedAddress();
  return true;
}
