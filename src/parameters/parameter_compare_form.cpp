/*
 * Shows a list of parameter differences as a read-only table with one row per key, tints the rows
 * that differ, and has a checkbox that hides the equal rows. Prepare fills the grid and a per-row
 * vector of difference flags, then applies the checkbox state. The checkbox's toggled signal
 * applies it again on every change. Execute prepares the table, runs the dialog modally and
 * reports whether the transfer button, which is the dialog's OK button, closed it.
 */
#include "parameters/parameter_compare_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "common/ansi.h"
#include "platform/log_message.h"
#include "platform/translation.h"

namespace {

// kColumnCount stays last: it is both the table's column count and the size of each row's text
// array.
enum TColumn { kColumnSection, kColumnKey, kColumnDevice, kColumnEditor, kColumnCount };

// Pale enough that the text stays readable in every row state.
const QColor kDifferenceColor(255, 221, 170);

// Value cells go through here and section and key cells do not, so only the value columns show the
// translated password marks. Any other text is converted from the stored byte text.
QString ShownValue(const std::string& text) {
  // The passwords row carries marks of its own instead of values.
  if (text == kPasswordsDiffer) {
    return Translate(QStringLiteral("(verschieden)"));
  }
  if (text == kPasswordsSame) {
    return Translate(QStringLiteral("(gleich)"));
  }
  return AnsiToQString(text);
}

}  // namespace

TParameterCompareForm::TParameterCompareForm(THelpTopicOpener help, QWidget* parent)
    : TDialogBase(std::move(help), kHelpParameterCompare, parent) {
  setObjectName(QStringLiteral("ParameterCompareForm"));
  setWindowTitle(Translate(QStringLiteral("Mit Gerät vergleichen")));

  Grid_ = new QTableWidget(0, kColumnCount, this);
  Grid_->setObjectName(QStringLiteral("Grid"));
  Grid_->setHorizontalHeaderLabels(
      {Translate(QStringLiteral("Bereich")), Translate(QStringLiteral("Schlüssel")),
       Translate(QStringLiteral("Gerät")), Translate(QStringLiteral("Editor"))});
  Grid_->verticalHeader()->hide();
  Grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid_->horizontalHeader()->setSectionResizeMode(kColumnDevice, QHeaderView::Stretch);
  Grid_->horizontalHeader()->setSectionResizeMode(kColumnEditor, QHeaderView::Stretch);
  Grid_->setWordWrap(false);

  CheckDifferencesOnly_ = new QCheckBox(Translate(QStringLiteral("Nur Unterschiede")), this);
  CheckDifferencesOnly_->setObjectName(QStringLiteral("CheckDifferencesOnly"));
  connect(CheckDifferencesOnly_, &QCheckBox::toggled, this,
          &TParameterCompareForm::CheckDifferencesOnlyClick);

  QDialogButtonBox* buttons = CreateButtonRow(Translate(QStringLiteral("Übertragen")));
  ButtonOK_->setObjectName(QStringLiteral("ButtonTransfer"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid_, 1);
  layout->addWidget(CheckDifferencesOnly_);
  layout->addWidget(buttons);
  resize(720, 480);
}

void TParameterCompareForm::Prepare(const std::vector<TParameterDifference>& rows) {
  // Going to zero rows first throws away every item from an earlier Prepare, so a shorter list
  // leaves no stale rows behind.
  Grid_->setRowCount(0);
  Grid_->setRowCount(static_cast<int>(rows.size()));
  // differs_ runs parallel to the table rows, so rows can be hidden later without reading the
  // colours back from the items.
  differs_.assign(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TParameterDifference& row = rows[i];
    const QString texts[kColumnCount] = {AnsiToQString(row.Section), AnsiToQString(row.Key),
                                         ShownValue(row.Left), ShownValue(row.Right)};
    for (int column = 0; column < kColumnCount; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      if (row.Differs) {
        item->setBackground(kDifferenceColor);
      }
      Grid_->setItem(static_cast<int>(i), column, item);
    }
    differs_[i] = row.Differs;
  }
  // Only section and key are sized to their contents; the two value columns stretch to fill the
  // rest.
  Grid_->resizeColumnToContents(kColumnSection);
  Grid_->resizeColumnToContents(kColumnKey);
  // Applied here because the checkbox keeps its state between calls, and toggled fires only when
  // that state changes.
  CheckDifferencesOnlyClick();
}

bool TParameterCompareForm::Execute(const std::vector<TParameterDifference>& rows) {
  LogTrace("TParameterCompareForm.Execute");
  Prepare(rows);
  return exec() == QDialog::Accepted;
}

void TParameterCompareForm::CheckDifferencesOnlyClick() {
  const bool only = CheckDifferencesOnly_->isChecked();
  for (std::size_t i = 0; i < differs_.size(); ++i) {
    // A row is hidden only when the box is checked and the row is equal, so unchecking the box
    // shows every row again.
    Grid_->setRowHidden(static_cast<int>(i), only && !differs_[i]);
  }
}
