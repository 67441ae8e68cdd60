/*
 * Tests the dialog that lists parameter differences between instrument and editor in a four-column
 * table. Prepare fills one row per difference, device value in the third column and editor value
 * in the fourth, and colours every cell of a row that differs. The differences-only check box
 * hides the equal rows and stays ticked across later Prepare calls. Execute shows the dialog
 * modally and returns true for transfer and false for cancel, and the help button reports its
 * topic through the callback given at construction.
 */
#include "parameters/parameter_compare_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <vector>

#include "platform/help_topics.h"
#include "qstring_print.h"

namespace {

// Rows 0, 2 and 4 differ. Row 2 carries placeholder words in place of password digits, and row 4
// has no device value at all.
const std::vector<TParameterDifference> kRows = {
    {"COMMON", "contrast", "60", "61", true},
    {"COMMON", "language", "0", "0", false},
    {"COMMON", "passwords", "(verschieden)", "(verschieden)", true},
    {"PROGRAM 00", "name", "Lager_6204", "Lager_6204", false},
    // Windows-1252 "Gehäuse" on the editor's side.
    {"PROGRAM 05", "name", "", "Geh\xE4use", true},
};

class ParameterCompareFormTest : public ::testing::Test {
 protected:
  std::vector<int> topics_;
  // The help callback only records each topic, so the test can check what the help button asked
  // for without a help viewer.
  TParameterCompareForm form_{[this](int topic) { topics_.push_back(topic); }};
};

}  // namespace

TEST_F(ParameterCompareFormTest, ShowsEveryRowAndHighlightsTheDifferingOnes) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Mit Gerät vergleichen"));
  EXPECT_EQ(form_.ButtonTransfer()->text(), QStringLiteral("Übertragen"));
  EXPECT_EQ(form_.ButtonCancel()->text(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(form_.CheckDifferencesOnly()->text(), QStringLiteral("Nur Unterschiede"));
  QTableWidget* grid = form_.Grid();
  ASSERT_EQ(grid->columnCount(), 4);
  const QString headers[] = {QStringLiteral("Bereich"), QStringLiteral("Schlüssel"),
                             QStringLiteral("Gerät"), QStringLiteral("Editor")};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(grid->horizontalHeaderItem(column)->text(), headers[column]);
  }

  form_.Prepare(kRows);
  ASSERT_EQ(grid->rowCount(), static_cast<int>(kRows.size()));
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("COMMON"));
  EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("contrast"));
  EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("60"));
  EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("61"));
  EXPECT_EQ(grid->item(4, 3)->text(), QStringLiteral("Gehäuse"));
  EXPECT_EQ(grid->item(2, 2)->text(), QStringLiteral("(verschieden)"));
  for (int row = 0; row < grid->rowCount(); ++row) {
    for (int column = 0; column < 4; ++column) {
      // A cell counts as coloured when its background has any brush, so the cells of equal rows
      // must keep no brush at all.
      const bool coloured = grid->item(row, column)->background().style() != Qt::NoBrush;
      EXPECT_EQ(coloured, kRows[row].Differs) << "row " << row << " column " << column;
    }
  }
  // Every row shows until the filter is asked for.
  for (int row = 0; row < grid->rowCount(); ++row) {
    EXPECT_FALSE(grid->isRowHidden(row)) << row;
  }
}

TEST_F(ParameterCompareFormTest, DifferencesOnlyHidesEqualRowsAndKeepsItsState) {
  QTableWidget* grid = form_.Grid();
  form_.Prepare(kRows);
  // click() toggles the box and emits the same signals as a user's click, so the filter runs just
  // as it would in the window.
  form_.CheckDifferencesOnly()->click();
  for (int row = 0; row < grid->rowCount(); ++row) {
    EXPECT_EQ(grid->isRowHidden(row), !kRows[row].Differs) << row;
  }
  // A new comparison with the box still ticked is filtered at once; the
  // table holds only the new rows.
  const std::vector<TParameterDifference> next = {{"COMMON", "reset", "0", "0", false},
                                                  {"COMMON", "contrast", "60", "62", true}};
  // Prepare replaces the earlier rows instead of appending to them, and it applies the filter
  // again from the box's current state.
  form_.Prepare(next);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_TRUE(grid->isRowHidden(0));
  EXPECT_FALSE(grid->isRowHidden(1));
  EXPECT_NE(grid->item(1, 0)->background().style(), Qt::NoBrush);
  EXPECT_EQ(grid->item(0, 0)->background().style(), Qt::NoBrush);

  form_.CheckDifferencesOnly()->click();
  EXPECT_FALSE(grid->isRowHidden(0));
  EXPECT_FALSE(grid->isRowHidden(1));
}

TEST_F(ParameterCompareFormTest, TransferClosesWithTrueCancelWithFalseHelpOpensItsTopic) {
  // Execute blocks in a modal loop, so each click is queued with a zero timer and runs only once
  // that loop is turning.
  QTimer::singleShot(0, qApp, [this] { form_.ButtonTransfer()->click(); });
  EXPECT_TRUE(form_.Execute(kRows));
  QTimer::singleShot(0, qApp, [this] { form_.ButtonCancel()->click(); });
  EXPECT_FALSE(form_.Execute(kRows));

  // The help button has no accessor on the form, so it is found by its object name.
  form_.findChild<QPushButton*>(QStringLiteral("ButtonHelp"))->click();
  EXPECT_EQ(topics_, std::vector<int>{kHelpParameterCompare});
}
