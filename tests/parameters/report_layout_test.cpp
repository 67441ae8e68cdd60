/*
 * Tests how paper sizes become page margins around the fixed report area. PaperMargins computes
 * the margins for a width and height in report pixels and refuses paper that is too small.
 * ApplyPaper sets those margins and portrait orientation on a paint device. PageSizeOf turns each
 * paper of the PDF printer's list into a QPageSize of the same millimetre size.
 */
#include "parameters/report_layout.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPdfWriter>

#include "platform/printers.h"
#include "support/temp_folder.h"

namespace {

TEST(ReportLayoutTest, PaperMarginsPlaceTheLayoutPage) {
  struct TCase {
    const char* Name;
    double Width, Height;  // report pixels
    bool Fits;
    double Right, Top;  // left is always 76, bottom equals top
  };
  const double a4Width = MmToReportPixels(210.0);
  const double a4Height = MmToReportPixels(297.0);
  // From the cases, the right margin is width - 794 + 38, and top and bottom are each (height -
  // 1056) / 2 + 38, leaving 680 by 980 pixels inside. A width of 784 gives a right margin of 28
  // and fits, while 783 gives 27 and is refused. A height of 1016 gives 18 and fits, while 1015
  // gives 17.5 and is refused.
  const TCase cases[] = {
      {"A4", a4Width, a4Height, true, a4Width - 794.0 + 38.0, (a4Height - 1056.0) / 2.0 + 38.0},
      {"Letter", MmToReportPixels(215.9), MmToReportPixels(279.4), true, 60.0, 38.0},
      {"784 wide", 784.0, 1123.0, true, 28.0, 71.5},
      {"783 wide", 783.0, 1123.0, false, 0.0, 0.0},
      {"1016 high", 794.0, 1016.0, true, 38.0, 18.0},
      {"1015 high", 794.0, 1015.0, false, 0.0, 0.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPaperMargins margins;
    ASSERT_EQ(PaperMargins(c.Width, c.Height, margins), c.Fits);
    if (c.Fits) {
      EXPECT_DOUBLE_EQ(margins.Left, 76.0);
      EXPECT_NEAR(margins.Right, c.Right, 1e-9);
      EXPECT_NEAR(margins.Top, c.Top, 1e-9);
      EXPECT_NEAR(margins.Bottom, c.Top, 1e-9);
      // What remains inside is the report area.
      EXPECT_NEAR(c.Width - margins.Left - margins.Right, kReportWidth, 1e-9);
      EXPECT_NEAR(c.Height - margins.Top - margins.Bottom, kReportHeight, 1e-9);
    }
  }
  // A4 in round figures, as the operator reads them.
  TPaperMargins a4;
  ASSERT_TRUE(PaperMargins(a4Width, a4Height, a4));
  EXPECT_EQ(qRound(a4.Right), 38);
  EXPECT_EQ(qRound(a4.Top), 71);
}

TEST(ReportLayoutTest, ApplyPaperSetsPortraitAndMarginsOnTheDevice) {
  TTempFolder temp;
  QPdfWriter writer(QString::fromStdString(temp.File("paper.pdf")));
  TPaperMargins applied;
  // Given the wrong way round, still portrait.
  const QPageSize a4Landscape(QSizeF(297.0, 210.0), QPageSize::Millimeter);
  ASSERT_TRUE(ApplyPaper(writer, a4Landscape, &applied));
  const QPageLayout layout = writer.pageLayout();
  EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
  const QMarginsF points = layout.margins(QPageLayout::Point);
  // Points are three quarters of a report pixel, so the left margin of 76 pixels is 57 points.
  EXPECT_NEAR(points.left(), 76.0 * 0.75, 0.01);
  EXPECT_NEAR(points.right(), applied.Right * 0.75, 0.01);
  EXPECT_NEAR(points.top(), applied.Top * 0.75, 0.01);
  EXPECT_NEAR(points.bottom(), applied.Bottom * 0.75, 0.01);

  // A5 is too small and leaves the device as it was.
  EXPECT_FALSE(ApplyPaper(writer, QPageSize(QPageSize::A5)));
  EXPECT_EQ(writer.pageLayout(), layout);
}

TEST(ReportLayoutTest, PaperOfAPrinterListBecomesItsPageSize) {
  for (const TPaperInfo& paper : PdfFilePrinter().Papers) {
    SCOPED_TRACE(paper.Name.toStdString());
    const QSizeF size = PageSizeOf(paper).size(QPageSize::Millimeter);
    EXPECT_NEAR(size.width(), paper.WidthMm, 0.5);
    EXPECT_NEAR(size.height(), paper.HeightMm, 0.5);
  }
}

}  // namespace
